#!/usr/bin/env bash
# End-to-end checks of lptctl check under Wine beside the simulator, which
# plays the loopback plugs, faults on the lines and drivers that serve the
# protocol otherwise (lptsim plug, lptsim quirk).
#
#   e2e-check.sh SCENARIO STAGE_DIR CTRLC_EXE WORK_DIR
#   e2e-check.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   sound         32  a sound simulator passes with no plug, with each
#                     plug named, and with --plug auto, which finds each
#                     plug and says when there is none; exit 0, no FAIL,
#                     the registers as found
#   quirks        32  write-elsewhere fails exactly write data and write
#                     control, read-unchanged exactly read (exit 4);
#                     first-record-only is an info line on the batch and
#                     exit 0
#   faults        32  a line stuck low, a line stuck high and two lines
#                     shorted each fail exactly the wires they touch, by
#                     their pins (exit 4)
#   others        32  three ports present: the other two pass, their
#                     registers as they were, and nothing written to them
#   ctrlc         32  Ctrl+C through the console during a run of checks:
#                     exit 5, a check told cut short, the registers as
#                     found
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"
scenario="$1" stage="$2" ctrlc="$3" work="$4"
spy=/dev/null
e2e_begin

# check ARGS...: lptctl.exe check on $378; sets code, out and err.
check() {
  code=0
  (cd "$stage" && exec timeout 120 wine ./lptctl.exe check --port '$378' "$@") </dev/null >"$work/out" \
    2>"$work/err" || code=$?
  out="$(tr -d '\r' <"$work/out")"
  err="$(tr -d '\r' <"$work/err")"
  echo "lptctl check $*: exit $code" >>"$log"
  cat "$work/out" "$work/err" >>"$log"
}

# The names of the checks that failed, one a line, sorted.
failed_checks() { sed -n 's/^FAIL \([^:]*\):.*/\1/p' <<<"$out" | sort; }

# expect_failed NAME...: exactly these checks failed.
expect_failed() {
  local want got
  want="$(printf '%s\n' "$@" | sed '/^$/d' | sort)"
  got="$(failed_checks)"
  [ "$got" = "$want" ] || fail "failed checks: [${got//$'\n'/, }], expected [${want//$'\n'/, }]: $out"
}

expect_line() {
  grep -qF -- "$1" <<<"$out" || fail "no line with \"$1\": $out"
}

# Distinctive registers on $378 before a check, and the same after it.
REGISTERS_DATA=0xA6 REGISTERS_CONTROL=0xE9
set_registers() {
  poke 0x378 $REGISTERS_DATA
  poke 0x37A $REGISTERS_CONTROL
}
expect_registers() {
  local data control
  data="$(peek 0x378)" control="$(peek 0x37A)"
  [ "$data" = $((REGISTERS_DATA)) ] && [ "$control" = $((REGISTERS_CONTROL)) ] ||
    fail "after the check data is $data and control $control, not $((REGISTERS_DATA)) and $((REGISTERS_CONTROL))"
}

e2e_setup() {
  present_ports 2
  # lptctl loads the simulator as any driver; it stays loaded.
  check
  lptsim state >/dev/null || fail "lptctl did not load the simulator (exit $code): $err"
  lptsim reset >>"$log"
}

scenario_sound() {
  check
  expect_code 0
  expect_failed
  expect_line "pass read:"
  local plug start took
  for plug in data control; do
    lptsim plug $plug >>"$log"
    set_registers
    check --plug $plug
    expect_code 0
    expect_failed
    expect_registers
    [ "$(grep -c '^pass pin ' <<<"$out")" = 5 ] || fail "not five wires passed with the $plug plug: $out"
    set_registers
    start="$(now_ms)"
    check --plug auto
    took=$(($(now_ms) - start))
    expect_code 0
    expect_failed
    expect_line "info plug: the $plug plug"
    expect_registers
    note "--plug auto found the $plug plug, every wire passed, in $took ms (lptctl's start included)"
  done
  lptsim plug none >>"$log"
  check --plug auto
  expect_code 0
  expect_line "info plug: no input follows any output"
  note "the report of a sound run with the data plug:"
  lptsim plug data >>"$log"
  check --plug data
  sed 's/^/  /' <<<"$out"
}

