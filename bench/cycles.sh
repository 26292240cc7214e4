#!/usr/bin/env bash
# Half-period error of the cycle workers, read from the simulator's log: the
# time between two writes of a pin, less its delay, at 1, 10, 50, 100 and
# 1000 ms with 1, 6 and 14 workers (the quick run: 1 worker, fewer
# half-periods). The floor is the wait's own overshoot plus one raw toggle,
# measured as what it is in a cycle: a raw loop of the bare alertable SleepEx
# the workers sleep in and two DeviceIoControl calls (bench_cycle.exe --raw),
# its gaps read from the log the same way. With one worker it runs in
# alternating rounds with the worker, so both meet the same machine; the
# rows with 6 and 14 workers stand beside the same delay's raw loop. The two
# parts measured apart (bare SleepEx, toggle in a tight loop) are shown too.
# The target: with one worker, the mean error within 0.2 ms of the floor.
# Run by scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
pinwrites=(-f "$BENCH_ROOT/tests/e2e/simlog.awk" -f "$BENCH_ROOT/tests/e2e/workers/pinwrites.awk")

if [ "$BENCH_QUICK" = 1 ]; then
  worker_counts=(1)
  rounds=2
  declare -A HALVES=([1]=200 [10]=100 [50]=40 [100]=20 [1000]=6)
  declare -A SAMPLES=([1]=100 [10]=50 [50]=10 [100]=10 [1000]=4)
else
  worker_counts=(1 6 14)
  rounds=4
  declare -A HALVES=([1]=200 [10]=200 [50]=200 [100]=200 [1000]=200)
  declare -A SAMPLES=([1]=200 [10]=100 [50]=40 [100]=20 [1000]=12)
fi

# gaps SIMLOG START DELAY PINS: one line per half-period of the pins, its
# time beyond the delay in ms; writes before START are the floor's.
gaps() {
  awk "${pinwrites[@]}" "$1" |
    awk -v start="$2" -v d="$3" -v pins=" $4 " '$1 >= start && index(pins, " " $2 " ") {
        if ($2 in t) printf "%.4f\n", ($1 - t[$2]) / 1000 - d
        t[$2] = $1 }'
}

# run_cycle DELAY HALF_PERIODS WORKERS SAMPLES: the workers' gaps appended
# to $BENCH_WORK/worker.gaps, the floor's parts apart to parts.
run_cycle() {
  local out measured start log="$BENCH_WORK/cycle-$1-$3.sim"
  lptsim clear >/dev/null
  out="$(run_exe bench_cycle.exe "$@")"
  lptsim log >"$log"
  measured="$(grep '^measured_pins' <<<"$out" | cut -d' ' -f2-)"
  read -r _ start <<<"$(grep '^start_us' <<<"$out")"
  gaps "$log" "$start" "$1" "$measured" >>"$BENCH_WORK/worker.gaps"
  grep -E '^floor_(sleep|toggle)_ms' <<<"$out" >>"$BENCH_WORK/parts"
}

# run_raw DELAY HALF_PERIODS: the raw loop's gaps appended to
# $BENCH_WORK/raw-DELAY.gaps.
run_raw() {
  local out start log="$BENCH_WORK/raw-$1.sim"
  lptsim clear >/dev/null
  out="$(run_exe bench_cycle.exe --raw "$1" "$2")"
  lptsim log >"$log"
  read -r _ start <<<"$(grep '^start_us' <<<"$out")"
  gaps "$log" "$start" "$1" 2 >>"$BENCH_WORK/raw-$1.gaps"
}

# The parts apart, averaged over the runs: "sleep_mean toggle_mean sleeps".
parts() {
  awk '$1 == "floor_sleep_ms" { s += $2 * $5; n += $5 }
       $1 == "floor_toggle_ms" { t += $2; k++ }
       END { printf "%.3f %.3f %d\n", s / n, t / k, n }' "$BENCH_WORK/parts"
}

lptsim ports 2 --save >/dev/null
ensure_simulator
echo "| Delay | Workers | Half-periods | Mean error | p99 | Worst | Floor: raw loop of SleepEx + raw toggle, mean (p99, worst; half-periods) | Mean - floor | Target (1 worker): within 0.2 ms | The floor's parts apart: SleepEx overshoot + toggle in a tight loop |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for delay in 1 10 50 100 1000; do
  rm -f "$BENCH_WORK/raw-$delay.gaps"
  for workers in "${worker_counts[@]}"; do
    rm -f "$BENCH_WORK/worker.gaps" "$BENCH_WORK/parts"
    if [ "$workers" = 1 ]; then
      per_round=$(((HALVES[$delay] + rounds - 1) / rounds))
      samples=$(((SAMPLES[$delay] + rounds - 1) / rounds))
      for ((r = 1; r <= rounds; r++)); do
        progress "cycles: delay $delay ms, round $r of $rounds: raw loop, then 1 worker, $per_round half-periods each"
        run_raw "$delay" "$per_round"
        run_cycle "$delay" "$per_round" 1 "$samples"
      done
    else
      progress "cycles: delay $delay ms, $workers workers, ${HALVES[$delay]} half-periods"
      run_cycle "$delay" "${HALVES[$delay]}" "$workers" "${SAMPLES[$delay]}"
    fi
    read -r n mean p99 worst <<<"$(stats <"$BENCH_WORK/worker.gaps")"
    read -r fn floor fp99 fworst <<<"$(stats <"$BENCH_WORK/raw-$delay.gaps")"
    read -r sleep_mean toggle sleeps <<<"$(parts)"
    above="$(awk -v m="$mean" -v f="$floor" 'BEGIN { printf "%+.3f", m - f }')"
    target=""
    if [ "$workers" = 1 ]; then
      target="$(awk -v a="$above" 'BEGIN { print (a <= 0.2 ? "met" : "missed") }')"
    fi
    apart="$(awk -v s="$sleep_mean" -v t="$toggle" 'BEGIN { printf "%.3f ms (%.3f + %.3f", s + t, s, t }')"
    printf "| %s ms | %s | %s | %s ms | %s ms | %s ms | %s ms (%s, %s; %s) | %s ms | %s | %s; %s sleeps) |\n" \
      "$delay" "$workers" "$n" "$mean" "$p99" "$worst" "$floor" "$fp99" "$fworst" "$fn" "$above" "$target" "$apart" "$sleeps"
  done
done
