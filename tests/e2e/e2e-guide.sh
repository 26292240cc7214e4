#!/usr/bin/env bash
# End-to-end checks of what the operator's guides (docs/GUIDE*.md) tell an
# operator about the port and the driver, on the group's Xvfb display beside
# the simulator.
#
#   e2e-guide.sh SCENARIO STAGE_DIR E2ESPY_EXE WORK_DIR
#   e2e-guide.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   probe       32  what a start writes: with only $378 present, the first
#                   48 transfers are the probe twice over ($3BC, $378, $278
#                   in turn: the data register read, $00, $55, $AA written
#                   with read-backs while they match, the old value written
#                   back; control, then status read where the data test
#                   failed), the control register is never written, and no
#                   write follows while the window stands idle
#   afterclose      a pin switched on stays on after the window is closed
#                   (exit code 0); the driver stays loaded, with the
#                   registration this run made deleted; sc stop lptwdmio
#                   unloads it
#   baddriver       a file beside the program that is no driver: the ERROR
#                   box says 2, as for a missing file; exit code 0, no
#                   registration left
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" work="$4"
e2e_begin

# The probe of one port as the log shows it: PORT is the address byte's high
# digit, DATA the data register's value (absent ports read $FF).
probe_of() {
  local p="$1" data="$2"
  if [ "$data" = 0xFF ]; then
    printf '%s\n' "R 0x${p}0 0xFF" "W 0x${p}0 0x00" "R 0x${p}0 0xFF" "W 0x${p}0 0x55" "W 0x${p}0 0xAA" \
      "W 0x${p}0 0xFF" "R 0x${p}2 0xFF" "R 0x${p}1 0xFF"
  else
    printf '%s\n' "R 0x${p}0 $data" "W 0x${p}0 0x00" "R 0x${p}0 0x00" "W 0x${p}0 0x55" "R 0x${p}0 0x55" \
      "W 0x${p}0 0xAA" "R 0x${p}0 0xAA" "W 0x${p}0 $data"
  fi
}

scenario_probe() {
  unload_driver
  present_ports 2
  start "$stage"
  local window
  window="$(wait_window "$program")" || fail "the window did not appear"
  sleep 1
  local expected actual
  expected="$(for _ in 1 2; do probe_of 1 0xFF; probe_of 2 0x00; probe_of 3 0xFF; done)"
  actual="$(transfers)"
  [ "$(head -n 48 <<<"$actual")" = "$expected" ] ||
    fail "start-up transfers differ from two probes: $(diff <(echo "$expected") <(head -n 48 <<<"$actual") | head -n 10)"
  note "48 start-up transfers: the probe of \$3BC, \$378, \$278, twice"
  ! grep -q '^W 0x.2 ' <<<"$actual" || fail "the control register was written"
  local writes
  writes="$(grep -c '^W ' <<<"$actual")"
  [ "$writes" = 24 ] || fail "$writes writes while idle, expected the probes' 24"
  note "24 writes, all to data registers, none after the probes; $(wc -l <<<"$actual") transfers in all"
  close_window "$window"
  expect_exit_zero
}

scenario_afterclose() {
  unload_driver
  present_ports 2
  start "$stage"
  local window rect x y w h
  window="$(wait_window "$program")" || fail "the window did not appear"
  sleep 1
  # The switch cell of pin 2 (Panel10): data bit 0.
  rect="$(spy layout | awk -F'\t' '$2 == "Panel10" { print $3 }')"
  read -r x y w h <<<"$rect"
  [ -n "$h" ] || fail "no rectangle for Panel10"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.5
  [ $(($(peek 0x378) & 1)) = 1 ] || fail "pin 2 did not go high"
  close_window "$window"
  expect_exit_zero
  [ $(($(peek 0x378) & 1)) = 1 ] || fail "pin 2 went low when the program ended"
  note "pin 2 still high after the program ended"
  lptsim state >/dev/null || fail "the driver was unloaded at close"
  note "the driver is still loaded"
  stop_driver || fail "the driver is still loaded after sc stop"
  ! registered || fail "the registration is still there after sc stop"
  note "sc stop lptwdmio unloaded the driver and the registration is gone"
}

scenario_baddriver() {
  local run="$work/baddriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lpttest.exe" "$run/"
  echo "not a driver" >"$run/LPTWDMIO.SYS"
  unload_driver
  start "$run"
  local box
  box="$(wait_box ERROR)" || fail "no ERROR box (or the program ended first)"
  note "box: $(cut -f3 <<<"$box")"
  [ "$(cut -f3 <<<"$box")" = 'Ошибка при создании объекта Lpt,  драйвер ERROR,  код = 2' ] || fail "not code 2"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "could not press OK"
  expect_exit_zero
  ! registered || fail "the service lptwdmio is still registered"
  note "no registration left"
}

e2e_run
