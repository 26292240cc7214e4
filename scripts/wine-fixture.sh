#!/usr/bin/env bash
# Setup and cleanup around a group of Wine tests of one build directory
# (CTest runs them as FIXTURES_SETUP and FIXTURES_CLEANUP steps).
#
#   wine-fixture.sh setup [--xvfb]   the prefix (created once and settled,
#                                    with the fonts of a Windows system),
#                                    optionally an Xvfb display of our own, a
#                                    persistent wineserver, the session's
#                                    services booted, stale driver services
#                                    of an earlier run swept away
#   wine-fixture.sh cleanup          ends the server with everything it runs
#                                    (services, loaded drivers) and our Xvfb
#
# LPT_WINE_DIR names the state folder (see lib/wine-env.sh). While a group runs
# it holds: prefix/ (the WINEPREFIX), display (":N" while our Xvfb runs),
# xvfb.pid, fixture.log (all output of Wine's background processes).
# LPT_XVFB_DISPLAY=N picks the display number instead of the first free one;
# LPT_XVFB_SCREEN sets the screen (default 1280x1024x24).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib/wine-env.sh
. "$here/lib/wine-env.sh"
mkdir -p "$LPT_WINE_DIR"
log="$LPT_WINE_DIR/fixture.log"

# Wine's background processes (wineserver, services.exe, winedevice.exe,
# explorer.exe) and Xvfb outlive this script and inherit its stdout and
# stderr, and CTest waits until the test's pipes close. So everything from
# here on writes to the log, and the pipe (kept as fd 3 for our own messages)
# is closed for every child.
exec 3>&1 >>"$log" 2>&1
echo "== $(date '+%F %T') $*"

say() { echo "wine-fixture: $*" >&3; echo "wine-fixture: $*"; }
fail() {
  say "$*"
  tail -n 20 "$log" >&3
  exit 1
}

stop_server() {
  wineserver -k 3>&- </dev/null
  wineserver -w 3>&- </dev/null
}

stop_xvfb() {
  local pidfile="$LPT_WINE_DIR/xvfb.pid"
  if [ -s "$pidfile" ]; then
    local pid
    pid="$(cat "$pidfile")"
    # Only the Xvfb this fixture started, never a process that reused its id.
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ]; then
      kill "$pid"
      for _ in $(seq 50); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
    fi
  fi
  rm -f "$pidfile" "$LPT_WINE_DIR/display" "$LPT_WINE_DIR/displayfd"
}

# A new prefix keeps updating itself for seconds after wineboot; a service
# created meanwhile can vanish. So the prefix is made once, and only counts
# as made once the server it started has exited.
ensure_prefix() {
  if [ -f "$LPT_WINE_DIR/prefix.ready" ] && [ -f "$WINEPREFIX/system.reg" ]; then
    return 0
  fi
  say "creating the Wine prefix $WINEPREFIX (once per build directory)"
  rm -rf "$WINEPREFIX" "$LPT_WINE_DIR/prefix.ready"
  (unset DISPLAY; wineboot -i 3>&- </dev/null) || return 1
  wineserver -w 3>&- </dev/null
  touch "$LPT_WINE_DIR/prefix.ready"
}

# Fonts a Windows system has (scripts/wine-fonts.sh), once per prefix: the
# windows the tests look at must be drawn in the program's own font. The
# server that applied them ends before the group's server starts, so every
# process of the group sees them.
ensure_fonts() {
  [ -f "$LPT_WINE_DIR/fonts.ready" ] && return 0
  (unset DISPLAY; "$here/wine-fonts.sh" 3>&- </dev/null) || return 1
  wineserver -w 3>&- </dev/null
  touch "$LPT_WINE_DIR/fonts.ready"
}

start_xvfb() {
  local screen="${LPT_XVFB_SCREEN:-1280x1024x24}" pid number=""
  rm -f "$LPT_WINE_DIR/display" "$LPT_WINE_DIR/displayfd"
  if [ -n "${LPT_XVFB_DISPLAY:-}" ]; then
    setsid Xvfb ":$LPT_XVFB_DISPLAY" -screen 0 "$screen" -nolisten tcp 3>&- </dev/null &
    pid=$!
    for _ in $(seq 100); do
      [ -S "/tmp/.X11-unix/X$LPT_XVFB_DISPLAY" ] && { number="$LPT_XVFB_DISPLAY"; break; }
      [ -d "/proc/$pid" ] || break
      sleep 0.1
    done
  else
    # Xvfb picks a free display itself and writes its number when it is ready.
    setsid Xvfb -displayfd 4 -screen 0 "$screen" -nolisten tcp 3>&- </dev/null 4>"$LPT_WINE_DIR/displayfd" &
    pid=$!
    for _ in $(seq 100); do
      number="$(tr -dc 0-9 <"$LPT_WINE_DIR/displayfd")"
      [ -n "$number" ] && break
      [ -d "/proc/$pid" ] || break
      sleep 0.1
    done
  fi
  echo "$pid" >"$LPT_WINE_DIR/xvfb.pid"
  [ -n "$number" ] || return 1
  echo ":$number" >"$LPT_WINE_DIR/display"
  export DISPLAY=":$number"
}

# Services of the simulator left registered by a run that was killed: a
# service marked for deletion survives the end of its server, and a stale
# "lptwdmio" would change what the next connection's install step does.
sweep_services() {
  local name
  for name in lptwdmio lptsim; do
    wine sc delete "$name" 3>&- </dev/null >/dev/null 2>&1 || true
  done
}

setup() {
  local xvfb=0
  for a in "$@"; do
    case "$a" in
    --xvfb) xvfb=1 ;;
    *) fail "unknown option $a" ;;
    esac
  done
  # The 32-bit route's Wine lives in a root of its own, made once per machine.
  if [ "${LPT_WINE_ROUTE:-}" = root32 ]; then
    "$here/root32.sh" setup 3>&- </dev/null || fail "could not make the 32-bit root (scripts/root32.sh setup)"
  fi
  stop_server
  stop_xvfb
  unset DISPLAY
  ensure_prefix || fail "could not create the Wine prefix"
  ensure_fonts || fail "could not give the prefix its fonts"
  if [ $xvfb = 1 ]; then
    start_xvfb || fail "could not start Xvfb"
  fi
  # -p: the server stays when its last client goes, and with it the services
  # and any driver they loaded. It returns once the server is listening.
  wineserver -p 3>&- </dev/null || fail "could not start the wineserver"
  # The first program of a session boots it: services.exe, winedevice.exe,
  # explorer.exe (on our display, if any) start now, with this log as output.
  wine cmd /c exit 3>&- </dev/null || fail "could not boot the Wine session"
  sweep_services
  say "ready: WINEPREFIX=$WINEPREFIX${DISPLAY:+ DISPLAY=$DISPLAY} log $log"
}

cleanup() {
  stop_server
  stop_xvfb
  say "server ended${1:+ ($1)}"
}

case "${1:-}" in
setup)
  shift
  setup "$@"
  ;;
cleanup)
  cleanup
  ;;
*)
  echo "usage: wine-fixture.sh setup [--xvfb] | cleanup" >&3
  exit 2
  ;;
esac
