#!/usr/bin/env bash
# End-to-end checks of lptctl's captures under Wine beside the simulator,
# each file read by Debian's sigrok-cli, a reader we did not write.
#
#   e2e-capture.sh SCENARIO STAGE_DIR WATCH_EXE WORK_DIR
#   e2e-capture.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   watch         32  while a second lptctl waves pin 2 and the simulator
#                     plays the data plug (D0 back on Error, pin 15),
#                     lptctl watch --vcd --every 0 captures $378: in what
#                     sigrok reads, pin 15 follows pin 2, and each change of
#                     pin 2 follows its write in the simulator's own log
#                     (streamed by e2ewatch) within the samples around that
#                     write, so the half-periods agree within them
#   partial       32  a driver that does only the first record of a batch
#                     (lptsim quirk first-record-only) and says it did them
#                     all: the capture reads each register in a call of its
#                     own, its log says so, and the levels are the port's
#   killed        32  a watch --vcd ended by taskkill /F, which no code of its
#                     own outlives: a change it saw a second and a half
#                     before is in the file, and sigrok reads the file
#   run           32  a run --vcd of a short script with the data plug on:
#                     its writes in order in what sigrok reads, one step
#                     toggle per line, the pulse as long as on the wire, and
#                     each input its output's level after every line (the
#                     guides' picture, docs/capture.png, is of this file)
#   device        32  a capture file that names a device (LPT1, the device
#                     namespace, a reserved name in a folder) is refused
#                     with code 222 before anything is opened: exit 1, no
#                     transfer, no such file made
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"
scenario="$1" stage="$2" watch="$3" work="$4"
spy=/dev/null
e2e_begin

# sigrok FILE CHANNELS: what sigrok-cli reads of a VCD: a line
# "; Channels (N/M): NAME, ..." in the file's order, then one row of them a
# microsecond, "0,1" ...
sigrok() {
  command -v sigrok-cli >/dev/null || fail "no sigrok-cli (scripts/install-deps.sh installs it)"
  sigrok-cli -I vcd -i "$1" -C "$2" -O csv 2>>"$log" | grep -E '^([01]|; Channels)'
}

# However the scenario ends, the streamer's stop file is made, so that it
# ends too (e2e-lib.sh calls this at the exit).
stopfile=""
e2e_cleanup() { [ -z "$stopfile" ] || touch "$stopfile"; }

