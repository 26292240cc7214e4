# shellcheck shell=bash
# lpttest.exe's main window on an X display under Wine: finding it, waiting
# for it, closing it as the operator does. Sourced by run.sh, the bench
# scripts and the e2e scripts; needs xdotool and DISPLAY.

# The main window is found by its caption, which (unlike the selector's
# hint) has text after "LPT".
main_window() { xdotool search --onlyvisible --name 'LPT .' 2>/dev/null | head -n 1; }

# poll_output TRIES PAUSE PID COMMAND...: prints what COMMAND prints once it
# prints anything, tried every PAUSE seconds up to TRIES times; fails when
# the process PID ends first or nothing comes.
poll_output() {
  local tries="$1" pause="$2" pid="$3" out
  shift 3
  for _ in $(seq "$tries"); do
    out="$("$@")" || true
    [ -n "$out" ] && { echo "$out"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep "$pause"
  done
  return 1
}

# wait_window PID [TRIES]: prints the main window once it is shown, polled
# every 0.1 s for TRIES tries (default 200); fails when the process PID ends
# first or the window never comes.
wait_window() { poll_output "${2:-200}" 0.1 "$1" main_window; }

# Without a window manager Wine draws no frame and gives no focus: a click
# on the bare form (left of Panel1, below the menu bar) gives it.
focus_window() {
  xdotool mousemove --window "$1" 8 40 click 1
  sleep 0.3
}

# close_window WINDOW: the focus, then Alt+F4. Whether and how the program
# ends is for the caller to see.
close_window() {
  focus_window "$1"
  xdotool key alt+F4
}
