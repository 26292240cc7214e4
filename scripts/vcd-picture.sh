#!/usr/bin/env bash
# A picture of the twelve output pins of one port in a dump of lptsim vcd,
# drawn by GTKWave on an Xvfb display of its own and taken with ImageMagick.
#
#   vcd-picture.sh FILE.vcd PICTURE.png [SCOPE [FROM_US TO_US [WIRES]]]
#
# SCOPE is lpt3bc, lpt378 (the default) or lpt278; without FROM_US and TO_US
# (or with both empty) the whole dump is shown. The wires appear in pin
# order: 1 to 9, 14, 16, 17; WIRES, comma-separated names of the scope
# (pin2,pin15,step,line), shows those instead, in that order: an lptctl
# capture's inputs and steps.
#
# The guides' capture (docs/capture.png) is the run --vcd of the e2e test
# e2e.capture.run, the simulator playing the data plug:
#   ctest --preset win64 -R 'e2e.(nodriver|capture.run)'
#   scripts/vcd-picture.sh build/win64/tests/e2e/capture/run.vcd docs/capture.png lpt378 "" "" \
#     pin2,pin3,pin4,pin15,pin13,pin12,step,line
#
# The README's waveform (docs/waveform.png) is the dump of the e2e test
# e2e.workers.vcd, a cycle of pin 2 at 250 ms and then a sweep from left to
# right:
#   ctest --preset win64 -R 'e2e.(nodriver|workers.vcd)'
#   scripts/vcd-picture.sh build/win64/tests/e2e/workers/run/all.vcd docs/waveform.png
set -euo pipefail
vcd="$1" picture="$2" scope="${3:-lpt378}" from="${4:-}" to="${5:-}" wires="${6:-}"
for tool in gtkwave Xvfb import xdotool; do
  command -v "$tool" >/dev/null || { echo "vcd-picture.sh: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
[ -r "$vcd" ] || { echo "vcd-picture.sh: cannot read $vcd"; exit 1; }
WIDTH=1100 HEIGHT=400

work="$(mktemp -d)"
xvfb="" viewer=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

signals=""
if [ -n "$wires" ]; then
  for wire in ${wires//,/ }; do signals+=" $scope.$wire"; done
else
  for pin in 1 2 3 4 5 6 7 8 9 14 16 17; do signals+=" $scope.pin$pin"; done
fi
{
  echo "gtkwave::addSignalsFromList [list$signals]"
  if [ -n "$from" ] && [ -n "$to" ]; then
    echo "gtkwave::setZoomRangeTimes $from $to"
  else
    echo "gtkwave::/Time/Zoom/Zoom_Full"
  fi
} >"$work/view.tcl"

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 "${WIDTH}x${HEIGHT}x24" -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "vcd-picture.sh: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

gtkwave -S "$work/view.tcl" --rcvar "initial_window_x $WIDTH" --rcvar "initial_window_y $HEIGHT" \
  --rcvar "hide_sst on" "$vcd" </dev/null >"$work/gtkwave.log" 2>&1 &
viewer=$!
for _ in $(seq 200); do
  xdotool search --name 'GTKWave' >/dev/null 2>&1 && break
  kill -0 "$viewer" 2>/dev/null || { cat "$work/gtkwave.log"; exit 1; }
  sleep 0.05
done
# The script runs once the window is up, and the waves draw after it.
sleep 2
import -window root "$picture"
echo "vcd-picture.sh: $picture"
