#!/usr/bin/env bash
# End-to-end checks of the diagnostic log: the real lpttest.exe under Wine
# on the group's Xvfb display, started with /log (or -log, --log) as an
# operator would, its log read back after it ended.
#
#   e2e-log.sh SCENARIO STAGE_DIR SPY_EXE WORK_DIR [PLANTED_DLL]
#   e2e-log.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   startup   32  without the switch the run folder gains no file; with
#                 /log FILE a successful start beside the simulator: every
#                 line stamped, each start-up step, the probes, the port
#                 list, each step of the close, exit code 0. A second run
#                 appends.
#   nodriver      no LPTWDMIO.SYS beside the program: the failing calls with
#                 their last errors (the start's, the reopen's 2), the code
#                 the ERROR box shows, the close
#   refused       a file beside the program under the driver's name that is
#                 no driver: registered, its start refused with the error
#                 the manager gives, the reopen's 2, the code the box shows
#   stored    32  the simulator registered beforehand as Windows' service
#                 manager stores a driver's path, \??\Z:\...\LPTWDMIO.SYS
#                 (sc create): the program takes the registration, logs it
#                 as the one beside the program, and the driver answers;
#                 lptsim unload reads the same form back to its file
#   failures      40 device calls failed by the simulator with error 31: one
#                 line per kind of failed transfer and one count of its
#                 repeats, not forty lines
#   workers       the close with all twelve cycles and both sweeps running:
#                 each worker's start and end, the waits cut short, the
#                 joins before the device is closed
#   badline       words the program does not take: no box, the window at
#                 once, the words named in the log; a log path that cannot
#                 be opened: a box in the window's language names it, OK,
#                 and the program starts as usual
#   device        /log NUL, a name that opens a device and no file: refused
#                 like a log that cannot be opened, and the program starts
#   lost          lines the log could not write (its file held at its size
#                 by a file size limit on the running program), then writes
#                 that work again: the count of lines lost comes first
#   planted   32  PLANTED_DLL copied beside the program as winmm.dll and
#                 comctl32.dll, Wine told to prefer a DLL from the
#                 program's folder as Windows does for these two: neither
#                 copy is loaded, the selector has its hint (comctl32), a
#                 cycle runs (the timer period from winmm) and the log is as
#                 usual
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" work="$4" planted="${5:-}"
e2e_begin

logfile="$work/$scenario.lpttest.log"
winlog=""


# The log without its stamps, one event a line; every line must carry one.
events() {
  [ -f "$logfile" ] || fail "no log file $logfile"
  local bad
  bad="$(tr -d '\r' <"$logfile" | grep -Ev '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[[0-9]+\] .' || true)"
  [ -z "$bad" ] || fail "lines without a time stamp and thread: $bad"
  tr -d '\r' <"$logfile" | sed -E 's/^[^]]*\] //'
}

# expect_in_order LINE...: the events hold these lines (as prefixes), in
# this order, other lines between.
expect_in_order() {
  local events want line n=0
  events="$(events)"
  for want in "$@"; do
    line="$(tail -n +$((n + 1)) <<<"$events" | grep -n -F -m1 -- "$want" | cut -d: -f1 || true)"
    [ -n "$line" ] || fail "no line '$want' (in order) in the log:"$'\n'"$events"
    n=$((n + line))
  done
}

scenario_startup() {
  present_ports 2
  local before after
  before="$(ls -A "$stage")"
  start "$stage" 180
  window="$(wait_window "$program")" || fail "the window did not appear"
  close_window "$window"
  expect_exit_zero
  after="$(ls -A "$stage")"
  [ "$before" = "$after" ] || fail "a run without /log left files: $(diff <(echo "$before") <(echo "$after"))"
  note "without /log: no new file in the run folder"

  rm -f "$logfile"
  winlog="$(windows_path "$logfile")"
  start "$stage" 180 /log "$winlog"
  window="$(wait_window "$program")" || fail "the window did not appear"
  sleep 0.5
  close_window "$window"
  expect_exit_zero
  expect_in_order "start: lpttest $(exe_arch "$stage/lpttest.exe"), process " \
    "start: timer throttling: " \
    "start: version query: result 1, platform 2 (NT), last error " \
    'start: open \\.\LptAccessAgent: handle ' \
    "start: connection open on the device" \
    'probe $3BC: absent' 'probe $378: present, the data latch holds $00, $55 and $AA' 'probe $278: absent' \
    'start: port list: $378' \
    "close: the message loop has ended" \
    "close: the window is closing" "close: interrupting the waits, joining 0 worker thread(s)" \
    "close: every worker joined" "close: CloseHandle device: result 1, last error " \
    "close: connection released" "close: exit code 0"
  events | head -n 1 | grep -qF ", log $winlog" || fail "the first line does not name the log file"
  ! events | grep -q 'transfer failed' || fail "transfers failed in a plain start: $(events | grep 'transfer failed')"
  note "a plain start and close: $(events | wc -l) lines"
  note "$(events | grep -o 'start: timer throttling: .*' | head -n 1)"

  # -log and --log alike; the file is appended to.
  local lines
  lines="$(events | wc -l)"
  start "$stage" 180 --log "$winlog"
  window="$(wait_window "$program")" || fail "the window did not appear with --log"
  close_window "$window"
  expect_exit_zero
  [ "$(events | grep -c '^start: lpttest ')" = 2 ] || fail "the second run did not append"
  [ "$(events | wc -l)" -gt "$lines" ] || fail "the second run wrote nothing"
  note "a second run with --log appends"
}

