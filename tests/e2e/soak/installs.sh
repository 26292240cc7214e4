# shellcheck shell=bash
# The soak run "installs", sourced by e2e-soak.sh (which tells the runs and what
# they share): starts and closes with the driver present, absent, failing to
# start and registered beforehand.

# The driver stopped the way an operator would (a registration marked for
# deletion goes with it); one that is slow to go is for the checks after
# this to judge, and noted in the log.
stop_quietly() { stop_driver || echo "the driver still answers 5 s after sc stop" >>"$log"; }
gone_within() {
  for _ in $(seq 30); do
    registered || return 0
    sleep 0.2
  done
  return 1
}
# A registration the program marked for deletion goes when the manager lets
# go of its record; Wine's manager is now and then seconds late. Up to a
# minute is taken, a removal later than gone_within's 6 s noted in the log
# and the slowest kept for the figures; beyond that the run quotes what the
# program's log says it did at its close, and counts the service hosts still
# running.
slowest_removal=0
removed_within_a_minute() {
  local since waited
  since=$(now_ms)
  while registered; do
    if [ $(($(now_ms) - since)) -ge 60000 ]; then
      local closing
      closing="$(tr -d '\r' <"$installs_log" 2>/dev/null | grep -o 'close: [^,]*' | paste -sd ';' | sed 's/;/; /g')"
      fail "$1: the run's registration is still there a minute on; the program's log: ${closing:-no close lines};" \
        "$(pgrep -c -f 'winedevice\.exe') service hosts run"
    fi
    sleep 0.2
  done
  waited=$((($(now_ms) - since) / 1000))
  [ "$waited" -ge 6 ] || return 0
  echo "$1: the registration went $waited s after the run ended" >>"$log"
  [ "$waited" -gt "$slowest_removal" ] && slowest_removal=$waited
  return 0
}
# The program from DIR with its diagnostic log, the last start's only.
start_logged() {
  rm -f "$installs_log"
  start "$1" 120 /log "$installs_log_w"
}

# The start-up message box, OK pressed, the program's exit code 0.
expect_error_box() {
  local box
  box="$(wait_box ERROR)" || fail "$1: no ERROR box (or the program ended first)"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "$1: could not press OK"
  expect_exit_zero >/dev/null
}

scenario_installs() {
  # With no window manager Wine spends some 2 s on each top-level window it
  # takes down (the window, then the box), waiting for a state change that
  # only a manager sends; an operator's desktop has one.
  evilwm --fn fixed >>"$log" 2>&1 &
  wm=$!
  sleep 0.5
  kill -0 "$wm" 2>/dev/null || fail "the window manager did not start"
  local absent="$work/installs-absent" failing="$work/installs-failing"
  rm -rf "$absent" "$failing" && mkdir -p "$absent" "$failing"
  cp "$stage/lpttest.exe" "$absent/" && cp "$stage/lpttest.exe" "$failing/"
  # A file under the driver's name that no service host can load.
  printf 'not a driver\n' >"$failing/LPTWDMIO.SYS"
  present_ports 2
  lptsim unload lptsim >/dev/null 2>&1 || true
  stop_quietly
  sc_tool delete lptwdmio >>"$log" || true
  gone_within || fail "a registration of lptwdmio is left from before"
  local driver
  driver="$(winepath -w "$stage/LPTWDMIO.SYS" 2>/dev/null)"
  # The runs that register the driver keep a diagnostic log, as a test
  # bench would: it tells what the program did should a registration stay.
  installs_log="$work/installs-log.txt"
  installs_log_w="$(winepath -w "$installs_log" 2>>"$log" | tr -d '\r')"
  local runs=0 target="${INSTALL_RUNS:-200}" count=(0 0 0 0)
  begin_run
  while [ "$runs" -lt "$target" ] && running; do
    local mode=$((runs % 4))
    case $mode in
    0) # Driver present: the run registers it, and deletes the registration
      # while the driver runs, so it goes when the driver stops.
      start_logged "$stage"
      await_window present
      close_window "$window"
      expect_exit_zero >/dev/null
      stop_quietly
      removed_within_a_minute present
      ;;
    1) # Driver absent: the ERROR box, no registration left.
      start "$absent" 120
      expect_error_box absent
      ! registered || fail "absent: a registration is left"
      ;;
    2) # Driver failing to start: the ERROR box, the registration deleted.
      start_logged "$failing"
      expect_error_box failing
      removed_within_a_minute failing
      ;;
    3) # A registration made beforehand is the operator's: left in place.
      sc_tool create lptwdmio type= kernel start= demand binPath= "$driver" >>"$log" ||
        fail "beforehand: sc create"
      start "$stage" 120
      await_window beforehand
      close_window "$window"
      expect_exit_zero >/dev/null
      registered || fail "beforehand: the registration made before the run is gone"
      stop_quietly
      sc_tool delete lptwdmio >>"$log" || true
      gone_within || fail "beforehand: the registration could not be removed afterwards"
      ;;
    esac
    count[mode]=$((count[mode] + 1))
    runs=$((runs + 1))
  done
  echo "figures: $runs starts and closes, exit code 0 each (driver present ${count[0]}, absent ${count[1]}," \
    "failing ${count[2]}, registered beforehand ${count[3]}); every registration a run made went, the one made" \
    "beforehand stayed$([ "$slowest_removal" -gt 0 ] && echo "; the slowest went $slowest_removal s after its run ended")"
}
