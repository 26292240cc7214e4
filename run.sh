#!/usr/bin/env bash
# Installs what is missing, builds the 64-bit program, and runs it under Wine
# from its run folder, beside the simulator driver LPTWDMIO.SYS.
#
# With a display ($DISPLAY set and reachable) the window opens there and the
# script ends when the window is closed. With none, the program runs on an
# Xvfb of its own: the script saves a screenshot of the live window, prints
# its path, closes the window as an operator would (Alt+F4) and ends with the
# program's exit code.
#
#   ./run.sh                  # as above
#   LPT_RUN_PRESET=win32 ./run.sh   # the 32-bit program, in the 32-bit root
#                             # (scripts/root32.sh; made on first use)
#   LPT_RUN_SETTLE=5 ./run.sh # seconds the window runs before the screenshot
#   LPT_RUN_STAGE=DIR         # run folder of a build of your own (skips the build)
#   LPT_RUN_WINE_DIR=DIR      # Wine state folder (default build/win64/run)
#   LPT_RUN_UPDATE_DOCS=1     # also copy the screenshot to docs/screenshot.png
set -uo pipefail
cd "$(dirname "$0")"
root="$(pwd)"

preset="${LPT_RUN_PRESET:-win64}"
# The 32-bit root is made below, only when the 32-bit program is asked for.
LPT_NO_ROOT32=1 ./scripts/install-deps.sh || exit 1
case "$preset" in
win64) ;;
win32)
  # This machine runs no 32-bit code natively: Wine of the 32-bit root.
  ./scripts/root32.sh setup || exit 1
  export LPT_WINE_ROUTE=root32
  ;;
*) echo "run.sh: LPT_RUN_PRESET is win64 or win32, not $preset" >&2; exit 2 ;;
esac
if [ -n "${LPT_RUN_STAGE:-}" ]; then
  stage="$LPT_RUN_STAGE"
else
  ./scripts/build.sh "$preset" || exit 1
  stage="$root/build/$preset/stage"
fi
exe="$stage/lpttest.exe"
[ -f "$exe" ] && [ -f "$stage/LPTWDMIO.SYS" ] || { echo "run.sh: $stage lacks lpttest.exe or LPTWDMIO.SYS" >&2; exit 1; }

# A prefix of its own, apart from the one the tests use.
export LPT_WINE_DIR="${LPT_RUN_WINE_DIR:-$root/build/$preset/run}"
user_display="${DISPLAY:-}"
# shellcheck source=scripts/lib/wine-env.sh
. ./scripts/lib/wine-env.sh
# shellcheck source=scripts/lib/wine-window.sh
. ./scripts/lib/wine-window.sh

if [ -n "$user_display" ] && DISPLAY="$user_display" xdotool getdisplaygeometry >/dev/null 2>&1; then
  # The prefix with its fonts, and no registration left by an interrupted
  # run; then the session starts afresh on your display.
  ./scripts/wine-fixture.sh setup || exit 1
  ./scripts/wine-fixture.sh cleanup
  export DISPLAY="$user_display"
  echo "run.sh: lpttest.exe on $DISPLAY; close its window to end"
  (cd "$stage" && wine ./lpttest.exe)
  code=$?
  # The driver stays loaded until the server ends.
  wineserver -k
  echo "run.sh: lpttest.exe ended with exit code $code"
  exit $code
fi

./scripts/wine-fixture.sh setup --xvfb || exit 1
. ./scripts/lib/wine-env.sh
trap './scripts/wine-fixture.sh cleanup' EXIT
echo "run.sh: no display of yours; lpttest.exe on Xvfb $DISPLAY"

(cd "$stage" && exec wine ./lpttest.exe) </dev/null &
program=$!

if ! window="$(wait_window "$program")"; then
  echo "run.sh: the window did not appear" >&2
  wait "$program"
  echo "run.sh: lpttest.exe ended with exit code $?" >&2
  exit 1
fi

# Let the refresh timer paint the indicators before the picture is taken.
sleep "${LPT_RUN_SETTLE:-2}"
shot="$root/build/screenshot${preset#win64}.png"
if import -window "$window" "$shot"; then
  echo "run.sh: screenshot of the live window: $shot"
  # The README's picture changes only on request, so a run leaves the
  # checkout as it was.
  if [ -n "${LPT_RUN_UPDATE_DOCS:-}" ]; then
    mkdir -p "$root/docs"
    cp "$shot" "$root/docs/screenshot.png"
    echo "run.sh: copied to docs/screenshot.png"
  fi
else
  echo "run.sh: could not take the screenshot" >&2
fi

# Without a window manager Wine draws no frame, so the window is closed from
# the keyboard.
close_window "$window"
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
  echo "run.sh: lpttest.exe did not end after Alt+F4" >&2
  kill "$program"
  exit 1
fi
wait "$program"
code=$?
echo "run.sh: lpttest.exe ended with exit code $code"
exit $code
