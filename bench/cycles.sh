#!/usr/bin/env bash
# Half-period error of the cycle workers, read from the simulator's log: the
# time between two writes of a pin, less its delay, at 1, 10, 50, 100 and
# 1000 ms with 1, 6 and 14 workers (the quick run: 1 worker, fewer
# half-periods). bench_cycle.exe drives TPinControl over the real connection
# and measures the floor first, in the same run: the bare alertable SleepEx
# at that delay and one raw toggle of two DeviceIoControl calls. The target:
# with one worker, the mean error within 0.2 ms of the floor. Run by
# scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
pinwrites="$BENCH_ROOT/tests/e2e/workers/pinwrites.awk"

if [ "$BENCH_QUICK" = 1 ]; then
  worker_counts=(1)
  declare -A HALVES=([1]=200 [10]=100 [50]=40 [100]=20 [1000]=5)
  declare -A SAMPLES=([1]=100 [10]=50 [50]=10 [100]=10 [1000]=3)
else
  worker_counts=(1 6 14)
  declare -A HALVES=([1]=200 [10]=200 [50]=200 [100]=200 [1000]=200)
  declare -A SAMPLES=([1]=200 [10]=100 [50]=40 [100]=20 [1000]=10)
fi

lptsim ports 2 --save >/dev/null
ensure_simulator
echo "| Delay | Workers | Half-periods | Mean error | p99 | Worst | Floor: SleepEx overshoot + raw toggle | Mean - floor | Target (1 worker): within 0.2 ms |"
echo "|---|---|---|---|---|---|---|---|---|"
for delay in 1 10 50 100 1000; do
  for workers in "${worker_counts[@]}"; do
    progress "cycles: delay $delay ms, $workers worker(s), ${HALVES[$delay]} half-periods"
    lptsim clear >/dev/null
    out="$(run_exe bench_cycle.exe "$delay" "${HALVES[$delay]}" "$workers" "${SAMPLES[$delay]}")"
    lptsim log >"$BENCH_WORK/cycle-$delay-$workers.sim"
    read -r _ sleep_mean _ _ samples <<<"$(grep '^floor_sleep_ms' <<<"$out")"
    read -r _ toggle <<<"$(grep '^floor_toggle_ms' <<<"$out")"
    measured="$(grep '^measured_pins' <<<"$out" | cut -d' ' -f2-)"
    read -r _ start <<<"$(grep '^start_us' <<<"$out")"
    # Per measured pin, the gaps between its writes, less the delay; the
    # floor's raw toggles come before start.
    read -r n mean p99 worst <<<"$(awk -f "$pinwrites" "$BENCH_WORK/cycle-$delay-$workers.sim" |
      awk -v pins=" $measured " -v d="$delay" -v start="$start" '$1 >= start && index(pins, " " $2 " ") {
          if ($2 in t) printf "%.4f\n", ($1 - t[$2]) / 1000 - d
          t[$2] = $1 }' | stats)"
    floor="$(awk -v s="$sleep_mean" -v t="$toggle" 'BEGIN { printf "%.3f", s + t }')"
    above="$(awk -v m="$mean" -v f="$floor" 'BEGIN { printf "%+.3f", m - f }')"
    target=""
    if [ "$workers" = 1 ]; then
      target="$(awk -v a="$above" 'BEGIN { print (a <= 0.2 ? "met" : "missed") }')"
    fi
    printf "| %s ms | %s | %s | %s ms | %s ms | %s ms | %s ms (%.3f + %.3f; %s sleeps) | %s ms | %s |\n" \
      "$delay" "$workers" "$n" "$mean" "$p99" "$worst" "$floor" "$sleep_mean" "$toggle" "$samples" "$above" "$target"
  done
done
