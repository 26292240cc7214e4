#!/usr/bin/env bash
# Bounded soak runs of the real program under Wine with the simulator, each
# stopping by itself after about SECONDS (default 60) of load, plus the
# program's start and close:
#
#   feed      both simulator devices fed random requests, then the program
#             starts against what is left
#   toggles   every cycle and both sweeps at delay 0, switch clicks and
#             selector changes between two ports; the log replayed: every
#             write changes exactly one bit of its register
#   selector  random selector texts typed while a cycle runs
#   faults    10 % of protocol calls failing by injection, every worker at
#             delay 0: no crash, no hang, every write one bit off a
#             successful read
#   installs  starts and closes, alternating driver present, absent,
#             failing to start, registered beforehand: exit code 0 each time,
#             the registrations left as they must be
#   clicks    start and stop clicks on cycles and sweeps: the program's
#             threads and handles, counted from outside, come back
#
# and then scripts/fuzz.sh SECONDS for the fuzzers, where that script
# exists. One line per run with its figures; the same lines, with the date,
# the machine and the command, go to docs/RELIABILITY.md. Exit code 1 when
# any run failed. Its Wine prefix and display are its own
# (build/win64/soak-wine), so a CTest run of the same build is not touched.
#
#   scripts/soak.sh [SECONDS [RUN...]]
#
# With RUNs named (of feed toggles selector faults installs clicks fuzz),
# only those: scripts/soak.sh 420 installs gives the 200 starts and closes
# the time they take under Wine.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
all_runs="feed toggles selector faults installs clicks fuzz"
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
cd "$root"
command="scripts/soak.sh $*"
[ $# = 0 ] && command="scripts/soak.sh $seconds"

LPT_NO_ROOT32=1 ./scripts/install-deps.sh || exit 1
echo "== building win64"
mkdir -p "$root/build"
{ cmake --preset win64 && cmake --build --preset win64 -j2; } >"$root/build/soak-build.log" 2>&1 ||
  { tail -n 30 "$root/build/soak-build.log"; exit 1; }
build="$root/build/win64"
work="$build/soak-work"
mkdir -p "$work"

export LPT_WINE_DIR="$build/soak-wine"
scripts/wine-fixture.sh setup --xvfb || exit 1
trap 'scripts/wine-fixture.sh cleanup >/dev/null 2>&1' EXIT

lines=()
status=0
record() {
  echo "$1"
  lines+=("$1")
}

for run in feed toggles selector faults installs clicks; do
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
  if [ $rc = 0 ]; then
    record "fuzz: pass in $took s: $(grep -v '^\s*$' <<<"$output" | tail -n 3 | tr '\n' ' ')"
  else
    status=1
    record "fuzz: FAIL in $took s: $(tail -n 3 <<<"$output" | tr '\n' ' ') (output: $work/fuzz.out)"
  fi
fi

cpu="$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
result="$([ $status = 0 ] && echo "every run passed" || echo "at least one run FAILED")"
if [ "$runs" = "$all_runs" ]; then
  {
    echo "# Reliability figures"
    echo
    echo "Written by \`scripts/soak.sh\`; rerun it to refresh this file. Each run is described in the script."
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
