#!/usr/bin/env bash
# Figures for the cycle and sweep workers under Wine, read from the
# simulator's log; printed, never judged.
#
#   tests/e2e/workers/measure-cycles.sh [BUILD_DIR] [ROUNDS]
#       (default build/win64, 3 rounds)
#
# 1. Half-period error of a cycle of pin 2 at delays 1, 10 and 250 ms: the
#    time between two writes of the pin in the log, less the delay; mean and
#    worst (and least) over all rounds. The window's cells reach no delay
#    below 50, so bench_cycle.exe drives TPinControl over the real connection.
# 2. Time from the Alt+F4 to the end of lpttest.exe, idle and with all 14
#    kinds of worker running at the "2000" preset: the e2e scenario "close",
#    once per round.
#
# Needs a built x86_64 tree. Uses that tree's Wine state folder with an Xvfb
# of its own, so not while the tree's Wine tests run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$root/build/win64}" && pwd)"
rounds="${2:-3}"
bench="$build/tests/e2e/workers/bench"
stage="$build/stage"
spy="$build/tests/e2e/e2espy.exe"
watch="$build/tests/e2e/workers/e2ewatch.exe"
for f in "$bench/bench_cycle.exe" "$stage/lpttest.exe" "$spy" "$watch"; do
  [ -e "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }
done
work="$build/tests/e2e/workers/measure"
mkdir -p "$work"

export LPT_WINE_DIR="$build/wine"
"$root/scripts/wine-fixture.sh" setup --xvfb
trap '"$root/scripts/wine-fixture.sh" cleanup' EXIT
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
sim() { wine "$bench/lptsim.exe" "$@" </dev/null | tr -d '\r'; }

# The connection registers and starts the simulator from the bench folder
# the first time; later runs find the device open.
sim ports 2 --save >/dev/null
wine "$bench/bench_cycle.exe" 10 2 </dev/null >/dev/null

# Toggles per round: about 1.5 s, 3 s and 10 s of cycling.
declare -A TOGGLES=([1]=1000 [10]=300 [250]=40)
for delay in 1 10 250; do
  : >"$work/half-$delay.ms"
done
echo "half-period of pin 2 through the simulator, $rounds round(s)"
for round in $(seq "$rounds"); do
  for delay in 1 10 250; do
    sim clear >/dev/null
    wine "$bench/bench_cycle.exe" "$delay" "${TOGGLES[$delay]}" </dev/null | tr -d '\r' >/dev/null
    sim log >"$work/cycle-$delay.sim"
    awk -f "$here/pinwrites.awk" "$work/cycle-$delay.sim" |
      awk '$2 == 2 { if (n++) printf "%.3f\n", ($1 - t) / 1000; t = $1 }' >"$work/round.ms"
    cat "$work/round.ms" >>"$work/half-$delay.ms"
    awk -v d="$delay" -v r="$round" '{ e = $1 - d; s += e; if (n++ == 0 || e > w) w = e; if (n == 1 || e < l) l = e }
      END { printf "  round %d, delay %4d ms: %4d half-periods, error mean %6.3f  worst %6.3f  least %6.3f ms\n", r, d, n, s / n, w, l }' \
      "$work/round.ms"
  done
done
echo "all rounds"
for delay in 1 10 250; do
  sort -n "$work/half-$delay.ms" | awk -v d="$delay" '{ e[n++] = $1 - d; s += $1 - d }
    END { printf "  delay %4d ms: %5d half-periods, error mean %6.3f  median %6.3f  worst %6.3f  least %6.3f ms\n", d, n, s / n, e[int(n / 2)], e[n - 1], e[0] }'
done
sim unload lptwdmio >/dev/null 2>&1 || true

echo "closing the window, $rounds round(s)"
for round in $(seq "$rounds"); do
  "$here/e2e-workers.sh" close "$stage" "$spy" "$watch" "$work/close" |
    sed -n -e 's/^close: close times: /  round '"$round"': /p' -e 's/^FAIL/  FAIL/p' || true
done