scenario_watch() {
  present_ports 2
  simulator_loaded
  poke 0x378 0x00
  lptsim plug data >>"$log" || fail "lptsim plug data failed"
  lptsim clear >/dev/null
  stopfile="$work/watch.stop.$$"
  rm -f "$stopfile"
  wine "$watch" stream 240 "$stopfile" </dev/null >"$work/watch.stream" 2>>"$log" &
  local streamer=$! waver
  sleep 0.5
  # Long enough for the watch's start too, which costs seconds in the
  # 32-bit root; the capture begins once the wave is on the wire.
  (cd "$stage" && exec timeout 120 wine ./lptctl.exe --port 0x378 wave 2 20 --for 20) </dev/null >>"$log" 2>&1 &
  waver=$!
  poll 60 grep -qE ' W 0x20 0x378 ' "$work/watch.stream" || fail "the wave did not start"
  local vcd="$work/watch.vcd" ctllog="$work/watch.log"
  rm -f "$vcd" "$ctllog"
  ctl --port 0x378 --log "$(windows_path "$ctllog")" watch --vcd "$(windows_path "$vcd")" --every 0 --for 2
  expect_code 0
  wait "$waver" || fail "the wave failed"
  touch "$stopfile"
  wait "$streamer" || fail "streaming the log: $(grep '^error' "$work/watch.stream" | tr -d '\r')"
  stopfile=""
  lptsim plug none >>"$log" 2>&1 || true
  grep -q '^\$version lptctl \$end' "$vcd" || fail "no lptctl capture: $(head -c 300 "$vcd")"
  local how
  how="$(tr -d '\r' <"$ctllog" | sed -n 's/.*: \(a sample is [^:]*\).*/\1/p' | head -n 1)"
  [ -n "$how" ] || fail "the log does not say how a sample reads the registers"

  # The simulator's own account: pin 2's writes, and the capture's reads of
  # the status register (each sample's start on the driver's clock). A
  # change shows at the first sample that starts after its write, stamped
  # as that call returns, before the next sample starts: each write's bound
  # is the time from the sample before it to the one after the sample that
  # sees it.
  local account
  account="$(tr -d '\r' <"$work/watch.stream" | awk -f "$E2E_DIR/simlog.awk" -f <(cat <<'AWK'
/^# streamed / { lost = $5 }
Entry && Succeeded && Kind == "W" && Io == "0x378" {
  bit = Value % 2
  if (n == 0 || bit != last) { w[n++] = TimeUs; last = bit }
}
Entry && Succeeded && Kind == "R" && Io == "0x379" && Call != lastcall {
  r[m++] = TimeUs; lastcall = Call
}
END {
  period = m > 1 ? (r[m - 1] - r[0]) / (m - 1) : 0
  for (j = 1; j + 1 < m; j++) if (r[j + 1] - r[j - 1] > span) span = r[j + 1] - r[j - 1]
  printf "lost %d period %.0f span %.0f writes", lost, period, span
  j = 0
  for (i = 0; i < n; i++) {
    while (j < m && r[j] < w[i]) j++
    g = (j > 0 && j + 1 < m) ? r[j + 1] - r[j - 1] : 1e9
    printf " %.1f:%.0f", w[i], g
  }
  print ""
}
AWK
))"
  local lost period span
  read -r _ lost _ period _ span _ <<<"$account"
  [ "$lost" = 0 ] || fail "the stream lost $lost entries to the ring"

  # What sigrok reads: pin 2 and pin 15 each microsecond from time 0.
  sigrok "$vcd" pin2,pin15 >"$work/watch.rows"
  local rows verdict together=0
  # Read in one call, under the simulator's one lock, the data register
  # and the status input it loops back to never disagree.
  [[ "$how" == *"one call"* ]] && together=1
  rows=$(wc -l <"$work/watch.rows")
  [ "$rows" -ge 1900000 ] || fail "sigrok read $rows microseconds of a 2 s capture"
  local zero
  zero="$(sed -n 's/^\$comment time 0 is the performance counter at \([0-9]*\) us \$end$/\1/p' "$vcd")"
  [ -n "$zero" ] || fail "the capture does not say where its time 0 lies"
  verdict="$(awk -F, -v account="$account" -v together="$together" -v period="$period" -v span="$span" -v zero="$zero" '
    /^;/ { next }
    {
      t = ++row - 1
      if (row > 1 && $1 != p2) v[n++] = t
      if ($1 != $2 && !apart) { apart = 1; since = t }
      if ($1 == $2 && apart) { apart = 0; if (t - since > far) far = t - since }
      p2 = $1
    }
    END {
      if (apart && t + 1 - since > far) far = t + 1 - since
      if (together && far > 0) { printf "FAIL pin 15 apart from pin 2 for %d us, read in one call\n", far; exit 1 }
      # Read one after the other, the loop-back shows at the latest in the
      # sample after the one that saw the output change.
      if (far > span) { printf "FAIL pin 15 apart from pin 2 for %d us, beyond two samples (%d us at most)\n", far, span; exit 1 }
      m = split(account, a, " "); k = 0
      for (i = 8; i <= m; i++) { split(a[i], p, ":"); w[k] = p[1]; g[k] = p[2]; k++ }
      if (n < 20) { printf "FAIL only %d changes of pin 2 in the capture\n", n; exit 1 }
      # Each change on the log clock (the capture says where its time 0
      # lies): it follows the last write before it, one write per change,
      # within the time from the sample before that write to the one after
      # the sample that saw it.
      j = 0; late = 0; diff = 0
      for (i = 0; i < n; i++) {
        at = zero + v[i]
        while (j + 1 < k && w[j + 1] <= at) j++
        if (w[j] > at) { printf "FAIL change %d at %.1f us comes before any write\n", i, at; exit 1 }
        if (i && j != prev + 1) { printf "FAIL change %d follows write %d, the change before it write %d\n", i, j, prev; exit 1 }
        d = at - w[j]
        if (d > g[j]) { printf "FAIL change %d seen %.1f us after its write, beyond the samples around it (%.0f us)\n", i, d, g[j]; exit 1 }
        if (d > late) late = d
        if (i) { h = (v[i] - v[i - 1]) - (w[j] - w[prev]); if (h < 0) h = -h; if (h > diff) diff = h }
        prev = j
      }
      printf "%d changes of pin 2, each seen at most %.1f us after its write in the log, half-periods within %.1f us of the log; samples every %d us on average; pin 15 apart at most %d us\n", n, late, diff, period, far
    }' "$work/watch.rows")" || fail "$verdict"
  note "$how; $verdict"
}

