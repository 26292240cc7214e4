#!/usr/bin/env bash
# End-to-end checks of lptctl.exe under Wine beside the simulator: what a
# script sees and what reaches the port.
#
#   e2e-lptctl.sh SCENARIO STAGE_DIR CTRLC_EXE WORK_DIR
#   e2e-lptctl.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   set           32  set, toggle and write as lptsim peek sees them; get
#                     and get --json show them; a pin of a port given by
#                     --port
#   watch         32  a status input poked by lptsim poke is one line of
#                     watch, and --until that level ends it with exit 0; a
#                     level that never comes ends it with exit 3 at its time
#                     limit
#   wave          32  a wave's toggles on the wire: only pin 2, alternating,
#                     each half-period its HALF_MS plus at most the
#                     workers' slack
#   ctrlc         32  Ctrl+C through the console (ctrlc.exe) stops a wave at
#                     once: exit 0, the toggles it tells are those on the
#                     wire, and no toggle after it has ended
#   registration  32  a run that had to register the driver deletes the
#                     registration at exit (its log says so; after sc stop
#                     it is gone), and one registered before is left
#   nodriver      32  no driver beside lptctl.exe: exit 1, the system's
#                     error 2 with its text on standard error, no
#                     registration left
#   usage         32  a word lptctl cannot take: exit 2, the word shown
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"
scenario="$1" stage="$2" ctrlc="$3" work="$4"
# e2e-lib.sh wants a spy; lptctl's scenarios have no window to spy on.
spy=/dev/null
e2e_begin

# ctl [DIR] ARGS...: lptctl.exe from the run folder (or DIR, when its first
# argument is one); sets code, and out and err to what it printed.
ctl() {
  local dir="$stage"
  [ -d "${1:-}" ] && { dir="$1"; shift; }
  code=0
  (cd "$dir" && exec timeout 120 wine ./lptctl.exe "$@") </dev/null >"$work/out" 2>"$work/err" || code=$?
  out="$(tr -d '\r' <"$work/out")"
  err="$(tr -d '\r' <"$work/err")"
  echo "lptctl $*: exit $code" >>"$log"
  cat "$work/out" "$work/err" >>"$log"
}

expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, expected $1; stderr: $err"
}

scenario_set() {
  present_ports 2
  poke 0x378 0x00
  poke 0x37A 0x00
  ctl set 2 high
  expect_code 0
  [ "$(peek 0x378)" = 1 ] || fail "set 2 high: data $(peek 0x378)"
  ctl toggle 9
  expect_code 0
  [ "$(peek 0x378)" = 129 ] || fail "toggle 9: data $(peek 0x378)"
  # Pin 1 is inverted: high is its bit clear; pin 16 is not.
  poke 0x37A 0x01
  ctl set 1 high
  ctl set 16 high
  [ "$(peek 0x37A)" = 4 ] || fail "set 1 high, set 16 high: control $(peek 0x37A)"
  ctl write control 0xE0
  expect_code 0
  [ "$(peek 0x37A)" = 224 ] || fail "write control 0xE0: control $(peek 0x37A)"
  note "set, toggle and write reached \$378"
  ctl get pins
  expect_code 0
  grep -qx 'pin 2 out high' <<<"$out" || fail "get pins: no 'pin 2 out high' in: $out"
  grep -qx 'pin 9 out high' <<<"$out" || fail "get pins: no 'pin 9 out high'"
  # Control $E0: pin 1's bit clear (high, inverted), pin 16's clear (low).
  grep -qx 'pin 1 out high' <<<"$out" || fail "get pins: pin 1 (control \$E0) is not high"
  grep -qx 'pin 16 out low' <<<"$out" || fail "get pins: pin 16 (control \$E0) is not low"
  ctl get data --json
  [ "$out" = '{"port":"$378","register":"data","value":129}' ] || fail "get data --json: $out"
  # With $3BC present too, the first port is $3BC: --port names $378.
  present_ports 3
  poke 0x3BC 0x00
  ctl --port '$378' get data
  [ "$out" = 'data $81' ] || fail "--port \$378 get data: $out"
  ctl set 5 high
  expect_code 0
  [ "$(peek 0x3BC)" = 8 ] || fail "set 5 high did not go to the first port, \$3BC: $(peek 0x3BC)"
  [ "$(peek 0x378)" = 129 ] || fail "set 5 high changed \$378"
  ctl ports
  [ "$out" = $'$3BC\n$378' ] || fail "ports: $out"
  note "get, --json, --port and ports as the simulator holds them"
  present_ports 2
}

scenario_watch() {
  present_ports 2
  poke 0x379 0x78
  local watch_out="$work/watch.out"
  (cd "$stage" && exec timeout 60 wine ./lptctl.exe watch --every 5 --for 30 --until 10=low) \
    </dev/null >"$watch_out" 2>>"$log" &
  local pid=$! started=""
  for _ in $(seq 300); do
    grep -q 'pin 15 high start' "$watch_out" 2>/dev/null && { started=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] || fail "watch printed no start: $(cat "$watch_out")"
  # Ack (pin 10, bit 6) low, Busy's bit set: pin 11 low too.
  poke 0x379 0xB8
  code=0
  wait "$pid" || code=$?
  tr -d '\r' <"$watch_out" >>"$log"
  expect_code 0
  local changes
  changes="$(tr -d '\r' <"$watch_out" | grep -v ' start$' || true)"
  grep -Eq '^[0-9]+\.[0-9]{3} pin 10 low$' <<<"$changes" || fail "no line for pin 10 low: $changes"
  grep -Eq '^[0-9]+\.[0-9]{3} pin 11 low$' <<<"$changes" || fail "no line for pin 11 low: $changes"
  [ "$(wc -l <<<"$changes")" = 2 ] || fail "other changes: $changes"
  note "the poke was seen: $(tr '\n' ';' <<<"$changes")"
  local t0 t1
  t0=$(now_ms)
  ctl watch --for 2 --until 11=high --json
  t1=$(now_ms)
  expect_code 3
  grep -q 'pin 11 not high within 2 s' <<<"$err" || fail "time limit not told: $err"
  grep -qx '{"time":0.000,"port":"$378","pin":11,"level":"low","start":true}' <<<"$out" ||
    grep -Eq '^\{"time":0\.0[0-9]{2},"port":"\$378","pin":11,"level":"low","start":true\}$' <<<"$out" ||
    fail "no JSON start line for pin 11: $out"
  note "--until 11=high --for 2: exit 3 after $((t1 - t0)) ms"
  poke 0x379 0x78
}


