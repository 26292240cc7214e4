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
#                     registration right after its start request (its log
#                     says so; after sc stop it is gone), and one registered
#                     before is left
#   killed        32  a waving lptctl ended by taskkill /F, which no code of
#                     its own outlives: once the driver is stopped, no
#                     registration is left
#   onewrite      32  all three ports present: --port 0x378 set 9 high is
#                     one write on the wire in all, to $378's data with only
#                     bit 7 changed; without --port one probe at most
#   absent        32  a port named with --port that is absent: exit 1 naming
#                     it, and no write beyond its own data register's probe;
#                     ports while every transfer fails: exit 1, not an empty
#                     list
#   run           32  a run file (a byte-order mark, CR LF, a comment, a
#                     blank line): its lines over one connection, each
#                     followed by its status line, the writes in order on
#                     the wire and the pulse as long as asked; a bad word on
#                     a late line: exit 2, naming it, nothing written; a run
#                     from standard input answers line 0 before any line
#                     comes, and each line as it comes
#   codepage          under a Russian locale (Windows' code pages 1251 and
#                     866) the system's text for error 2 reads right on a
#                     console (a pseudo-terminal) and in a file (UTF-8)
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

scenario_set() {
  present_ports 2
  simulator_loaded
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
  simulator_loaded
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
  simulator_loaded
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
  simulator_loaded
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
  grep -q 'start: DeleteService: result 1' "$work/registration.log" ||
    fail "the run did not delete its registration right after the start"
  grep -q 'close: exit code 0' "$work/registration.log" || fail "the log has no end"
  # Windows 11's timer throttling: the opt-out's outcome on this system.
  throttling="$(grep -o 'start: timer throttling: .*' "$work/registration.log" | tr -d '\r')" ||
    fail "the log does not tell the timer throttling's opt-out"
  note "$throttling"
  stop_driver || fail "the driver is still loaded after sc stop"
  ! registered || fail "the registration is still there after sc stop"
  note "registered, started, deleted right after the start; gone after sc stop"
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

# Writes of pin 2 in the simulator's log since the last clear.
pin2_count() { pin2_writes "$1" | wc -l; }
waving() { lptsim state >/dev/null 2>&1 && [ "$(pin2_count killed)" -ge 3 ]; }

scenario_killed() {
  unload_driver
  present_ports 2
  ! registered || fail "a registration before the run"
  # The wave loads the simulator afresh, its log empty.
  (cd "$stage" && exec timeout 120 wine ./lptctl.exe wave 2 20 --count 1000000) </dev/null >"$work/out" 2>"$work/err" &
  local pid=$!
  poll 60 waving || fail "the wave never toggled pin 2: $(tr -d '\r' <"$work/err")"
  wine taskkill /F /IM lptctl.exe >>"$log" 2>&1 || fail "taskkill /F /IM lptctl.exe"
  local code=0
  wait "$pid" || code=$?
  note "taskkill /F ended the wave (exit $code) after $(pin2_count killed) toggles"
  # Before the stop a registration deleted and one left look alike.
  stop_driver || fail "the driver is still loaded after sc stop"
  ! registered || fail "the killed run left its registration"
  note "the driver stopped, no registration left"
}

scenario_onewrite() {
  present_ports 7
  simulator_loaded
  poke 0x3BC 0x00
  poke 0x378 0x0F
  poke 0x278 0x00
  lptsim clear >/dev/null
  ctl --port 0x378 set 9 high
  expect_code 0
  local writes
  writes="$(transfers | grep '^W ' || true)"
  [ "$writes" = 'W 0x20 0x8F' ] || fail "--port 0x378 set 9 high wrote: $(tr '\n' ';' <<<"$writes")"
  [ "$(peek 0x378)" = $((0x8F)) ] || fail "\$378 data $(peek 0x378) after set 9 high"
  note "--port 0x378 set 9 high: one write in all, \$378 data \$0F to \$8F"
  lptsim clear >/dev/null
  ctl set 9 high
  expect_code 0
  local probed
  probed="$(transfers | grep -c '^W 0x.0 0x55$' || true)"
  [ "$probed" -le 3 ] || fail "$probed writes of \$55 without --port: more than one probe"
  [ "$(peek 0x3BC)" = $((0x80)) ] || fail "set 9 high without --port did not reach the first port, \$3BC"
  note "without --port: $probed data registers probed, each once, and the first port set"
  present_ports 2
}

scenario_absent() {
  present_ports 2
  simulator_loaded
  lptsim clear >/dev/null
  ctl --port 0x278 set 2 high
  expect_code 1
  grep -q '\$278' <<<"$err" || fail "the message does not name \$278: $err"
  local stray
  stray="$(transfers | grep '^W ' | grep -v '^W 0x30 ' || true)"
  [ -z "$stray" ] || fail "writes beyond \$278's data: $(tr '\n' ';' <<<"$stray")"
  note "--port 0x278 absent: exit 1: $err"
  lptsim fail 1000 31 >>"$log"
  ctl ports
  lptsim fail 0 >>"$log"
  expect_code 1
  [ -z "$out" ] || fail "ports printed a list while every transfer failed: $out"
  note "ports with every transfer failing: exit 1: $(head -n 1 <<<"$err")"
}

# The status lines of a run's output, one a line.
statuses() { grep '^@' <<<"$out" | tr '\n' ' '; }

# writes_at: "time_us address value" of each write since the last clear.
writes_at() {
  lptsim log | awk -f "$here/simlog.awk" -f <(echo 'Entry && Kind == "W" { print TimeUs, Address, ValueText }')
}

scenario_run() {
  present_ports 2
  simulator_loaded
  poke 0x378 0x00
  lptsim clear >/dev/null
  local script="$work/bench.txt"
  printf '\xef\xbb\xbf# a bench'"'"'s steps\r\nset 2 high\r\ntoggle 3\r\n\r\nget data\r\npulse 4 50   # a trigger\r\nsleep 20\r\nwrite data 0x80\r\n' >"$script"
  ctl --port 0x378 run "$(winepath -w "$script" 2>>"$log" | tr -d '\r')"
  expect_code 0
  [ "$(statuses)" = '@0 0 @2 0 @3 0 @5 0 @6 0 @7 0 @8 0 ' ] || fail "status lines: $(statuses)"
  grep -qx 'data \$03' <<<"$out" || fail "get data in the run: $out"
  local writes result
  writes="$(writes_at)"
  result="$(awk '
    BEGIN { n = 0 }
    { t[n] = $1; w[n] = $2 " " $3; n++ }
    END {
      want = "0x20 0x01;0x20 0x03;0x20 0x07;0x20 0x03;0x20 0x80"
      got = ""; for (i = 0; i < n; i++) got = got (i ? ";" : "") w[i]
      if (got != want) { print "FAIL writes " got ", not " want; exit 1 }
      printf "%.1f\n", (t[3] - t[2]) / 1000
    }' <<<"$writes")" || fail "$result"
  # At least the time asked; within the steps' slack of it, so a pulse that
  # pays for a start-up cost (the fine timer's first taking) fails.
  awk -v ms="$result" -v slack="$STEP_SLACK_MS" 'BEGIN { exit !(ms >= 49 && ms <= 50 + slack) }' ||
    fail "the pulse lasted $result ms, 50 asked"
  note "a run of 6 steps: statuses $(statuses)- the writes in order, the pulse $result ms"

  lptsim clear >/dev/null
  printf 'set 2 low\ntoggle 3\nsleep 10\nset 99 high\n' >"$script"
  ctl --port 0x378 run "$(winepath -w "$script" 2>>"$log" | tr -d '\r')"
  expect_code 2
  grep -q 'line 4' <<<"$err" || fail "the bad line is not named: $err"
  [ -z "$(transfers)" ] || fail "a run with a bad line 4 reached the port: $(transfers | tr '\n' ';')"
  note "bad word on line 4: exit 2 before any transfer: $err"

  # Standard input: line 0 told before any line is sent, then each line as
  # it comes.
  local fifo="$work/run.in" runout="$work/run.out" pid
  rm -f "$fifo" && mkfifo "$fifo"
  (cd "$stage" && exec timeout 120 wine ./lptctl.exe --port 0x378 run -) <"$fifo" >"$runout" 2>>"$log" &
  pid=$!
  exec 7>"$fifo"
  poll 60 grep -q '^@0 0' "$runout" || fail "no status of line 0 before the first line: $(cat "$runout")"
  echo "set 2 high" >&7
  poll 30 grep -q '^@1 0' "$runout" || fail "no status of line 1: $(tr -d '\r' <"$runout")"
  [ $(($(peek 0x378) & 1)) = 1 ] || fail "set 2 high from standard input did not reach \$378"
  echo "toggle 10" >&7
  poll 30 grep -q '^@2 2 ' "$runout" || fail "no failed status of the bad line 2: $(tr -d '\r' <"$runout")"
  exec 7>&-
  code=0
  wait "$pid" || code=$?
  expect_code 2
  note "run -: $(tr -d '\r' <"$runout" | tr '\n' ';')"
}

scenario_codepage() {
  locale -a | grep -qix 'ru_RU\.utf-\?8' || fail "no locale ru_RU.UTF-8 (scripts/install-deps.sh makes it)"
  local run="$work/codepage-run" want='Файл не найден'
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lptctl.exe" "$run/"
  unload_driver
  local ru=(env -u LC_ALL -u LANGUAGE LANG=ru_RU.UTF-8)
  # A console: a pseudo-terminal, wide enough that no line wraps.
  code=0
  (cd "$run" && exec timeout 120 "${ru[@]}" script -qec "stty cols 250; wine ./lptctl.exe set 2 high" /dev/null) \
    </dev/null >"$work/pty.out" 2>&1 || code=$?
  LC_ALL=C grep -qaF "$want" "$work/pty.out" ||
    fail "the console shows no '$want': $(od -An -c "$work/pty.out" | head -n 8 | tr -s ' ')"
  note "console: $(tr -d '\r' <"$work/pty.out" | LC_ALL=C grep -aF "$want" | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g')"
  # A file: UTF-8.
  code=0
  (cd "$run" && exec timeout 120 "${ru[@]}" wine ./lptctl.exe set 2 high) </dev/null >"$work/out" 2>"$work/err" ||
    code=$?
  expect_code 1
  LC_ALL=C grep -qaF "$want" "$work/err" || fail "the file holds no '$want': $(od -An -tx1 "$work/err" | head -n 4)"
  iconv -f UTF-8 -t UTF-8 "$work/err" >/dev/null 2>&1 || fail "the file is not UTF-8"
  note "file: $(tr -d '\r' <"$work/err")"
  ! registered || fail "a registration is left"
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
  record_gone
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