scenario_nodriver() {
  local run="$work/log-nodriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lpttest.exe" "$run/"
  unload_driver
  rm -f "$logfile"
  start "$run" 180 -log "$(windows_path "$logfile")"
  local box
  box="$(wait_box ERROR)" || fail "no ERROR box"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "could not press OK"
  expect_exit_zero
  expect_in_order 'start: open \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 2' \
    "start: LoadLibraryA ADVAPI32.DLL: module " "start: service entry points: all six found" \
    "start: OpenSCManagerA: handle " \
    "start: who else may change the driver (besides SYSTEM, Administrators, TrustedInstaller): file $(windows_path "$run")\\LPTWDMIO.SYS: " \
    "start: CreateServiceA lptwdmio " \
    "start: StartServiceA: result 0, last error " \
    'start: reopen \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 2' \
    "start: connection not open, last error 2" \
    "start: the start-up message shows code 2; the program ends" \
    "start: port list: empty" \
    "close: the window is closing" "close: DeleteService: result 1" "close: FreeLibrary ADVAPI32.DLL: result 1" \
    "close: connection released" "close: exit code 0"
  # Windows reports a missing driver file at the start as 2; Wine as 1114.
  note "missing driver: $(events | grep -F 'StartServiceA')"
  # A folder of the build tree: Wine lets its own user write it.
  note "who may change the driver: $(events | grep -F 'start: who else')"
}

scenario_refused() {
  local run="$work/log-refused-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lpttest.exe" "$run/"
  # A user-mode program is no kernel driver.
  cp "$stage/lptsim.exe" "$run/LPTWDMIO.SYS"
  unload_driver
  rm -f "$logfile"
  start "$run" 180 /log "$(windows_path "$logfile")"
  local box
  box="$(wait_box ERROR)" || fail "no ERROR box"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "could not press OK"
  expect_exit_zero
  expect_in_order "start: CreateServiceA lptwdmio " "start: StartServiceA: result 0, last error " \
    'start: reopen \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 2' \
    "start: the start-up message shows code 2; the program ends" "close: DeleteService: result 1"
  local started
  started="$(events | grep -F 'StartServiceA')"
  ! grep -q 'last error 0$' <<<"$started" || fail "a refused start with last error 0: $started"
  note "refused driver: $started"
}

scenario_stored() {
  present_ports 2
  unload_driver
  local image
  image='\??\'"$(windows_path "$stage")\\LPTWDMIO.SYS"
  # Wine's sc has no qc, and its create makes a demand start by default.
  sc_tool create lptwdmio type= kernel binpath= "$image" >>"$log" || fail "sc create with $image failed"
  wine reg query 'HKLM\System\CurrentControlSet\Services\lptwdmio' /v ImagePath </dev/null 2>>"$log" |
    tr -d '\r' | grep -F -- "$image" >>"$log" || fail "the registration does not name $image"
  rm -f "$logfile"
  start "$stage" 180 /log "$(windows_path "$logfile")"
  window="$(wait_window "$program")" || fail "the window did not appear"
  close_window "$window"
  expect_exit_zero
  expect_in_order "start: CreateServiceA lptwdmio " "start: OpenServiceA lptwdmio: handle " \
    "start: registration found: type 1 (kernel driver), file $image (the one beside the program)" \
    "start: connection open on the device" 'start: port list: $378' \
    "close: service lptwdmio kept: registered before this run"
  note "registered as $image: $(events | grep -F 'start: registration found')"
  wine "$stage/lptsim.exe" unload lptwdmio </dev/null >>"$log" 2>&1 || fail "lptsim unload refused the registration of $image"
  ! registered || fail "lptsim unload left the registration of $image"
  note "lptsim unload took the driver registered as $image"
}

