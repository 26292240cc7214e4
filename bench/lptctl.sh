#!/usr/bin/env bash
# lptctl from a script: the half-period error of lptctl wave beside the
# window's cycle at the same delays, and the time of one lptctl set from
# its start to its exit.
#
# Waves: at 1, 10, 50 and 100 ms, in alternating rounds, lptctl wave of pin
# 2 and one cycle worker of pin 2 (bench_cycle.exe, the window's
# TPinControl), each gap between two writes of pin 2 in the simulator's log
# less the delay, read as bench/cycles.sh reads the workers'.
# One set: wall time of "wine lptctl.exe set 2 high" (with --port, which
# probes nothing, and without, which makes the start-up probe once), beside the floor of a console
# program under Wine that opens a device and makes one call: lptsim.exe
# peek. Then a whole test over one connection: the steps of an lptctl run
# beside raw toggles and beside lptctl called once a step. Run by
# scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
pinwrites=(-f "$BENCH_ROOT/tests/e2e/simlog.awk" -f "$BENCH_ROOT/tests/e2e/workers/pinwrites.awk")

rounds=$(quick_or_full 2 4)
starts=$(quick_or_full 5 20)
declare -A HALVES
if [ "$BENCH_QUICK" = 1 ]; then
  HALVES=([1]=100 [10]=50 [50]=20 [100]=10)
else
  HALVES=([1]=400 [10]=200 [50]=80 [100]=40)
fi

# gaps SIMLOG DELAY [START]: one line per half-period of pin 2 in the log
# (from START on, in the log's microseconds), its time beyond the delay in ms.
gaps() {
  awk "${pinwrites[@]}" "$1" |
    awk -v d="$2" -v start="${3:-0}" '$1 >= start && $2 == 2 {
      if (n++) printf "%.4f\n", ($1 - t) / 1000 - d; t = $1 }'
}

lptsim ports 2 --save >/dev/null
ensure_simulator
echo "| Half-period | lptctl wave: half-periods, mean error (p99, worst) | The window's cycle (one worker): half-periods, mean error (p99, worst) | wave - cycle |"
echo "|---|---|---|---|"
for delay in 1 10 50 100; do
  rm -f "$BENCH_WORK/ctl-$delay.gaps" "$BENCH_WORK/cyc-$delay.gaps"
  per_round=$(((HALVES[$delay] + rounds - 1) / rounds))
  for ((r = 1; r <= rounds; r++)); do
    progress "lptctl: half-period $delay ms, round $r of $rounds: lptctl wave, then the cycle, $per_round each"
    ensure_simulator
    # Pin 2 low before the probe: the probe's $00 then changes no pin, and
    # the wave's first toggle is the first write of pin 2 in the log.
    lptsim poke 0x378 0 >/dev/null
    lptsim clear >/dev/null
    run_exe lptctl.exe --port '$378' wave 2 "$delay" --count $((per_round + 1)) >/dev/null
    lptsim log >"$BENCH_WORK/ctl-$delay.sim"
    gaps "$BENCH_WORK/ctl-$delay.sim" "$delay" >>"$BENCH_WORK/ctl-$delay.gaps"
    lptsim clear >/dev/null
    out="$(run_exe bench_cycle.exe "$delay" "$per_round" 1 1)"
    lptsim log >"$BENCH_WORK/cyc-$delay.sim"
    # The harness's raw toggles of its floor come before start_us.
    read -r _ start <<<"$(grep '^start_us' <<<"$out")"
    gaps "$BENCH_WORK/cyc-$delay.sim" "$delay" "$start" >>"$BENCH_WORK/cyc-$delay.gaps"
  done
  read -r n mean p99 worst <<<"$(stats <"$BENCH_WORK/ctl-$delay.gaps")"
  read -r cn cmean cp99 cworst <<<"$(stats <"$BENCH_WORK/cyc-$delay.gaps")"
  printf "| %s ms | %s: %s ms (%s, %s) | %s: %s ms (%s, %s) | %s ms |\n" "$delay" "$n" "$mean" "$p99" "$worst" \
    "$cn" "$cmean" "$cp99" "$cworst" "$(awk -v a="$mean" -v b="$cmean" 'BEGIN { printf "%+.3f", a - b }')"
done

# wall MS of one command from the run folder, stdout and stderr dropped.
wall() {
  local t0 t1
  t0=$(date +%s%N)
  (cd "$BENCH_RUN" && wine "$@" </dev/null >/dev/null 2>&1) || true
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
}

