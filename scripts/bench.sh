#!/usr/bin/env bash
# Every figure of lpttest beside the floor the platform sets, measured in
# the same run, under Wine with the simulator standing in for the port
# driver; natively with Google Benchmark over the scripted OS. Prints the
# figures and writes them, with the date, the machine and the command, to
# docs/BENCHMARKS.md. Never a pass or fail of the build: a missed target is
# a figure, and the exit code only says whether the run itself worked.
#
#   scripts/bench.sh [--quick] [--only PIECES] [--dirty]
#
#   --quick       fewer samples: about 5 minutes once built, against about
#                 27 for the full run (the quick run's few half-periods are
#                 a look, not a measure against the targets)
#   --only PIECES comma-separated, of: native port waits cycles lptctl capture python
#                 refresh window
#                 (default all); the others keep the figures of their last
#                 run, each section saying when it was measured
#   --dirty       measure a tree with uncommitted changes; without it such a
#                 tree is refused, so that the figures always name the
#                 commit they were measured on (the file says "uncommitted
#                 changes" then)
#
# Builds what it needs first, through the presets: the x86_64 program and
# harnesses (win64, target bench_run) and the Release build of the Google
# Benchmark program (bench-native). Runs in a Wine prefix of its own
# (build/win64/bench-wine) with an Xvfb display of its own, so the tree's
# Wine tests may run meanwhile, if slower. The pieces are bench/*.sh; each
# one's Markdown is kept in build/win64/bench-results/ until it runs again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
quick=0
dirty=0
only="native,port,waits,cycles,lptctl,capture,python,refresh,window"
while [ $# -gt 0 ]; do
  case "$1" in
  --quick) quick=1 ;;
  --only) only="$2"; shift ;;
  --dirty) dirty=1 ;;
  *) echo "usage: scripts/bench.sh [--quick] [--only PIECES] [--dirty]" >&2; exit 2 ;;
  esac
  shift
done
# The file this writes is the one change a tree may carry.
commit="$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)"
if [ -n "$(git status --porcelain --untracked-files=no -- . ':(exclude)docs/BENCHMARKS.md' 2>/dev/null)" ]; then
  if [ $dirty = 0 ]; then
    echo "scripts/bench.sh: the tree has uncommitted changes; commit them, or measure anyway with --dirty" >&2
    exit 2
  fi
  commit+=" with uncommitted changes"
fi
command_line="scripts/bench.sh"
[ $quick = 1 ] && command_line+=" --quick"
[ "$only" != "native,port,waits,cycles,lptctl,capture,python,refresh,window" ] && command_line+=" --only $only"
wants() { [[ ",$only," == *",$1,"* ]]; }

LPT_NO_ROOT32=1 ./scripts/install-deps.sh
started=$(date +%s)
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "== build (win64 harnesses, native Release benchmark)"
./scripts/build.sh win64:bench_run >/dev/null
if wants native; then
  ./scripts/build.sh bench-native:bench_native >/dev/null
fi
built=$(date +%s)

export BENCH_RUN="$root/build/win64/bench-run"
export BENCH_WORK="$root/build/win64/bench-work"
export BENCH_QUICK=$quick
export LPT_WINE_DIR="$root/build/win64/bench-wine"
results="$root/build/win64/bench-results"
rm -rf "$BENCH_WORK"
mkdir -p "$BENCH_WORK" "$results"

