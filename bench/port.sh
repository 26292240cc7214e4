#!/usr/bin/env bash
# ReadPort and TogglePin through the simulator under Wine, beside one and
# two raw DeviceIoControl calls on the same device in the same run; the
# workers' toggle rate at delay 0 with 1 and 14 workers, beside raw
# read-and-write loops on 1 and 14 threads (bench_port.exe). Run by
# scripts/bench.sh.
. "$(dirname "$0")/lib.sh"
calls="$(quick_or_full 2000 10000)"
seconds="$(quick_or_full 1.5 4)"
progress "port: $calls calls a round, rates over $seconds s"
lptsim ports 2 --save >/dev/null
# The connection installs the simulator from the run folder as the program
# would.
run_exe bench_port.exe "$calls" "$seconds"
