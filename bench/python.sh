#!/usr/bin/env bash
# The port from Python: write_data of lptctl.py, one call after another,
# beside the same writes as the steps of an lptctl run fed from a file and
# beside raw writes to the device, in alternating rounds.
#
# Python (bench/python_writes.py, Debian's python3, lptctl.exe under Wine):
# each call's time from its start to its return, on the system's monotonic
# clock, which is also the clock of the simulator's log under Wine; so the
# time from the call to the write in the log, the trigger's latency, is
# read too, and each write is checked to fall inside its call. Beside it,
# the pipe from Python without the module: the same lines written and their
# status lines read back, nothing else. The run and
# the floor are timed as bench/lptctl.sh times its steps: the gap between
# two writes in the simulator's log. Run by scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
simlog=(-f "$BENCH_ROOT/tests/e2e/simlog.awk")
PYTHON=/usr/bin/python3

calls=$(quick_or_full 300 2000)
rounds=$(quick_or_full 2 4)
script="$BENCH_WORK/writes.run"
for ((i = 0; i < calls; i++)); do echo "write data $((~i & 1))"; done >"$script"
script_w="$(winepath -w "$script" 2>/dev/null | tr -d '\r')"

# The write times of $378's data register in a log, in microseconds.
write_times() { awk "${simlog[@]}" -f <(echo 'Entry && Kind == "W" && Io == "0x378" && Succeeded { print TimeUs }') "$1"; }
# Gaps between consecutive lines of times, in ms.
gaps_ms() { awk 'NR > 1 { printf "%.4f\n", ($1 - t) / 1000 } { t = $1 }'; }

ensure_simulator
rm -f "$BENCH_WORK"/py-*.ms
for ((r = 1; r <= rounds; r++)); do
  progress "python: round $r of $rounds: $calls raw writes, a run of $calls writes, $calls write_data calls"
  ensure_simulator
  lptsim clear >/dev/null
  run_exe bench_toggles.exe "$calls" writes >/dev/null
  lptsim log >"$BENCH_WORK/py-raw.sim"
  write_times "$BENCH_WORK/py-raw.sim" | gaps_ms >>"$BENCH_WORK/py-raw.ms"

  lptsim clear >/dev/null
  run_exe lptctl.exe --port '$378' run "$script_w" >/dev/null
  lptsim log >"$BENCH_WORK/py-run.sim"
  write_times "$BENCH_WORK/py-run.sim" | gaps_ms >>"$BENCH_WORK/py-run.ms"

  lptsim clear >/dev/null
  (cd "$BENCH_RUN" && PYTHONPATH="$BENCH_ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$PYTHON" "$BENCH_ROOT/bench/python_writes.py" "$calls" "$BENCH_WORK/py-calls.txt" module wine ./lptctl.exe) \
    </dev/null 2>>"$BENCH_WORK/wine.log"
  lptsim log >"$BENCH_WORK/py-python.sim"
  # The first write is the one before the timed calls.
  write_times "$BENCH_WORK/py-python.sim" | tail -n +2 >"$BENCH_WORK/py-python.times"
  write_times "$BENCH_WORK/py-python.sim" | tail -n +2 | gaps_ms >>"$BENCH_WORK/py-wire.ms"
  grep -v '^clock' "$BENCH_WORK/py-calls.txt" | awk '{ printf "%.4f\n", ($2 - $1) / 1000 }' >>"$BENCH_WORK/py-call.ms"
  # Each write inside its call: its time after the call's start and before
  # its return, else the two clocks are not one.
  grep -v '^clock' "$BENCH_WORK/py-calls.txt" | paste -d' ' - "$BENCH_WORK/py-python.times" |
    awk '{ if ($3 < $1 || $3 > $2) bad++; printf "%.4f %.4f\n", ($3 - $1) / 1000, ($2 - $3) / 1000 > "/dev/stderr" }
         END { print bad + 0 }' 2>"$BENCH_WORK/py-latency.round" >>"$BENCH_WORK/py-outside.count"
  cut -d' ' -f1 "$BENCH_WORK/py-latency.round" >>"$BENCH_WORK/py-latency.ms"
  cut -d' ' -f2 "$BENCH_WORK/py-latency.round" >>"$BENCH_WORK/py-after.ms"

  (cd "$BENCH_RUN" && PYTHONPATH="$BENCH_ROOT/python" PYTHONDONTWRITEBYTECODE=1 \
    "$PYTHON" "$BENCH_ROOT/bench/python_writes.py" "$calls" "$BENCH_WORK/py-bare.txt" bare wine ./lptctl.exe) \
    </dev/null 2>>"$BENCH_WORK/wine.log"
  grep -v '^clock' "$BENCH_WORK/py-bare.txt" | awk '{ printf "%.4f\n", ($2 - $1) / 1000 }' >>"$BENCH_WORK/py-bare.ms"