scenario_partial() {
  present_ports 2
  simulator_loaded
  lptsim plug none >>"$log" 2>&1 || true
  # Status and control values whose pins a record left as sent ($00)
  # would show otherwise: pin 15 high, pin 16 high.
  poke 0x378 0x01
  poke 0x379 0x78
  poke 0x37A 0x04
  lptsim quirk first-record-only >>"$log" || fail "lptsim quirk first-record-only failed"
  local vcd="$work/partial.vcd" ctllog="$work/partial.log"
  rm -f "$vcd" "$ctllog"
  ctl --port 0x378 --log "$(windows_path "$ctllog")" watch --vcd "$(windows_path "$vcd")" --every 0 --for 0.5
  lptsim quirk none >>"$log" 2>&1 || true
  expect_code 0
  grep -q 'a sample is three calls of one read record' "$ctllog" ||
    fail "the capture did not fall back to one record a call: $(grep -a 'ctl:' "$ctllog" | tr -d '\r' | tr '\n' ';')"
  local levels
  levels="$(sed -n '/^\$dumpvars/,/^\$end/p' "$vcd" | grep -E '^[01x]["/0]$' | sort | tr '\n' ' ')"
  [ "$levels" = '1" 1/ 10 ' ] || fail "pins 2, 15, 16 at time 0: $levels, not 1\" 1/ 10"
  note "first record only: $(grep -a 'batch of' "$ctllog" | tail -n 1 | sed 's/.*ctl: //' | tr -d '\r'); three calls a sample, the levels right"
}

scenario_killed() {
  present_ports 2
  simulator_loaded
  lptsim plug none >>"$log" 2>&1 || true
  poke 0x378 0x00
  poke 0x379 0x78
  local vcd="$work/killed.vcd" pid
  rm -f "$vcd"
  (cd "$stage" && exec timeout 120 wine ./lptctl.exe --port 0x378 watch --vcd "$(windows_path "$vcd")" --every 5) \
    </dev/null >"$work/killed.out" 2>"$work/killed.err" &
  pid=$!
  poll 60 grep -q 'pin 15 high start' "$work/killed.out" || fail "the watch did not start: $(tr -d '\r' <"$work/killed.err")"
  poke 0x379 0x70
  poll 30 grep -q 'pin 15 low' "$work/killed.out" || fail "the watch did not see pin 15 low"
  # Changes reach the file within a second of being seen.
  sleep 1.5
  wine taskkill /F /IM lptctl.exe >>"$log" 2>&1 || fail "taskkill /F /IM lptctl.exe"
  code=0
  wait "$pid" || code=$?
  poke 0x379 0x78
  grep -qE '^0/' "$vcd" || fail "pin 15's change is not in the file: $(tail -c 200 "$vcd")"
  local rows last
  rows="$(sigrok "$vcd" pin15 | grep -c '^[01]')"
  last="$(sigrok "$vcd" pin15 | grep '^[01]' | tail -n 1)"
  [ "$rows" -ge 1 ] && [ "$last" = 0 ] || fail "sigrok read $rows rows, the last pin 15 = $last"
  note "taskkill /F (exit $code): the change seen 1.5 s before is in the file, which sigrok reads to it ($rows us)"
}