scenario_failures() {
  present_ports 2
  rm -f "$logfile"
  start "$stage" 180 /log "$(windows_path "$logfile")"
  window="$(wait_window "$program")" || fail "the window did not appear"
  sleep 0.5
  # The refresh makes 36 reads a tick: 40 failures are over in about a tick
  # and a half, and the reads after them succeed.
  lptsim fail 40 31 >>"$log" || fail "lptsim fail"
  sleep 1
  close_window "$window"
  expect_exit_zero
  local failed kinds repeats
  failed="$(events | grep '^transfer failed: ' || true)"
  note "failed transfers:"$'\n'"$failed"
  kinds="$(grep -c -v 'more time' <<<"$failed" || true)"
  repeats="$(awk -F': ' '/more time/ { n += $NF + 0 } END { print n + 0 }' <<<"$failed")"
  [ "$kinds" -ge 1 ] && [ "$kinds" -le 2 ] || fail "$kinds first lines, one per register read (data, control) expected"
  grep -q '^transfer failed: IOCTL_LPT_READ \$378 data, error 31$' <<<"$failed" ||
    fail "no line for the failed reads of \$378's data register"
  [ "$((kinds + repeats))" = 40 ] || fail "$kinds first lines and $repeats repeats, 40 failed calls"
}

# The panels' centres on the screen, in CX and CY, for click.
panel_centres() {
  declare -gA CX CY
  local name rect x y w h
  while IFS=$'\t' read -r _ name rect _; do
    read -r x y w h <<<"$rect"
    CX[$name]=$((x + w / 2)) CY[$name]=$((y + h / 2))
  done < <(spy layout)
}

scenario_workers() {
  present_ports 2
  rm -f "$logfile"
  start "$stage" 180 /log "$(windows_path "$logfile")"
  window="$(wait_window "$program")" || fail "the window did not appear"
  panel_centres
  sleep 0.5
  local cells=(Panel111) pin
  # "2000", the twelve cycle cells, both sweeps.
  read_rows
  for pin in "${PINS[@]}"; do cells+=("${CYCLE[$pin]}"); done
  click "${cells[@]}" "${SWEEP_START[left-to-right]}" "${SWEEP_START[right-to-left]}"
  sleep 1
  close_window "$window"
  expect_exit_zero
  local begun ended
  begun="$(events | grep -c '^worker .*: begins$' || true)"
  ended="$(events | grep -c '^worker .*: ends, the window closes$' || true)"
  [ "$begun" = 14 ] || fail "$begun workers began, 14 expected"
  [ "$ended" = 14 ] || fail "$ended workers ended at the close, 14 expected"
  expect_in_order "worker cycle of pin 1: begins" "close: the window is closing" \
    "close: interrupting the waits, joining 14 worker thread(s)" "close: every worker joined" \
    "close: CloseHandle device: result 1, last error " "close: connection released" "close: exit code 0"
  # Every end comes between the interrupt and the joins' end.
  local order
  order="$(events | awk '/^close: interrupting the waits/ { a = NR } /ends, the window closes$/ { if (!a || b) bad = 1 }
    /^close: every worker joined/ { b = NR } END { print bad ? "bad" : "ok" }')"
  [ "$order" = ok ] || fail "a worker ended outside the close's joins"
  note "close with 14 workers: $(events | grep -F 'joining')"
}

scenario_badline() {
  present_ports 2
  rm -f "$logfile"
  winlog="$(windows_path "$logfile")"
  start "$stage" 180 /verbose /log "$winlog" -psn_0_42
  window="$(wait_window "$program")" || fail "the window did not appear"
  [ -z "$(spy boxes)" ] || fail "a box for words the program does not take: $(spy boxes)"
  close_window "$window"
  expect_exit_zero
  expect_in_order "start: lpttest " 'start: command line: ignored "/verbose"' \
    'start: command line: ignored "-psn_0_42"' "close: exit code 0"
  note "no box; the words not taken are named in the log"

  start "$stage" 180 /log 'Q:\no\such\folder\x.log'
  log_refused 'Не удалось открыть диагностический журнал Q:\no\such\folder\x.log: нет такой папки (код 3).' \
    'Программа работает без журнала.'
}

