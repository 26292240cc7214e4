#!/usr/bin/env bash
# The indicator refresh tick under Wine with the simulator. Run by
# scripts/bench.sh.
# 1. bench_refresh.exe: TForm1 over the Win32 backend, RefreshIndicators
#    timed call by call (device calls per tick, UI-thread time per tick),
#    idle and with all fourteen workers at delay 0.
# 2. lpttest.exe itself, idle on its 20 ms timer, from the simulator's log:
#    device calls per second, and the span from a tick's first read to its
#    last.
. "$(dirname "$0")/lib.sh"
# shellcheck source=../scripts/lib/wine-window.sh
. "$BENCH_ROOT/scripts/lib/wine-window.sh"
ticks="$(quick_or_full 100 1000)"
seconds="$(quick_or_full 3 10)"
lptsim ports 2 --save >/dev/null

progress "refresh: bench_refresh.exe, $ticks ticks a case"
run_exe bench_refresh.exe "$ticks"
lptsim unload lptwdmio >/dev/null 2>&1 || true

progress "refresh: lpttest.exe idle for $seconds s"
(cd "$BENCH_RUN" && exec wine ./lpttest.exe) </dev/null >>"$BENCH_WORK/wine.log" 2>&1 &
program=$!
window="$(wait_window "$program" 600)" || { echo "the window did not appear" >&2; kill "$program"; exit 1; }
sleep 1
lptsim clear >/dev/null
sleep "$seconds"
log="$BENCH_WORK/refresh-idle.sim"
lptsim log >"$log"
close_window "$window"
wait "$program" || true

# Within a tick the 36 reads follow each other on the UI thread; between two
# ticks the thread waits for the timer. A gap of more than 3 ms ends a run of
# reads; a loaded machine can split a tick (a pause inside it) or join two
# (a tick that comes late), so the runs of exactly 36 are the ticks timed.
echo
awk '
  /^#/ { next }
  {
    t = $1; call = $2
    if (!started) { started = 1; begin = t }
    if (n > 0 && t - last > 3000) close_run()
    if (n == 0) first = t
    if (!(call in seen)) { seen[call] = 1; calls++; total++ }
    n++; last = t
  }
  function close_run() {
    runs++
    if (calls == 36) span[++whole] = last - first
    n = 0; calls = 0
    for (k in seen) delete seen[k]
  }
  END {
    seconds = (last - begin) / 1e6
    if (whole < 3 || seconds <= 0) {
      # A busy machine stretches the reads of a tick beyond the 3 ms gap.
      printf "| The idle lpttest.exe, from the simulator log | %d device calls in %.1f s; only %d runs of exactly 36 reads |\n|---|---|\n", total, seconds, whole
      exit 0
    }
    for (i = 2; i <= whole; i++) {  # insertion sort: mawk has no asort
      v = span[i]
      for (j = i - 1; j >= 1 && span[j] > v; j--) span[j + 1] = span[j]
      span[j + 1] = v
    }
    print "| The idle lpttest.exe, from the simulator log | Measured | Beside |"
    print "|---|---|---|"
    printf "| device calls a second (%.1f s) | %.0f | %.1f ticks of 36 a second; the timer asks for 50 |\n",
      seconds, total / seconds, total / seconds / 36
    p99 = int(whole * 0.99)
    if (p99 < 1) p99 = 1
    printf "| a tick, first read to last (%d whole ticks of %d runs) | median %.2f ms, p99 %.2f ms | median: %.0f %% of 20 ms |\n",
      whole, runs, span[int((whole + 1) / 2)] / 1000, span[p99] / 1000, span[int((whole + 1) / 2)] / 200
  }' "$log"
