#!/usr/bin/env bash
# End-to-end checks of where the window goes on a screen too low for it: the
# real lpttest.exe under Wine beside the simulator, on a display of the
# group "e2e-screen" of 1024 x 600 pixels, as at 125 % display scaling on a
# 1366 x 768 screen (1093 x 614 logical pixels, less the taskbar).
#
#   e2e-screen.sh SCENARIO STAGE_DIR SPY_EXE WORK_DIR
#   e2e-screen.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   low           the window, whose lower edge would lie below the screen at
#                 its usual place (261, 62), is moved up just far enough that
#                 its lower edge is the screen's, keeps its left edge, its
#                 client size and its panels' places within it, and its
#                 menu bar stays on the screen
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" work="$4"
e2e_begin

SCREEN_HEIGHT=600

scenario_low() {
  present_ports 2
  start "$stage"
  local window frame x y w h client
  window="$(wait_window "$program")" || fail "the window did not appear"
  frame="$(spy frame)"
  read -r x y w h <<<"$(cut -f1 <<<"$frame")"
  client="$(cut -f2 <<<"$frame")"
  note "window at $x,$y, $w x $h, client area $client"
  [ "$client" = "551 555" ] || fail "client area $client: the window was resized"
  [ $((62 + h)) -gt "$SCREEN_HEIGHT" ] || fail "a window of height $h fits at 62: nothing to show"
  [ "$x" = 261 ] || fail "left edge $x, not 261"
  [ $((y + h)) = "$SCREEN_HEIGHT" ] || fail "lower edge at $((y + h)), not at the screen's $SCREEN_HEIGHT"
  [ "$y" -ge 0 ] || fail "caption above the screen (top $y)"
  note "moved up by $((62 - y)) pixels onto the screen, its size kept"
  close_window "$window"
  expect_exit_zero
}

e2e_run
