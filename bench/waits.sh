#!/usr/bin/env bash
# Each wait's time beyond its delay, with no port: the APC wait the program
# uses, the event wait it replaced and the condition variable, beside the
# bare system sleeps, in alternating rounds; and the close with 15 workers
# in the longest wait (bench_pinwait.exe). Run by scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
rounds="$(quick_or_full 1 3)"
progress "waits: $rounds round(s)"
echo "Time beyond the delay in ms, mean / p99 / worst, over all rounds ($rounds):"
echo
run_exe bench_pinwait.exe "$rounds"
