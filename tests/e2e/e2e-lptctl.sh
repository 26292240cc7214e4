#!/usr/bin/env bash
# End-to-end checks of lptctl.exe under Wine beside the simulator: what a
# script sees and what reaches the port.
#
#   e2e-lptctl.sh SCENARIO STAGE_DIR CTRLC_EXE WORK_DIR
#
#   set           set, toggle and write as lptsim peek sees them; get and
#                 get --json show them; a pin of a port given by --port
#   watch         a status input poked by lptsim poke is one line of watch,
#                 and --until that level ends it with exit 0; a level that
#                 never comes ends it with exit 3 at its time limit
#   wave          a wave's toggles on the wire: only pin 2, alternating,
#                 each half-period its HALF_MS plus at most the workers'
#                 slack
#   ctrlc         Ctrl+C through the console (ctrlc.exe) stops a wave at
#                 once: exit 0, the toggles it tells are those on the wire,
#                 and no toggle after it has ended
#   registration  a run that had to register the driver deletes the
#                 registration at exit (its log says so; after sc stop it
#                 is gone), and one registered before is left
#   nodriver      no driver beside lptctl.exe: exit 1, the system's error 2
#                 with its text on standard error, no registration left
#   usage         a word lptctl cannot take: exit 2, the word shown
set -uo pipefail
scenario="$1" stage="$2" ctrlc="$3" work="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# e2e-lib.sh wants a spy; lptctl's scenarios have no window to spy on.
spy=/dev/null
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

# Bounds of a wave's half-period on the wire, as for the window's cycles
# (tests/e2e/workers, which tells why): every one at least the delay (less
# 1 ms for the clocks); the shortest within STEP_SLACK_MS of it, so a wave
# of the wrong delay fails; each one within HANG_MS, which a wave that hangs
# outlasts. A single late one is a busy machine's scheduling, not a fault.
STEP_SLACK_MS=45
HANG_MS=2000

# ctl [DIR] ARGS...: lptctl.exe from the run folder (or DIR, when its first
# argument is one); sets code, and out and err to what it printed.
ctl() {
  local dir="$stage"
  [ -d "${1:-}" ] && { dir="$1"; shift; }
  (cd "$dir" && exec timeout 120 wine ./lptctl.exe "$@") </dev/null >"$work/out" 2>"$work/err"
  code=$?
  out="$(tr -d '\r' <"$work/out")"
  err="$(tr -d '\r' <"$work/err")"
  echo "lptctl $*: exit $code" >>"$log"
  cat "$work/out" "$work/err" >>"$log"
}

expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, expected $1; stderr: $err"
}

unload_driver() {
  wine "$stage/lptsim.exe" unload lptwdmio </dev/null >>"$log" 2>&1 || true
  sc_tool delete lptwdmio >>"$log" || true
}

registered() { sc_tool query lptwdmio >>"$log"; }

# Stops the driver this run left loaded and waits until it is gone.
stop_driver() {
  sc_tool stop lptwdmio >>"$log" || true
  for _ in $(seq 50); do
    lptsim state >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the driver is still loaded after sc stop"
}

set_() {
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

watch() {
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
  wait "$pid"
  code=$?
  tr -d '\r' <"$watch_out" >>"$log"
  expect_code 0
  local changes
  changes="$(tr -d '\r' <"$watch_out" | grep -v ' start$')"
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

wave() {
  present_ports 2
  poke 0x378 0x00
  lptsim clear >/dev/null
  ctl wave 2 50 --count 20
  expect_code 0
  [ "$out" = "wave: pin 2, 20 toggles" ] || fail "wave told: $out"
  local result
  result="$(pin2_writes wave | awk -v delay=50 -v slack=$STEP_SLACK_MS -v hang=$HANG_MS '
    BEGIN { n = 0 }
    function fail(m) { print "FAIL " m; failed = 1; exit 1 }
    # The last hex digit as text: awk may read "0x01" as the number 0.
    { t[n] = $1; v[n] = substr($2, length($2)); n++ }
    END {
      if (failed) exit 1
      if (n != 20) fail(n " toggles of pin 2 on the wire, 20 told")
      sum = 0; worst = 0; least = 1e9
      for (i = 1; i < n; i++) {
        if (v[i] == v[i - 1]) fail("pin 2 written the same twice running, at " t[i] " us")
        h = (t[i] - t[i - 1]) / 1000
        if (h < delay - 1) fail("half-period " h " ms, shorter than the delay")
        if (h > hang) fail("half-period " h " ms: the wave hung")
        sum += h; if (h > worst) worst = h; if (h < least) least = h
      }
      if (least > delay + slack) fail("shortest half-period " least " ms, not within " slack " ms of " delay)
      printf "19 half-periods of %d ms: mean %.2f, least %.2f, worst %.2f ms\n", delay, sum / 19, least, worst
    }')" || fail "$(sed -n 's/^FAIL //p' <<<"$result")"
  awk '$2 != 2 && $2 != "?"' "$work/wave.pins" | grep -q . && fail "a pin other than 2 changed"
  note "$result"
}

ctrlc() {
  present_ports 2
  poke 0x378 0x00
  lptsim clear >/dev/null
  (cd "$stage" && exec timeout 120 wine "$ctrlc" c 3000 lptctl.exe wave 2 20 --count 1000000) \
    </dev/null >"$work/out" 2>"$work/err"
  code=$?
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

registration() {
  unload_driver
  present_ports 2
  registered && fail "a registration before the run"
  rm -f "$work/registration.log"
  ctl --log "$work/registration.log" get data
  expect_code 0
  tr -d '\r' <"$work/registration.log" >>"$log"
  grep -q 'start: CreateServiceA' "$work/registration.log" || fail "the run did not register the driver"
  grep -q 'close: DeleteService: result 1' "$work/registration.log" || fail "the run did not delete its registration"
  grep -q 'close: exit code 0' "$work/registration.log" || fail "the log has no end"
  stop_driver
  registered && fail "the registration is still there after sc stop"
  note "registered, started, deleted at exit; gone after sc stop"
  # A registration made before the run is the operator's: it stays.
  sc_tool create lptwdmio type= kernel start= demand binPath= "$(winepath -w "$stage/LPTWDMIO.SYS")" \
    >>"$log" || fail "sc create"
  ctl get data
  expect_code 0
  stop_driver
  registered || fail "the registration made before the run was deleted"
  sc_tool delete lptwdmio >>"$log"
  note "a registration made before the run is left"
}

nodriver() {
  local run="$work/nodriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lptctl.exe" "$run/"
  unload_driver
  ctl "$run" set 2 high
  expect_code 1
  grep -Eq '^lptctl: .* cannot be opened: error 2: .+' <<<"$err" || fail "no error 2 with its text: $err"
  [ -z "$out" ] || fail "standard output: $out"
  registered && fail "the service lptwdmio is still registered"
  note "exit 1: $err"
}

usage() {
  ctl set 10 high
  expect_code 2
  grep -q '"10"' <<<"$err" || fail "the word not shown: $err"
  note "exit 2: $(head -n 1 <<<"$err")"
  ctl --help
  expect_code 0
  grep -q 'same writes' <<<"$out" || fail "--help does not tell the probe's writes"
}

case "$scenario" in
set) set_ ;;
watch | wave | ctrlc | registration | nodriver | usage) "$scenario" ;;
*) echo "unknown scenario $scenario"; exit 2 ;;
esac
echo "ok: $scenario"