echo
echo "| One run, start to exit ($starts runs each, alternating) | Mean | Median | Worst |"
echo "|---|---|---|---|"
rm -f "$BENCH_WORK"/set-*.ms
for ((i = 1; i <= starts; i++)); do
  progress "lptctl: one set, run $i of $starts"
  ensure_simulator
  wall ./lptsim.exe peek 0x378 >>"$BENCH_WORK/set-floor.ms"
  wall ./lptctl.exe --port '$378' set 2 high >>"$BENCH_WORK/set-port.ms"
  wall ./lptctl.exe set 2 high >>"$BENCH_WORK/set-default.ms"
done
for row in "default:\`lptctl set 2 high\` (the first present port, found by the start-up probe)" \
  "port:\`lptctl --port \$378 set 2 high\`" "floor:floor: \`lptsim peek 0x378\`, a console program opening a device for one call"; do
  key="${row%%:*}" label="${row#*:}"
  sort -g "$BENCH_WORK/set-$key.ms" | awk -v label="$label" '{ v[n++] = $1; s += $1 }
    END { printf "| %s | %.0f ms | %.0f ms | %.0f ms |\n", label, s / n, v[int(n / 2)], v[n - 1] }'
done

# A whole test over one connection: the steps of one lptctl run of STEPS
# "toggle 2" lines, each step's time the gap between two writes of pin 2 in
# the simulator's log; beside it the floor, STEPS raw toggles (a raw read
# and a raw write each, bench_toggles.exe) timed the same way, and lptctl
# toggle 2 called once per step, start to exit, as a script without run
# calls it. Alternating rounds.
steps=$(quick_or_full 200 1000)
oneshots=$(quick_or_full 5 20)
step_rounds=$(quick_or_full 2 3)
script="$BENCH_WORK/toggles.run"
for ((i = 0; i < steps; i++)); do echo "toggle 2"; done >"$script"
script_w="$(winepath -w "$script" 2>/dev/null | tr -d '\r')"
rm -f "$BENCH_WORK"/step-*.ms
for ((r = 1; r <= step_rounds; r++)); do
  progress "lptctl: steps, round $r of $step_rounds: $steps raw toggles, a run of $steps toggles, $oneshots single calls"
  ensure_simulator
  lptsim clear >/dev/null
  run_exe bench_toggles.exe "$steps" >/dev/null
  lptsim log >"$BENCH_WORK/step-raw.sim"
  gaps "$BENCH_WORK/step-raw.sim" 0 >>"$BENCH_WORK/step-raw.ms"
  lptsim clear >/dev/null
  run_exe lptctl.exe --port '$378' run "$script_w" >/dev/null
  lptsim log >"$BENCH_WORK/step-run.sim"
  # The first toggle follows the connection's start, not a step.
  gaps "$BENCH_WORK/step-run.sim" 0 >>"$BENCH_WORK/step-run.ms"
  for ((i = 1; i <= oneshots; i++)); do
    wall ./lptctl.exe --port '$378' toggle 2 >>"$BENCH_WORK/step-oneshot.ms"
  done
done
read -r rn rmean rp99 rworst <<<"$(stats <"$BENCH_WORK/step-raw.ms")"
read -r sn smean sp99 sworst <<<"$(stats <"$BENCH_WORK/step-run.ms")"
read -r on omean op99 oworst <<<"$(stats <"$BENCH_WORK/step-oneshot.ms")"
median() { sort -g "$1" | awk '{ v[n++] = $1 } END { printf "%.3f", n ? v[int(n / 2)] : 0 }'; }
echo
echo "| Per step ($step_rounds rounds, alternating) | Steps | Mean | Median | p99 | Worst | Against the floor | Target |"
echo "|---|---|---|---|---|---|---|---|"
printf "| floor: a raw read and a raw write (\`bench_toggles.exe\`), gap between writes | %s | %s ms | %s ms | %s ms | %s ms | | |\n" \
  "$rn" "$rmean" "$(median "$BENCH_WORK/step-raw.ms")" "$rp99" "$rworst"
ratio="$(awk -v a="$smean" -v b="$rmean" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
printf "| \`lptctl --port \$378 run\` of %s \`toggle 2\` lines, gap between writes | %s | %s ms | %s ms | %s ms | %s ms | %s | within 10 %%: %s |\n" \
  "$steps" "$sn" "$smean" "$(median "$BENCH_WORK/step-run.ms")" "$sp99" "$sworst" "$ratio" \
  "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.10 ? "met" : "missed") }')"
printf "| \`lptctl --port \$378 toggle 2\` alone, start to exit | %s | %s ms | %s ms | %s ms | %s ms | %s | |\n" \
  "$on" "$omean" "$(median "$BENCH_WORK/step-oneshot.ms")" "$op99" "$oworst" \
  "$(awk -v a="$omean" -v b="$rmean" 'BEGIN { printf "%.0f", (b > 0 ? a / b : 0) }')"
