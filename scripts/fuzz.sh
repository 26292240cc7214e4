#!/usr/bin/env bash
# Runs the fuzzers for SECONDS (default 60) each, all at the same time (an
# hour of each takes an hour), from the seeds in fuzz/corpus and what earlier
# runs found (build/native-fuzz/fuzz/corpus), and prints one line per fuzzer
# with its executions. A crashing input lands in
# build/native-fuzz/fuzz/findings/ and makes the exit code 1.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     NAME: selector simreq lptsimargs ctlargs ctlscript
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(selector simreq lptsimargs ctlargs ctlscript)

LPT_NO_ROOT32=1 ./scripts/install-deps.sh || exit 1
./scripts/build.sh native-fuzz >/dev/null || exit 1
dir=build/native-fuzz/fuzz
mkdir -p "$dir/findings" "$dir/logs"
pids=()
for name in "${names[@]}"; do
  mkdir -p "$dir/corpus/$name"
  "$dir/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$name-" "$dir/corpus/$name" "fuzz/corpus/$name" >"$dir/logs/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$dir/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  corpus=$(find "$dir/corpus/$name" -type f | wc -l)
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ${seconds} s, ${runs:-?} executions (${rate:-?}/s), corpus $corpus inputs, no finding"
  else
    echo "fuzz $name: FINDING after ${runs:-?} executions, exit $rc; see $log and $dir/findings/"
    status=1
  fi
done
exit $status
