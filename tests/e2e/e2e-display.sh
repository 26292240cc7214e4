#!/usr/bin/env bash
# What the end-to-end tests stand on, checked inside their Wine group: the
# group's own Xvfb display, a screenshot of it, and the simulator's tool run
# from the run folder.
#   e2e-display.sh STAGE_DIR SHOT.png
set -euo pipefail
stage="$1" shot="$2"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the group's setup did not start Xvfb"; exit 1; }
geometry="$(xdotool getdisplaygeometry)"
echo "display $DISPLAY: $geometry"
import -window root "$shot"
size="$(identify -format '%w %h' "$shot")"
[ "$size" = "$geometry" ] || { echo "screenshot is $size, display is $geometry"; exit 1; }
help="$(wine "$stage/lptsim.exe" --help)"
grep -q "usage: lptsim" <<<"$help" || { echo "lptsim.exe --help: $help"; exit 1; }
echo "ok: screenshot $shot, lptsim.exe answers"