scenario_quirks() {
  set_registers
  lptsim quirk write-elsewhere >>"$log"
  check
  expect_code 4
  expect_failed "write data" "write control"
  expect_line "FAIL write data: wrote \$55, read back \$A6"
  note "write-elsewhere: exit 4, the report:"
  sed 's/^/  /' <<<"$out"
  lptsim quirk read-unchanged >>"$log"
  set_registers
  check --plug data
  expect_code 4
  expect_failed read
  expect_line "info lines: not checked"
  # Nothing written: its reads gave no value to put back.
  expect_registers
  lptsim quirk first-record-only >>"$log"
  set_registers
  check
  expect_code 0
  expect_failed
  expect_line "info batch: a batch of 6 read records: only the first done, the other 5 came back as sent"
  expect_registers
  lptsim reset >>"$log"
  check
  expect_line "info batch: a batch of 6 read records: all done, in order"
  note "read-unchanged fails read alone; first-record-only is info and exit 0; a reset ends the quirk"
}

scenario_faults() {
  local fault
  while IFS='|' read -r fault plug failed; do
    # shellcheck disable=SC2086
    lptsim plug $plug $fault >>"$log"
    set_registers
    check --plug auto
    expect_code 4
    local names=()
    IFS=',' read -ra names <<<"$failed"
    expect_failed "${names[@]}"
    expect_registers
    note "$plug plug $fault: $(grep '^FAIL' <<<"$out" | tr '\n' ' ')"
  done <<'EOF'
--stuck 13=low|data|pin 3 -> 13
--stuck 11=high|control|pin 17 -> 11
--short 3,4|data|pin 3 -> 13,pin 4 -> 12
--short 1,14|control|pin 1 -> 13,pin 14 -> 12
EOF
}

scenario_others() {
  present_ports 7
  lptsim ports 7 >>"$log"
  poke 0x3BC 0x3C
  poke 0x3BE 0x05
  poke 0x278 0xC3
  poke 0x27A 0x0A
  lptsim clear >>"$log"
  check --plug none
  expect_code 0
  expect_failed
  expect_line "pass port \$3BC: unchanged by the writes to \$378"
  expect_line "pass port \$278: unchanged by the writes to \$378"
  [ "$(peek 0x3BC)/$(peek 0x3BE)/$(peek 0x278)/$(peek 0x27A)" = "60/5/195/10" ] ||
    fail "the other ports' registers changed"
  local writes
  writes="$(transfers | awk '$1 == "W" && $2 != "0x20" && $2 != "0x22"')"
  [ -z "$writes" ] || fail "writes to another register than \$378's data and control: $writes"
  note "the other ports passed, read only"
  present_ports 2
}

scenario_ctrlc() {
  lptsim plug data >>"$log"
  local lines="$work/checks.txt" attempt
  for _ in $(seq 1 400); do echo "check --plug data --odd-requests"; done >"$lines"
  for attempt in 1 2 3; do
    set_registers
    code=0
    (cd "$stage" && exec timeout 120 wine "$ctrlc" c 1500 lptctl.exe run "$(winepath -w "$lines")" --port '$378') \
      </dev/null >"$work/out" 2>"$work/err" || code=$?
    out="$(tr -d '\r' <"$work/out")"
    err="$(tr -d '\r' <"$work/err")"
    echo "ctrlc run of checks: exit $code" >>"$log"
    cat "$work/out" "$work/err" >>"$log"
    expect_code 5
    expect_registers
    # Ctrl+C may fall between two lines; once it falls in a check, that
    # check tells it.
    if grep -q '^check of \$378: .*, cut short by Ctrl+C$' <<<"$out"; then
      note "Ctrl+C after 1.5 s, in check $(grep -c '^check of ' <<<"$out"): exit 5, the registers as found"
      return 0
    fi
  done
  fail "Ctrl+C fell between two checks three times: $(tail -n 3 <<<"$out")"
}

e2e_run
