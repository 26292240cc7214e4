#!/usr/bin/env bash
# Makes docs/guide-window.png, the picture of the operator's guides: the
# 64-bit program under Wine beside the simulator, on an Xvfb display of its
# own (the machinery of run.sh), with the "500" preset chosen, the cycle of
# pin 5 and the left-to-right sweep running; then ImageMagick draws numbered
# marks on it, which the guides' legends explain (1 to 11, rings A to C).
#
#   scripts/guide-screenshot.sh [BUILD_DIR]   default build/win64, built if missing
#
# The raw screenshot stays in BUILD_DIR/guide-window-raw.png. Coordinates
# are those of the window description (Unit1Description.cpp): the picture is the
# window from the menu bar (19 pixels) down, Panel1's children sit 2 pixels
# inside its border, GroupBox1's at 42,101.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-$root/build/win64}"
stage="$build/stage"
if [ ! -f "$stage/lpttest.exe" ] || [ ! -f "$stage/LPTWDMIO.SYS" ]; then
  ./scripts/build.sh win64 || exit 1
fi
raw="$build/guide-window-raw.png"
out="$root/docs/guide-window.png"

export LPT_WINE_DIR="$build/run"
# shellcheck source=lib/wine-env.sh
. ./scripts/lib/wine-env.sh
# shellcheck source=lib/wine-window.sh
. ./scripts/lib/wine-window.sh
./scripts/wine-fixture.sh setup --xvfb || exit 1
. ./scripts/lib/wine-env.sh
trap './scripts/wine-fixture.sh cleanup >/dev/null' EXIT
# Only the port at $378, as the simulator starts without a saved mask.
wine "$stage/lptsim.exe" ports 2 --save </dev/null >/dev/null 2>&1

(cd "$stage" && exec wine ./lpttest.exe) </dev/null >/dev/null 2>&1 &
program=$!
window="$(wait_window "$program")" || { echo "guide-screenshot: the window did not appear" >&2; exit 1; }
sleep 2
focus_window "$window"
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 374 81  # preset "500" (Panel109)
click 134 313 # cycle cell of pin 5 (Panel3)
click 366 125 # sweep from left to right (Panel104)
sleep 1.2
import -window "$window" "$raw" || { echo "guide-screenshot: no screenshot" >&2; exit 1; }
close_window "$window"
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && kill "$program"

# mark X Y TEXT: a black disc with a white rim and a white label.
marks=()
mark() {
  marks+=(-fill black -stroke white -strokewidth 2 -draw "circle $1,$2 $(($1 + 9)),$2"
    -stroke none -fill white -annotate "+$(($1 - 4 * ${#3} + 1))+$(($2 + 5))" "$3")
}
mark 228 10 1  # information menu
mark 268 68 2  # port selector
mark 503 81 3  # delay presets
mark 296 137 4 # sweep start panels: on their left ends, between the two, as 5 beside the stops
mark 496 137 5 # sweep stop panels
# Below the grid, under its columns.
mark 78 544 6  # switch cells
mark 134 544 7 # cycle cells
mark 174 544 8 # +100
mark 214 544 9 # -100
mark 266 544 10 # delay displays
mark 334 544 11 # stop cells
mark 496 225 A # ring indicator A: pins 1-4
mark 496 345 B # ring B: pins 5-8
mark 496 465 C # ring C: pins 9, 14, 16, 17
convert "$raw" -font DejaVu-Sans-Bold -pointsize 12 "${marks[@]}" "$out" || exit 1
echo "guide-screenshot: $out (from $raw)"
