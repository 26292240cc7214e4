"""write_data from Python through lptctl.py, call to return, one call after
another: $01 and $00 in turn on the data register of $378. Run by
bench/python.sh.

    python3 python_writes.py COUNT OUT module|bare LPTCTL_WORD...

OUT gets one line per call: the call's start and its return on the
clock given by the first line of OUT ("clock NAME"), in microseconds.
With bare, the same lines go over the pipe without the module: each
written and its status line read back in the calling thread, nothing
checked, the floor of the pipe from Python.
"""

import subprocess
import sys
import time

import lptctl

count, out, how, words = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
# The clock of the simulator's log under Wine: the system's monotonic
# clock; the raw one where Python has it.
clock = getattr(time, "CLOCK_MONOTONIC_RAW", time.CLOCK_MONOTONIC)
now = time.clock_gettime_ns

marks = []
if how == "bare":
    lptctl_run = subprocess.Popen(words + ["--port", "$378", "run", "-", "--keep-going"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, bufsize=0)
    line0 = lptctl_run.stdout.readline()
    assert line0.startswith(b"@0 0"), line0
    lptctl_run.stdin.write(b"write data 0\n")
    lptctl_run.stdout.readline()
    for i in range(count):
        t0 = now(clock)
        lptctl_run.stdin.write(b"write data %d\n" % (~i & 1))
        lptctl_run.stdout.readline()
        marks.append((t0, now(clock)))
    lptctl_run.stdin.close()
    lptctl_run.wait()
else:
    with lptctl.Port(0x378, lptctl=words) as port:
        port.write_data(0)  # the port told once, before the first timed call
        for i in range(count):
            t0 = now(clock)
            port.write_data(~i & 1)
            marks.append((t0, now(clock)))
with open(out, "w") as f:
    f.write("clock %s\n" % ("CLOCK_MONOTONIC_RAW" if clock != time.CLOCK_MONOTONIC else "CLOCK_MONOTONIC"))
    for t0, t1 in marks:
        f.write("%.1f %.1f\n" % (t0 / 1000, t1 / 1000))
