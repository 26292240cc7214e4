#!/usr/bin/env bash
# Bounded soak runs of the real program under Wine with the simulator, each
# stopping by itself after about SECONDS (default 60) of load, plus the
# program's start and close:
#
# each of the runs tests/e2e/soak/e2e-soak.sh lists in its head (feed,
# toggles, selector, faults, installs, clicks: e2e-soak.sh --list), each in
# a file of its own beside it,
# and then scripts/fuzz.sh SECONDS for the fuzzers (all at once, beside
# each other). One line per run with its figures; the same lines, with the
# date, the machine and the command, go to docs/RELIABILITY.md, below its
# table of what has held (kept as it is: the table is brought up to date by
# hand, from the record). Exit code 1
# when any run failed. Its Wine prefix and display are its own
# (build/win64/soak-wine), so a CTest run of the same build is not touched.
# LPT_SOAK_WINE=FOLDER gives it another Wine folder: two soak runs of the
# program can then go side by side, each its own runs, once the first has
# built (LPT_SOAK_WINE=build/win64/soak-wine2 scripts/soak.sh 3600 clicks).
#
#   scripts/soak.sh [SECONDS [RUN...]]
#
# With RUNs named (of those and fuzz),
# only those: scripts/soak.sh 420 installs gives the 200 starts and closes
# the time they take under Wine. The installs, selector and clicks runs
# also end at a count, 200 starts, 1,000 texts and 10,000 clicks:
# INSTALL_RUNS=N, SELECTOR_TEXTS=N and CLICKS=N raise it for a long run.
# LPT_SOAK_PRESET=win32 runs them on the 32-bit program in the 32-bit root
# (scripts/root32.sh), without the fuzzers.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
window_runs_listed="$(bash "$root/tests/e2e/soak/e2e-soak.sh" --list | tr '\n' ' ')"
all_runs="${window_runs_listed}fuzz"
runs="${*:2}"
runs="${runs:-$all_runs}"
usage() {
  echo "usage: scripts/soak.sh [SECONDS [RUN...]], RUN one of: $all_runs" >&2
  exit 2
}
case "$seconds" in
'' | *[!0-9]*) usage ;;
esac
for run in $runs; do
  [[ " $all_runs " == *" $run "* ]] || usage
done
wants() { [[ " $runs " == *" $1 "* ]]; }
# Wine wants its prefix as an absolute path.
[ -n "${LPT_SOAK_WINE:-}" ] && LPT_SOAK_WINE="$(realpath -m "$LPT_SOAK_WINE")"
cd "$root" || exit 1
command="scripts/soak.sh $*"
[ $# = 0 ] && command="scripts/soak.sh $seconds"
# The counts that lengthen a run belong to its command.
for count in CLICKS INSTALL_RUNS SELECTOR_TEXTS; do
  [ -n "${!count:-}" ] && command="$count=${!count} $command"
done

preset="${LPT_SOAK_PRESET:-win64}"
LPT_NO_ROOT32=1 ./scripts/install-deps.sh || exit 1
case "$preset" in
win64) ;;
win32)
  # The 32-bit program, as users run it: Wine of the 32-bit root, through
  # an emulator (each start and call costs more than in the 64-bit build).
  ./scripts/root32.sh setup || exit 1
  export LPT_WINE_ROUTE=root32
  command="LPT_SOAK_PRESET=win32 $command"
  # The fuzzers are native: the same in either build.
  runs="${runs//fuzz/}"
  ;;
*) echo "soak.sh: LPT_SOAK_PRESET is win64 or win32, not $preset" >&2; exit 2 ;;
esac
build="$root/build/$preset"
work="$build/soak-work"
mkdir -p "$work"
window_runs=false
for run in $window_runs_listed; do
  wants "$run" && window_runs=true
done
# The fuzzers alone need neither the program nor Wine: a fuzz run can go
# beside a run of the program.
if $window_runs; then
  echo "== building $preset"
  ./scripts/build.sh "$preset" >"$root/build/soak-build.log" 2>&1 || { tail -n 30 "$root/build/soak-build.log"; exit 1; }
  export LPT_WINE_DIR="${LPT_SOAK_WINE:-$build/soak-wine}"
  scripts/wine-fixture.sh setup --xvfb || exit 1
  trap 'scripts/wine-fixture.sh cleanup >/dev/null 2>&1' EXIT
fi

lines=()
status=0
record() {
  echo "$1"
  lines+=("$1")
}

for run in $window_runs_listed; do
  wants "$run" || continue
  started=$(date +%s)
  output="$(scripts/wine-run.sh tests/e2e/soak/e2e-soak.sh "$run" "$build/stage" "$build/tests/e2e/e2espy.exe" \
    "$build/tests/e2e/workers/e2ewatch.exe" "$build/tests/win/with-driver" "$work" "$seconds" 2>&1)"
  rc=$?
  took=$(($(date +%s) - started))
  echo "$output" >"$work/$run.out"
  if [ $rc = 0 ]; then
    record "$run: pass in $took s: $(sed -n 's/^figures: //p' <<<"$output" | tail -n 1)"
  else
    status=1
    record "$run: FAIL in $took s: $(grep -E '^FAIL' <<<"$output" | tail -n 1) (output: $work/$run.out)"
  fi
done

if wants fuzz && [ -x scripts/fuzz.sh ]; then
  started=$(date +%s)
  output="$(scripts/fuzz.sh "$seconds" 2>&1)"
  rc=$?
  took=$(($(date +%s) - started))
  echo "$output" >"$work/fuzz.out"
  # A line per fuzzer; what went wrong before any fuzzer ran otherwise.
  said="$(grep '^fuzz ' <<<"$output" | paste -sd ';' | sed 's/;/; /g')"
  said="${said:-$(tail -n 3 <<<"$output" | tr '\n' ' ')}"
  if [ $rc = 0 ]; then
    record "fuzz: pass in $took s: $said"
  else
    status=1
    record "fuzz: FAIL in $took s: $said (output: $work/fuzz.out)"
  fi
fi

cpu="$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
result="$([ $status = 0 ] && echo "every run passed" || echo "at least one run FAILED")"
if [ "$runs" = "$all_runs" ]; then
  # The table of what has held, above the record, is kept; the record
  # starts again.
  held="$(sed '/^## The record of runs/,$d' "$root/docs/RELIABILITY.md")"
  {
    echo "$held"
    echo
    echo "## The record of runs"
    echo
    echo "Written by \`scripts/soak.sh\`: a run of every kind rewrites the record from"
    echo "here on, a run of some kinds adds a section at its end."
    echo
    echo "- Date: $(date -u '+%F %T UTC')"
    echo "- Machine: $(uname -srmo); $cpu; $(nproc) cores"
    echo "- Command: \`$command\`"
    echo "- Result: $result"
    echo
    for line in "${lines[@]}"; do echo "- $line"; done
  } >"$root/docs/RELIABILITY.md"
else
  # Some runs alone, longer or again: added below the last whole run.
  {
    echo
    echo "## \`$command\`"
    echo
    echo "- Date: $(date -u '+%F %T UTC'); $result"
    for line in "${lines[@]}"; do echo "- $line"; done
  } >>"$root/docs/RELIABILITY.md"
fi
exit $status