# The toggles of pin 2 in the simulator's log: time_us value, one a line.
pin2_writes() {
  lptsim log >"$work/$1.sim" || fail "lptsim log"
  awk -f "$here/simlog.awk" -f "$here/workers/pinwrites.awk" "$work/$1.sim" >"$work/$1.pins"
  awk '$2 == 2 { print $1, $3 }' "$work/$1.pins"
}

scenario_wave() {
  present_ports 2
  poke 0x378 0x00
  lptsim clear >/dev/null
  ctl wave 2 50 --count 20
  expect_code 0
  [ "$out" = "wave: pin 2, 20 toggles" ] || fail "wave told: $out"
  local result
  result="$(pin2_writes wave | steps_check -v delay=50 '
    { t[n] = $1; v[n] = odd($2); n++ }
    END {
      if (failed) exit 1
      if (n != 20) fail(n " toggles of pin 2 on the wire, 20 told")
      halves(t, v, n, delay)
      printf "19 half-periods of %d ms: mean %.2f, least %.2f, worst %.2f ms\n", delay, sum / 19, least, worst
    }')" || fail "$(sed -n 's/^FAIL //p' <<<"$result")"
  ! awk '$2 != 2 && $2 != "?"' "$work/wave.pins" | grep -q . || fail "a pin other than 2 changed"
  note "$result"
}

scenario_ctrlc() {
  present_ports 2
  poke 0x378 0x00
  lptsim clear >/dev/null
  code=0
  (cd "$stage" && exec timeout 120 wine "$ctrlc" c 3000 lptctl.exe wave 2 20 --count 1000000) \
    </dev/null >"$work/out" 2>"$work/err" || code=$?
  out="$(tr -d '\r' <"$work/out")"
  err="$(tr -d '\r' <"$work/err")"
  echo "ctrlc wave: exit $code: $out $err" >>"$log"
  expect_code 0
  local told
  told="$(sed -n 's/^wave: pin 2, \([0-9]*\) toggles, stopped by Ctrl+C$/\1/p' <<<"$out")"
  [ -n "$told" ] || fail "the wave did not tell a stop by Ctrl+C: $out $err"
  [ "$told" -ge 5 ] || fail "only $told toggles before Ctrl+C"
  local seen
  seen="$(pin2_writes ctrlc | wc -l)"
  [ "$seen" = "$told" ] || fail "$told toggles told, $seen on the wire"
  sleep 0.5
  [ "$(pin2_writes ctrlc-later | wc -l)" = "$seen" ] || fail "pin 2 toggled after the wave ended"
  note "Ctrl+C after 3 s: exit 0, $told toggles told and on the wire, none after"
}

scenario_registration() {
  unload_driver
  present_ports 2
  ! registered || fail "a registration before the run"
  rm -f "$work/registration.log"
  ctl --log "$work/registration.log" get data
  expect_code 0
  tr -d '\r' <"$work/registration.log" >>"$log"
  grep -q 'start: CreateServiceA' "$work/registration.log" || fail "the run did not register the driver"
  grep -q 'close: DeleteService: result 1' "$work/registration.log" || fail "the run did not delete its registration"
  grep -q 'close: exit code 0' "$work/registration.log" || fail "the log has no end"
  stop_driver || fail "the driver is still loaded after sc stop"
  ! registered || fail "the registration is still there after sc stop"
  note "registered, started, deleted at exit; gone after sc stop"
  # A registration made before the run is the operator's: it stays.
  sc_tool create lptwdmio type= kernel start= demand binPath= "$(winepath -w "$stage/LPTWDMIO.SYS")" \
    >>"$log" || fail "sc create"
  ctl get data
  expect_code 0
  stop_driver || fail "the driver is still loaded after sc stop"
  registered || fail "the registration made before the run was deleted"
  sc_tool delete lptwdmio >>"$log"
  note "a registration made before the run is left"
}

scenario_nodriver() {
  local run="$work/nodriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lptctl.exe" "$run/"
  unload_driver
  ctl "$run" set 2 high
  expect_code 1
  grep -Eq '^lptctl: .* cannot be opened: error 2: .+' <<<"$err" || fail "no error 2 with its text: $err"
  [ -z "$out" ] || fail "standard output: $out"
  ! registered || fail "the service lptwdmio is still registered"
  note "exit 1: $err"
}

scenario_usage() {
  ctl set 10 high
  expect_code 2
  grep -q '"10"' <<<"$err" || fail "the word not shown: $err"
  note "exit 2: $(head -n 1 <<<"$err")"
  ctl --help
  expect_code 0
  grep -q 'same writes' <<<"$out" || fail "--help does not tell the probe's writes"
}

e2e_run