# section PIECE TITLE TEXT COMMAND...: a heading, a line of what it shows and
# when, then the piece's Markdown, to the console and to the piece's
# results file alike.
section() {
  local piece="$1" title="$2" text="$3"
  shift 3
  local file="$results/$piece.md" load
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  {
    echo
    echo "## $title"
    echo
    echo "$text"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`$command_line\`, load average $load at its start."
    echo
  } | tee "$file"
  local status=0
  "$@" 2>&1 >"$BENCH_WORK/piece.md" | sed 's/^/  /' >&2 || status=$?
  tee -a "$file" <"$BENCH_WORK/piece.md"
  if [ $status != 0 ]; then
    echo "(this piece failed with exit code $status; see $BENCH_WORK)" | tee -a "$file"
    failed=1
  fi
}
failed=0

# A piece that does not run this time and has no results of its own here (a
# fresh clone) keeps its section from the file as it stands, so that a run
# of some pieces never drops the others' figures.
keep_section() {
  local piece="$1" title="$2"
  [ -f "$results/$piece.md" ] && return 0
  [ -f docs/BENCHMARKS.md ] || return 0
  awk -v head="## $title" '
    $0 == head { on = 1; print ""; print; next }
    on && /^## / { exit }
    on && $0 == "" { blanks++; next }
    on { while (blanks) { print ""; blanks-- } print }' docs/BENCHMARKS.md >"$results/$piece.md"
  [ -s "$results/$piece.md" ] || rm -f "$results/$piece.md"
}
# piece PIECE TITLE TEXT COMMAND...: the piece measured when it runs this
# time, else its section kept.
piece() {
  if wants "$1"; then section "$@"; else keep_section "$1" "$2"; fi
}

native_piece() {
  local min_time
  min_time="$(if [ $quick = 1 ]; then echo 0.1; else echo 0.5; fi)"
  build/bench-native/bench/native/bench_native --benchmark_min_time="$min_time" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '
      /^name,/ { header = 1; next }
      header {
        gsub(/"/, "", $1); name = $1; sub(/^BM_/, "", name)
        t[name] = $4; order[n++] = name
      }
      END {
        print "| Operation | CPU time | Floor | Ratio |"
        print "|---|---|---|---|"
        floor["FakeDeviceCall"] = ""; floor["ReadPort"] = "FakeDeviceCall"
        floor["IsPinHigh"] = "ReadPort"; floor["TogglePin"] = "ReadPort"
        floor["RefreshIndicators/changing:0"] = "IsPinHigh"; floor["RefreshIndicators/changing:1"] = "IsPinHigh"
        floor["SelectorText"] = ""
        for (i = 0; i < n; i++) {
          k = order[i]; f = floor[k]; mult = 1; what = f
          if (k == "TogglePin") { mult = 2; what = "two ReadPort" }
          if (k ~ /^RefreshIndicators/) { mult = 36; what = "36 IsPinHigh" }
          if (f == "") printf "| `%s` | %.1f ns | | |\n", k, t[k]
          else printf "| `%s` | %.1f ns | %s: %.1f ns | %.2f |\n", k, t[k], what, mult * t[f], t[k] / (mult * t[f])
        }
      }'
}

wine_pieces=0
for p in port waits cycles lptctl capture python refresh window; do wants "$p" && wine_pieces=1; done
if [ $wine_pieces = 1 ]; then
  ./scripts/wine-fixture.sh setup --xvfb
  trap './scripts/wine-fixture.sh cleanup >/dev/null 2>&1 || true' EXIT
fi

piece native "Native micro-benchmarks (Google Benchmark)" \
  "Over the scripted OS (tests/unit/support/TFakeOs), Release build, CPU time per call. The floor of each is what it is made of: the fake's device call through the seam, ReadPort through the connection, IsPinHigh for the 36 rows of a tick (changing:1 also repaints all 36 panels on the headless backend)." \
  native_piece
piece port "Device calls: ReadPort, TogglePin, toggle rate" \
  "Under Wine through the simulator, alternating rounds; floors: raw DeviceIoControl on the same device in the same run." \
  bench/port.sh
piece waits "The workers' waits" \
  "Each wait through TPinControl's worker step with no port, beside the bare system sleeps it rests on; the program uses the APC wait. The bare Sleep with and without the 1 ms timer period (timeBeginPeriod) shows what Wine makes of the request." \
  bench/waits.sh
piece cycles "Square waves: half-period error" \
  "From the simulator's timestamped log: the gap between two writes of a pin, less its delay. With 6 and 14 workers only the pins with one cycle each are measured (with 14, pins 16 and 17 carry two)." \
  bench/cycles.sh
piece lptctl "lptctl from a script" \
  "lptctl wave beside the window's cycle at the same half-periods, from the simulator's log as above; and the wall time of one lptctl set, from the shell's start of it to its exit, beside a console program that opens a device for one call." \
  bench/lptctl.sh
piece capture "lptctl's capture: sample rate and memory" \
  "lptctl watch --vcd at --every 0 beside the floor of a sample straight on the device in the same run; and the memory of a long capture from outside the process. Not measured here: a real driver's call time, for which see the text under the table." \
  bench/capture.sh
piece python "The port from Python" \
  "lptctl.py's write_data, one call after another, call to return (Python's monotonic clock, which is the simulator log's clock under Wine), beside the pipe from Python without the module, the same writes as the steps of an lptctl run fed from a file, and raw writes to the device (gaps between writes in the simulator's log), in alternating rounds. The trigger's latency is the time from the call to its write in the log." \
  bench/python.sh
piece refresh "The refresh tick" \
  "The 36 single reads a tick makes are the traffic the tool puts on the driver; they stay as they are." \
  bench/refresh.sh
piece window "The window: answer time and close" \
  "The real lpttest.exe on Xvfb with evilwm as the window manager." \
  bench/window.sh

load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
ended=$(date +%s)
mkdir -p docs
{
  echo "# Benchmarks"
  echo
  echo "Written by \`$command_line\` on $(date -u '+%Y-%m-%d %H:%M UTC'), from commit $commit."
  echo
  echo "| Machine | |"
  echo "|---|---|"
  echo "| processor | $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores |"
  echo "| system | $(uname -sr), $(wine --version 2>/dev/null) |"
  echo "| load average (1, 5, 15 min) | before $load_before; after $load_after |"
  echo "| time | build $((built - started)) s, figures $((ended - built)) s |"
  echo
  if [ "$only" != "native,port,waits,cycles,lptctl,capture,python,refresh,window" ]; then
    echo "Only $only ran this time; the other sections keep the figures of an earlier run, and each section says when it was measured."
    echo
  fi
  echo "Every figure stands beside its floor, measured in the same run. Times under Wine include Wine's own costs: each device call is a round trip through the Wine server to the simulator driver."
  for piece in native port waits cycles lptctl capture python refresh window; do
    if [ -f "$results/$piece.md" ]; then cat "$results/$piece.md"; fi
  done
} >docs/BENCHMARKS.md
echo
echo "== written to docs/BENCHMARKS.md (load average before $load_before, after $load_after; figures took $((ended - built)) s)"
exit $failed
