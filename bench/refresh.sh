#!/usr/bin/env bash
# The cost of one indicator refresh tick under Wine with the simulator. A
# figure to read, never a pass or fail.
#   scripts/bench-refresh.sh [BUILD_DIR] [TICKS] [SECONDS]
#                                   (default build/win64, 2000, 10)
# 1. bench_refresh.exe: TForm1 over the Win32 backend, RefreshIndicators
#    timed call by call (device calls per tick, UI-thread time per tick).
# 2. lpttest.exe itself, idle for SECONDS on its 20 ms timer, from the
#    simulator's log: device calls per second, and the span from the first
#    to the last read of a tick.
# Needs a built x86_64 tree; uses that tree's Wine prefix and an Xvfb display
# of its own, so not while its Wine tests run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/win64}" && pwd)"
ticks="${2:-2000}"
seconds="${3:-10}"
folder="$build/tests/win/refresh"
stage="$build/stage"
for f in "$folder/bench_refresh.exe" "$stage/lpttest.exe" "$stage/lptsim.exe"; do
  [ -x "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }
done
export LPT_WINE_DIR="$build/wine"
"$root/scripts/wine-fixture.sh" setup --xvfb
trap '"$root/scripts/wine-fixture.sh" cleanup' EXIT
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
# shellcheck source=wine-window.sh
. "$root/scripts/wine-window.sh"
lptsim() { wine "$stage/lptsim.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

lptsim ports 2 --save >/dev/null

echo "== RefreshIndicators, timed in bench_refresh.exe"
# The connection installs the simulator from the folder as the program would.
wine "$folder/bench_refresh.exe" "$ticks" </dev/null 2>/dev/null | tr -d '\r' || echo "bench_refresh.exe failed"
lptsim unload lptwdmio >/dev/null || true

echo "== lpttest.exe idle for $seconds s, from the simulator's log"
(cd "$stage" && exec wine ./lpttest.exe) </dev/null >/dev/null 2>&1 &
program=$!
window="$(wait_window "$program")" || { echo "the window did not appear" >&2; kill "$program"; exit 1; }
sleep 1
lptsim clear
sleep "$seconds"
log="$build/bench-refresh.log"
lptsim log >"$log"
close_window "$window"
wait "$program" || true

# Within a tick the 36 reads follow each other on the UI thread; between two
# ticks the thread waits for the timer. A gap of more than 3 ms ends a run of
# reads; a loaded machine can split a tick (a pause inside it) or join two
# (a tick that comes late), so the runs of exactly 36 are the ticks timed.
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
    if (whole < 3 || seconds <= 0) { print "too few ticks in the log"; exit 1 }
    for (i = 2; i <= whole; i++) {  # insertion sort: mawk has no asort
      v = span[i]
      for (j = i - 1; j >= 1 && span[j] > v; j--) span[j + 1] = span[j]
      span[j + 1] = v
    }
    printf "device calls: %d in %.2f s, %.0f per second (%.1f ticks of 36 per second; 50 at 20 ms)\n",
      total, seconds, total / seconds, total / seconds / 36
    printf "runs of reads: %d, of them %d of exactly 36 calls\n", runs, whole
    printf "first to last read of a 36-call tick: median %.0f us, p90 %.0f us, max %.0f us\n",
      span[int((whole + 1) / 2)], span[int(whole * 0.9)], span[whole]
  }' "$log"
echo "(log: $log)"