done

median() { sort -g "$1" | awk '{ v[n++] = $1 } END { printf "%.3f", n ? v[int(n / 2)] : 0 }'; }
row() { # label file [ratio-to-median]
  local n mean p99 worst
  read -r n mean p99 worst <<<"$(stats <"$2")"
  printf "| %s | %s | %s ms | %s ms | %s ms | %s ms |%s\n" "$1" "$n" "$(median "$2")" "$p99" "$mean" "$worst" "${3:-}"
}
run_median="$(median "$BENCH_WORK/py-run.ms")"
call_median="$(median "$BENCH_WORK/py-call.ms")"
ratio="$(awk -v a="$call_median" -v b="$run_median" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
bare_median="$(median "$BENCH_WORK/py-bare.ms")"
module_ratio="$(awk -v a="$call_median" -v b="$bare_median" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
outside="$(awk '{ s += $1 } END { print s + 0 }' "$BENCH_WORK/py-outside.count")"

echo "| Per write of \$378's data ($rounds rounds of $calls, alternating) | Writes | Median | p99 | Mean | Worst |"
echo "|---|---|---|---|---|---|"
row "floor: a raw write (\`bench_toggles.exe $calls writes\`), gap between writes in the log" "$BENCH_WORK/py-raw.ms"
row "\`lptctl --port \$378 run\` of \`write data\` lines from a file, gap between writes in the log" "$BENCH_WORK/py-run.ms"
row "Python, the same line over the pipe without the module (write, readline of the status line), call to return" "$BENCH_WORK/py-bare.ms"
row "Python \`write_data\`, call to return" "$BENCH_WORK/py-call.ms"
row "Python \`write_data\` one after another, gap between writes in the log" "$BENCH_WORK/py-wire.ms"
row "Python \`write_data\`: from the call to the write in the log (the trigger's latency)" "$BENCH_WORK/py-latency.ms"
row "Python \`write_data\`: from the write in the log to the call's return" "$BENCH_WORK/py-after.ms"
echo
printf "Python's call to return against the run's step, medians: %s (target: within 20 %%, at most 1.20: %s). The module's call against the bare pipe's, medians: %s. Writes outside their call on the common clock: %s of %s.\n" \
  "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.20 ? "met" : "missed") }')" "$module_ratio" "$outside" "$((calls * rounds))"
read -r _ _ lat_p99 _ <<<"$(stats <"$BENCH_WORK/py-latency.ms")"
echo
printf "What it means for a trigger: a \`setData(code)\` or \`write_data(code)\` has changed the data lines when it returns. The lines change a median of %s ms (p99 %s ms) after the call begins, and the call returns %s ms after that. A code held by a sleep between two calls (\`setData(code)\`, \`time.sleep(0.002)\`, \`setData(0)\`) lasts the sleep plus about one call's time (the first call's rest after its write, the second call's time to its write), so at least the time asked; the time between a script's decision and the edge an EEG amplifier records is the first of these figures. Of a call, the device's write is the raw floor above, and the rest is the pipe's round trip through Wine and lptctl's reading of its input, which a run from a file does not have; the module adds %s of the bare pipe's time. These are Wine's figures beside the simulator; on Windows with the real driver they were not measured.\n" \
  "$(median "$BENCH_WORK/py-latency.ms")" "$lat_p99" "$(median "$BENCH_WORK/py-after.ms")" \
  "$(awk -v r="$module_ratio" 'BEGIN { printf "%+.0f %%", (r - 1) * 100 }')"