# The box for a log the program refused holds each TEXT; after OK the
# window comes all the same and closes with exit code 0.
log_refused() {
  local box text want
  box="$(wait_box lpttest)" || fail "no box for the refused log"
  text="$(cut -f3 <<<"$box")"
  note "box: $text"
  for want in "$@"; do
    grep -qF "$want" <<<"$text" || fail "box text: $text"
  done
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "could not press OK"
  window="$(wait_window "$program")" || fail "the window did not appear after the box"
  close_window "$window"
  expect_exit_zero
}

scenario_device() {
  present_ports 2
  start "$stage" 180 /log NUL
  log_refused 'Не удалось открыть диагностический журнал NUL: это не файл на диске, а устройство или канал (код 222).'
}


scenario_lost() {
  present_ports 2
  rm -f "$logfile"
  # A write beyond the limit fails (EFBIG) instead of ending the program.
  trap '' XFSZ
  start "$stage" 180 /log "$(windows_path "$logfile")"
  window="$(wait_window "$program")" || fail "the window did not appear"
  sleep 0.5
  # The Windows program is the process timeout started.
  local pid size before
  pid="$(pgrep -P "$program" | head -n 1 || true)"
  [ -n "$pid" ] || fail "no process under $program"
  size="$(stat -c %s "$logfile")"
  before="$(events | wc -l)"
  # The soft limit only, which the test may raise again.
  prlimit --pid "$pid" --fsize="$size:" || fail "could not limit the file size of $pid"
  # Workers to write about while nothing can be written.
  panel_centres
  read_rows
  click Panel111 "${CYCLE[1]}" "${CYCLE[2]}"
  sleep 1
  [ "$(stat -c %s "$logfile")" = "$size" ] || fail "the log grew beyond the limit"
  prlimit --pid "$pid" --fsize=unlimited: || fail "could not lift the limit"
  close_window "$window"
  expect_exit_zero
  trap - XFSZ
  ! events | grep -q '^worker .*: begins$' || fail "a line written while the file could not grow"
  local count
  count="$(events | grep '^log: [0-9]* line(s) lost: could not write (error [0-9]*)$' || true)"
  if [ -z "$count" ] || [ "$(wc -l <<<"$count")" != 1 ]; then
    fail "not one count of lines lost: '$count'"
  fi
  # The two workers' starts at least, and the count is the first line
  # written again, ahead of the close.
  [ "$(sed -E 's/^log: ([0-9]+) .*/\1/' <<<"$count")" -ge 2 ] || fail "too few lines counted: $count"
  events | sed -n "$((before + 1))p" | grep -q '^log: ' || fail "the count is not the first line after the gap"
  expect_in_order 'start: port list: $378' "log: " "close: the message loop has ended" "close: exit code 0"
  note "$count"
}

scenario_planted() {
  [ -f "$planted" ] || fail "no DLL to plant: '$planted'"
  local run="$work/log-planted-run" dll
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lpttest.exe" "$stage/LPTWDMIO.SYS" "$run/"
  for dll in winmm.dll comctl32.dll; do
    cp "$planted" "$run/$dll"
  done
  present_ports 2
  rm -f "$logfile"
  # n,b: a native DLL by that name in the search order before Wine's own,
  # the program's folder first, as Windows looks for a DLL that is no
  # known DLL.
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winmm,comctl32=n,b" \
    start "$run" 180 /log "$(windows_path "$logfile")"
  window="$(wait_window "$program")" || fail "the window did not appear"
  panel_centres
  # comctl32 from the system directory: the selector has its hint.
  local hints
  hints="$(spy hints)"
  grep -q $'\ttooltips_class32\t' <<<"$hints" || fail "no hint window: '$hints'"
  sleep 0.5
  # "2000" and one cycle: a worker asks for the timer period from winmm.
  read_rows
  click Panel111 "${CYCLE[1]}"
  sleep 1
  close_window "$window"
  expect_exit_zero
  expect_in_order "start: lpttest $(exe_arch "$run/lpttest.exe"), process " \
    "start: connection open on the device" 'start: port list: $378' "worker cycle of pin " \
    "close: interrupting the waits, joining 1 worker thread(s)" "close: every worker joined" \
    "close: connection released" "close: exit code 0"
  local loaded
  loaded="$(find "$run" -maxdepth 1 -name '*.loaded' -printf '%f ')"
  [ -z "$loaded" ] || fail "the planted DLL ran in the program: $loaded"
  note "winmm.dll and comctl32.dll beside the program: neither loaded"
}

e2e_run
