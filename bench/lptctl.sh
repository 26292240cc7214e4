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
# skips the second probe, and without), beside the floor of a console
# program under Wine that opens a device and makes one call: lptsim.exe
# peek. Run by scripts/bench.sh.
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
for row in "default:\`lptctl set 2 high\` (the first present port: the start-up probe once more)" \
  "port:\`lptctl --port \$378 set 2 high\`" "floor:floor: \`lptsim peek 0x378\`, a console program opening a device for one call"; do
  key="${row%%:*}" label="${row#*:}"
  sort -g "$BENCH_WORK/set-$key.ms" | awk -v label="$label" '{ v[n++] = $1; s += $1 }
    END { printf "| %s | %.0f ms | %.0f ms | %.0f ms |\n", label, s / n, v[int(n / 2)], v[n - 1] }'
done