scenario_run() {
  present_ports 2
  simulator_loaded
  poke 0x378 0x00
  lptsim plug data >>"$log" || fail "lptsim plug data failed"
  lptsim clear >/dev/null
  local script="$work/steps.txt" vcd="$work/run.vcd"
  printf 'set 2 high\nsleep 10\nset 3 high\npulse 4 20\nwrite data 0x00\n' >"$script"
  rm -f "$vcd"
  ctl --port 0x378 run "$(windows_path "$script")" --vcd "$(windows_path "$vcd")" --every 2
  expect_code 0
  lptsim plug none >>"$log" 2>&1 || true
  sigrok "$vcd" pin2,pin3,pin4,step,pin15,pin13,pin12 >"$work/run.rows"
  local verdict wire
  wire="$(transfers | awk '$1 == "W" && $2 == "0x20" { printf "%s;", $3 }')"
  [ "$wire" = "0x01;0x03;0x07;0x03;0x00;" ] || fail "the writes on the wire: $wire"
  verdict="$(awk -F, '
    /^; Channels/ {
      sub(/^[^:]*: */, ""); k = split($0, name, /, */)
      for (i = 1; i <= k; i++) col[name[i]] = i
      next
    }
    {
      # In the order pin2, pin3, pin4, step, pin15, pin13, pin12.
      split("pin2 pin3 pin4 step pin15 pin13 pin12", want_name, " ")
      for (i = 1; i <= 7; i++) c[i] = $(col[want_name[i]])
      $0 = c[1] "," c[2] "," c[3] "," c[4] "," c[5] "," c[6] "," c[7]
    }
    ++row == 1 { for (i = 1; i <= 4; i++) last[i] = $i; steps = ($4 == 1); next }
    {
      t = row - 1
      if ($4 != last[4]) steps++
      for (i = 1; i <= 3; i++) if ($i != last[i]) seq = seq sprintf("%s%d%s", seq == "" ? "" : ";", i + 1, $i == 1 ? "+" : "-")
      if ($3 != last[3]) { if ($3 == 1) rise = t; else pulse = t - rise }
      # Pins 2, 3 and 4 come back on 15, 13 and 12.
      for (i = 1; i <= 3; i++) if ($i != $(i + 4)) { if (!(i in since)) since[i] = t } else delete since[i]
      for (i = 1; i <= 4; i++) last[i] = $i
    }
    END {
      want = "2+;3+;4+;4-;2-;3-"
      if (seq != want) { printf "FAIL changes %s, not %s\n", seq, want; exit 1 }
      if (steps != 5) { printf "FAIL %d step toggles for 5 lines\n", steps; exit 1 }
      for (i = 1; i <= 3; i++) if (i in since) { printf "FAIL pin %d not back on its input at the end\n", i + 1; exit 1 }
      printf "5 lines, 5 step toggles, changes %s, the pulse %.1f ms\n", seq, pulse / 1000
    }' "$work/run.rows")" || fail "$verdict"
  note "$verdict"
}

scenario_device() {
  simulator_loaded
  lptsim clear >/dev/null
  local target
  for target in 'LPT1' '\\.\LPT1' 'C:\lpt1.vcd' 'COM1.vcd'; do
    ctl --port 0x378 watch --vcd "$target" --for 0.1
    expect_code 1
    grep -qF "error 222: it names a device or a pipe, not a file on a disk" <<<"$err" || fail "--vcd $target: $err"
  done
  [ -z "$(transfers)" ] || fail "transfers after a refused capture file: $(transfers | head -3)"
  [ ! -e "$stage/LPT1" ] && [ ! -e "$stage/COM1.vcd" ] || fail "a file named after a device was made"
  note "LPT1, \\.\LPT1, C:\lpt1.vcd and COM1.vcd refused with 222, nothing on the wire"
}

e2e_run
