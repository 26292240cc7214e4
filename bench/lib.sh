# shellcheck shell=bash
# Shared pieces of the benchmark scripts, sourced by scripts/bench.sh and
# by each bench/*.sh it runs. The caller has set up the Wine fixture with an
# Xvfb display and exported:
#   BENCH_RUN    the run folder: every harness, lpttest.exe, the simulator
#   BENCH_WORK   a folder for logs
#   BENCH_QUICK  1 for the short run, 0 for the full one
# Each piece prints Markdown (tables with every figure beside its floor) on
# stdout and its progress on stderr.
set -euo pipefail
BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib/wine-env.sh
. "$BENCH_ROOT/scripts/lib/wine-env.sh"
: "${BENCH_RUN:?}" "${BENCH_WORK:?}" "${BENCH_QUICK:?}"
mkdir -p "$BENCH_WORK"

# A harness from the run folder, where it finds the simulator beside it as
# the program does; Wine's carriage returns go.
run_exe() {
  local exe="$1"
  shift
  (cd "$BENCH_RUN" && wine "./$exe" "$@" </dev/null 2>>"$BENCH_WORK/wine.log" | tr -d '\r')
}
lptsim() { run_exe lptsim.exe "$@"; }
progress() { echo "bench: $*" >&2; }

# quick_or_full QUICK FULL: the value for this run.
quick_or_full() { if [ "$BENCH_QUICK" = 1 ]; then echo "$1"; else echo "$2"; fi; }

# Statistics of a column of numbers on stdin: "n mean p99 worst".
stats() {
  sort -g | awk '{ v[n++] = $1; s += $1 }
    END { if (!n) { print "0 0 0 0"; exit }
          i = int(n * 0.99); if (i >= n) i = n - 1
          printf "%d %.3f %.3f %.3f\n", n, s / n, v[i], v[n - 1] }'
}

# The simulator loaded, so that its log can be cleared before a harness
# runs: a connection registers and starts it from the run folder the first
# time, as the program does, and it stays loaded while the fixture's
# server runs.
ensure_simulator() {
  lptsim state >/dev/null 2>&1 || run_exe bench_cycle.exe 0 1 1 1 >/dev/null
}
