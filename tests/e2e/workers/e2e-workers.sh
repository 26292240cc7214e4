#!/usr/bin/env bash
# End-to-end checks of the cycle and sweep workers: the real lpttest.exe
# under Wine on the group's Xvfb display, beside the simulator, driven with
# xdotool. What the pins did is read from the simulator's log of transfers
# (time_us, register, value), decoded to pins by pinwrites.awk; the cells'
# colours from screenshots.
#
#   e2e-workers.sh SCENARIO STAGE_DIR SPY_EXE WATCH_EXE WORK_DIR
#   e2e-workers.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   cycle   32  pin 2 at the "250" preset is a square wave: every half-period
#               at least 250 ms and the shortest 250 ms plus a small overhead,
#               the first one delay after the start click, its bit alternating;
#               after the stop click at most one more toggle and then none. Its
#               stop cell turns clYellow on the start and clBtnFace on the stop.
#   sweeps  32  each sweep alone toggles the twelve pins in its order, whole
#               passes only, each pin after its own delay (pin 1 at 250 ms, the
#               others decremented to 50); the sweep panels take their colours
#               on the start and on the stop.
#   close   32  closing the window idle, then with all twelve cycles and both
#               sweeps in their first wait of 65436 ms: exit code 0 within the
#               15 s expect_exit_zero allows (so the close cut every wait
#               short), the device no longer open, no transfer after it was
#               closed, no toggle at all. How long a close takes is measured by
#               scripts/bench.sh, not judged here.
#   vcd         a cycle of pin 2 at 250 ms, then a sweep from left to right,
#               dumped with lptsim vcd (the sweep with --from into a FILE), read
#               by GTKWave's converter (every time stamp, the three scopes) and
#               by sigrok-cli: the levels the dump starts with after a reset
#               (pins 1, 14 and 17 and the status inputs high), the cycle's
#               half-periods, the sweep's order in whole passes and each step's
#               delay.
#
# Nothing here waits a fixed time for the program: every look is repeated
# until it holds or its time is up (a colour, the delay displays, a count
# of toggles in the log, the log running on past the last toggle), so a
# busy machine makes the test slower, not wrong.
#
# Markers: a click on the switch cell of pin 3 writes the data register
# from the UI thread, so it stamps the log at a known point between two
# clicks (the UI thread handles clicks in order). Used where pin 3 is not
# otherwise toggled.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../e2e-lib.sh
. "$here/../e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" watch="$4" work="$5"
e2e_begin

# How long a look waits for the program before the scenario fails.
POLL_S=30

# Each pin's cells, and each sweep's panels and order, from the program's
# own tables.
e2e_setup() { read_rows; }

# What the delay displays show, in pin order, separated by blanks.
shown_delays() { spy delays | awk -F'\t' '{ printf "%s%s", (NR > 1 ? " " : ""), $2 }'; }
delays_are() { [ "$(shown_delays)" = "$*" ]; }

# expect_delays TEXT...: the delay displays come to show these texts, in
# pin order.
expect_delays() {
  poll $POLL_S delays_are "$@" || fail "the delay displays show \"$(shown_delays)\", not \"$*\""
}

# Every panel of the description: centre (for clicks), a point inside the
# bevel (for colours), the colour it starts with.
declare -A CX CY PX PY DESCRIBED
launch() {
  present_ports 2
  # The timeout only keeps a hung program from outliving the test.
  start "$stage" 180
  if ! window="$(wait_window "$program")"; then
    kill -0 "$program" 2>/dev/null || fail "the program ended before its window appeared"
    fail "the window did not appear"
  fi
  local name rect colour x y w h
  while IFS=$'\t' read -r _ name rect colour; do
    read -r x y w h <<<"$rect"
    CX[$name]=$((x + w / 2)) CY[$name]=$((y + h / 2)) PX[$name]=$((x + 3)) PY[$name]=$((y + 3))
    DESCRIBED[$name]=$colour
  done < <(spy layout)
  [ -n "${CX[${CYCLE[2]}]:-}" ] || fail "no layout from e2espy"
  # The first refresh tick sets up the delay table; a preset clicked
  # before it would be overwritten.
  expect_delays 1000 1000 1000 1000 1000 1000 1000 1000 1000 1000 1000 1000
}

# colours_are SHOT name=rrggbb...: a screenshot, and the named panels in it
# against their colours; those that differ are listed in WRONG.
colours_are() {
  local shot="$1" pair points=() colours i=0 name want got
  shift
  for pair in "$@"; do points+=("${PX[${pair%=*}]}" "${PY[${pair%=*}]}"); done
  read -r -a colours <<<"$(shot_colours "$shot" "${points[@]}")"
  WRONG=""
  for pair in "$@"; do
    name="${pair%=*}" want="${pair#*=}" got="${colours[$i]:-}"
    [ "$got" = "$want" ] || WRONG+=" $name:$got(not $want)"
    i=$((i + 1))
  done
  [ -z "$WRONG" ]
}

# expect_colours WHAT name=rrggbb...: the named panels come to show these
# colours.
expect_colours() {
  local what="$1" shot="$work/$scenario-$1"
  shift
  poll $POLL_S colours_are "$shot" "$@" || fail "$what: colours$WRONG (screenshot $shot.png)"
  note "$what: colours as expected ($*)"
}

YELLOW=ffff00 LIME=00ff00

# The log since the last clear, and its pin writes (time_us pin value).
read_log() {
  local tag="$1"
  lptsim log >"$work/$tag.sim" || fail "lptsim log"
  awk -f "$here/../simlog.awk" -f "$here/pinwrites.awk" "$work/$tag.sim" >"$work/$tag.pins"
  # The newest entry: the refresh reads every 20 ms, so this is about now.
  LAST_US="$(awk '!/^#/ { t = $1 } END { print t + 0 }' "$work/$tag.sim")"
}

# written TAG COUNT [PIN]: the log read, and at least COUNT pin writes in
# it (of PIN, when given); SEEN is how many.
written() {
  read_log "$1"
  SEEN="$(awk -v pin="${3:-}" 'pin == "" || $2 == pin { n++ } END { print n + 0 }' "$work/$1.pins")"
  [ "$SEEN" -ge "$2" ]
}

# wait_written TAG COUNT [PIN]: until the log holds COUNT pin writes.
wait_written() {
  poll $POLL_S written "$@" ||
    fail "$1: $SEEN pin writes${3:+ of pin $3} in the log after $POLL_S s, $2 awaited"
}

# quiet TAG MS: the log read, and its newest entry at least MS past the
# last pin write (markers included).
quiet() {
  read_log "$1"
  awk -v ms="$2" -v last="$LAST_US" '{ t = $1 } END { exit !(last - t >= ms * 1000) }' "$work/$1.pins"
}

# wait_quiet TAG MS: until no pin has been written for MS on the log's
# clock; a worker that goes on toggling never lets it come.
wait_quiet() {
  poll $POLL_S quiet "$@" ||
    fail "$1: pins still written after $POLL_S s, the last: $(tail -n 3 "$work/$1.pins" | tr '\n' ';')"
}

scenario_cycle() {
  launch
  local stop="${STOP[2]}" marker="${SWITCH[3]}"
  BTNFACE="${DESCRIBED[$stop]}"
  click Panel108 # "250"
  expect_delays 250 250 250 250 250 250 250 250 250 250 250 250
  expect_colours before "$stop=$BTNFACE"
  lptsim clear >/dev/null
  click "$marker" "${CYCLE[2]}"
  expect_colours started "$stop=$YELLOW"
  # The marker and nine toggles: eight half-periods before the stop.
  wait_written cycle 9 2
  click "$stop" "$marker"
  expect_colours stopped "$stop=$BTNFACE"
  wait_quiet cycle 700
  close_window "$window"
  expect_exit_zero

  local result
  result="$(steps_check -v delay=250 -v last="$LAST_US" '
    $2 == "?" { fail("a write at " $1 " us changed no pin or several") }
    $2 == 3 { marker[markers++] = $1; next }
    $2 == 2 { t[n] = $1; v[n] = odd($3); n++; next }
    { fail("pin " $2 " written at " $1 " us: only pin 2 cycles") }
    END {
      if (failed) exit 1
      if (markers != 2) fail(markers " writes of pin 3, the two markers expected")
      started = marker[0]; stopped = marker[1]
      if (n == 0 || t[0] < started) fail("no toggle of pin 2 after the start click")
      # The marker is handled just before the start click, whose handling
      # and thread start count here too.
      first = ms(t[0] - started)
      step("first toggle after the start click", first, delay)
      before = 0; after = 0
      for (i = 0; i < n; i++)
        if (t[i] < stopped) before++; else after++
      if (before < 8) fail("only " before " toggles before the stop click")
      if (after > 1) fail(after " toggles after the stop click")
      quiet = ms(last - t[n - 1])
      if (quiet < 700) fail("pin 2 still toggled " quiet " ms before the log was read")
      halves(t, v, n, delay)
      k = n - 1
      printf "%d half-periods of %d ms: median %.2f, mean %.2f, least %.2f, worst %.2f ms; first toggle %.2f ms after the start; %d toggle(s) after the stop, then %.0f ms quiet\n", k, delay, mid, sum / k, least, worst, first, after, quiet
    }' "$work/cycle.pins")" || fail "$(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"
}

# One sweep alone: start, colours, stop once the log holds two passes and
# the start of a third (so every pin has at least two steps, and its
# soonest is rarely one a busy moment stretched), colours, then the whole
# passes it made, read from the log.
sweep() {
  local direction="$1" start="$2" stop="$3" other_start="$4" other_stop="$5" order="$6"
  lptsim clear >/dev/null
  click "$start"
  expect_colours "$direction-started" "$stop=$YELLOW" "$start=$LIME" "$other_stop=$BTNFACE" \
    "$other_start=$BTNFACE"
  wait_written "$direction" 25
  click "$stop"
  expect_colours "$direction-stopped" "$stop=$BTNFACE" "$start=$BTNFACE"
  # The pass under way ends first; then four of its longest steps pass
  # without a toggle.
  wait_quiet "$direction" 1000
  local result
  result="$(steps_check -v order="$order" -v last="$LAST_US" '
    $2 == "?" { fail("a write at " $1 " us changed no pin or several") }
    { t[n] = $1; p[n] = $2; n++ }
    END {
      if (failed) exit 1
      split(order, o, " ")
      if (n == 0) fail("no toggle")
      for (i = 0; i < n; i++)
        if (p[i] != o[i % 12 + 1]) fail("toggle " i + 1 " is of pin " p[i] ", not of pin " o[i % 12 + 1])
      if (n % 12) fail(n " toggles: the sweep ended inside a pass")
      for (i = 1; i < n; i++) {
        d = p[i] == 1 ? 250 : 50
        g = ms(t[i] - t[i - 1])
        step("pin " p[i] " (delay " d ") toggled after the previous pin", g, d)
        if (g > longest[d]) longest[d] = g
        if (!(p[i] in soonest) || g < soonest[p[i]]) soonest[p[i]] = g
      }
      over = 0
      for (pin in soonest) {
        d = pin == 1 ? 250 : 50
        if (soonest[pin] > d + slack) fail("pin " pin " (delay " d ") toggled at the soonest " soonest[pin] " ms after the previous pin")
        if (soonest[pin] - d > over) over = soonest[pin] - d
      }
      quiet = ms(last - t[n - 1])
      if (quiet < 700) fail("still toggling " quiet " ms before the log was read")
      printf "%d whole passes in the order %s; steps of 50 ms took at most %.2f ms, of 250 ms at most %.2f ms; each pin'"'"'s soonest step at most %.2f ms past its delay\n", n / 12, order, longest[50], longest[250], over
    }' "$work/$direction.pins")" || fail "$direction: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$direction: $result"
}

# Two decrements of 100 take every pin but pin 1 from the "250" preset to
# 50 ms. Pin 1 is left at 250 on purpose: one step of each pass five times
# as long as the others shows whether every pin waits its own delay, and
# not the delay of the pin before or after it.
sweep_delays() {
  local cells=(Panel108) pin
  for pin in "${PINS[@]}"; do
    [ "$pin" = 1 ] || cells+=("${DECREMENT[$pin]}" "${DECREMENT[$pin]}")
  done
  click "${cells[@]}"
  expect_delays 250 50 50 50 50 50 50 50 50 50 50 50
}

scenario_sweeps() {
  launch
  BTNFACE="${DESCRIBED[${SWEEP_START[left-to-right]}]}"
  sweep_delays
  local one=left-to-right other=right-to-left
  sweep $one "${SWEEP_START[$one]}" "${SWEEP_STOP[$one]}" "${SWEEP_START[$other]}" "${SWEEP_STOP[$other]}" "${SWEEP_ORDER[$one]}"
  one=right-to-left other=left-to-right
  sweep $one "${SWEEP_START[$one]}" "${SWEEP_STOP[$one]}" "${SWEEP_START[$other]}" "${SWEEP_STOP[$other]}" "${SWEEP_ORDER[$one]}"
  close_window "$window"
  expect_exit_zero
}

# The watcher has seen the device open, or has ended.
watcher_ready() { grep -q '^ready_us' "$work/$1.watch" || ! kill -0 "$WATCHER" 2>/dev/null; }

# closed TAG: the focus; a watcher that stamps, on the log's clock, the
# moment the device is closed (CLOSED_US); the Alt+F4; the program's end
# with exit code 0 within expect_exit_zero's 15 s; the device no longer
# open and nothing in the log after its close. Starting a watcher takes a
# while, more so in the 32-bit root, so it is ready before the Alt+F4.
closed() {
  local tag="$1"
  focus_window "$window"
  wine "$watch" closed 60 </dev/null >"$work/$tag.watch" 2>>"$log" &
  WATCHER=$!
  poll $POLL_S watcher_ready "$tag" || true
  grep -q '^ready_us' "$work/$tag.watch" || fail "$tag: the watcher never got ready: $(tr -d '\r' <"$work/$tag.watch")"
  xdotool key alt+F4
  expect_exit_zero
  wait "$WATCHER" || fail "$tag: watcher: $(tr -d '\r' <"$work/$tag.watch")"
  CLOSED_US="$(tr -d '\r' <"$work/$tag.watch" | awk '$1 == "closed_us" { print $2 }')"
  local open
  open="$(lptsim state | awk '$1 == "open" { print $2 }')"
  [ "$open" = 0 ] || fail "$tag: the device is still open $open time(s) after the exit"
  read_log "$tag"
  local late
  late="$(awk -v closed="$CLOSED_US" '!/^#/ && $1 > closed' "$work/$tag.sim")"
  [ -z "$late" ] || fail "$tag: transfers after the device was closed at $CLOSED_US us: $late"
  note "$tag close: exit code 0, the device let go, nothing after it was closed"
}

scenario_close() {
  launch
  lptsim clear >/dev/null
  closed idle

  launch
  # Every delay to its longest: the "1000" preset, then eleven decrements of
  # 100 on every pin wrap it below 0 to 65436 ms. Each worker starts with
  # that wait, so no pin toggles, and a wait the close could not cut short
  # would keep the program a minute, past what expect_exit_zero allows.
  local cells=(Panel110) pin
  for pin in "${PINS[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10 11; do cells+=("${DECREMENT[$pin]}"); done
  done
  click "${cells[@]}"
  expect_delays 65436 65436 65436 65436 65436 65436 65436 65436 65436 65436 65436 65436
  lptsim clear >/dev/null
  local clicks=() expected=() direction
  for pin in "${PINS[@]}"; do
    clicks+=("${CYCLE[$pin]}") expected+=("${STOP[$pin]}=$YELLOW")
  done
  for direction in left-to-right right-to-left; do
    clicks+=("${SWEEP_START[$direction]}")
    expected+=("${SWEEP_STOP[$direction]}=$YELLOW" "${SWEEP_START[$direction]}=$LIME")
  done
  click "${clicks[@]}"
  expect_colours all-started "${expected[@]}"
  closed loaded
  local toggles
  toggles="$(cat "$work/loaded.pins")"
  [ -z "$toggles" ] || fail "loaded: pins written while every worker was in its first wait of 65436 ms: $toggles"
  note "loaded: 12 cycles and 2 sweeps in their waits, no pin written, all of them ended by the close"
}

# A dump as sigrok-cli reads it: its own VCD of what it read, decoded to
# "time_us port pin level" lines by vcdchanges.awk.
read_vcd() {
  local tag="$1"
  sigrok-cli -I vcd -i "$work/$tag.vcd" -O vcd >"$work/$tag.sigrok" 2>>"$log" || fail "sigrok-cli cannot read $tag.vcd"
  awk -f "$here/vcdchanges.awk" "$work/$tag.sigrok" >"$work/$tag.changes"
  [ -s "$work/$tag.changes" ] || fail "sigrok-cli read no wires from $tag.vcd"
}

scenario_vcd() {
  launch
  # Power-on registers and an empty log: control $00, data $00, status $78.
  lptsim reset >/dev/null || fail "lptsim reset"
  click Panel108 # "250"
  expect_delays 250 250 250 250 250 250 250 250 250 250 250 250
  click "${CYCLE[2]}"
  # Nine toggles: eight half-periods.
  wait_written wire 9 2
  click "${STOP[2]}"
  wait_quiet wire 700
  local cycled
  cycled="$(wc -l <"$work/wire.pins")"
  sweep_delays
  local from
  from="$(lptsim state | awk '$1 == "log" { print $2 }')"
  click "${SWEEP_START[left-to-right]}"
  # Two passes and the start of a third, as in sweeps.
  wait_written wire $((cycled + 25))
  click "${SWEEP_STOP[left-to-right]}"
  wait_quiet wire 1000
  lptsim vcd >"$work/all.vcd" || fail "lptsim vcd"
  lptsim vcd --from "$from" "$(winepath -w "$work/sweep.vcd" 2>>"$log" | tr -d '\r')" ||
    fail "lptsim vcd --from $from FILE"
  close_window "$window"
  expect_exit_zero
  grep -q '^\$timescale 1 us \$end' "$work/all.vcd" || fail "all.vcd: no 1 us timescale"
  # GTKWave's reader: converted to its own format and back, every time
  # stamp and the three scopes are kept.
  vcd2fst "$work/all.vcd" "$work/all.fst" >>"$log" 2>&1 || fail "GTKWave's vcd2fst cannot read all.vcd"
  fst2vcd "$work/all.fst" >"$work/all.fst.vcd" 2>>"$log" || fail "fst2vcd"
  [ "$(grep -c '^#' "$work/all.fst.vcd")" = "$(grep -c '^#' "$work/all.vcd")" ] ||
    fail "GTKWave read $(grep -c '^#' "$work/all.fst.vcd") time stamps, all.vcd has $(grep -c '^#' "$work/all.vcd")"
  [ "$(grep -o '^\$scope module lpt[0-9a-f]*' "$work/all.fst.vcd" | tr '\n' ' ')" = \
    '$scope module lpt3bc $scope module lpt378 $scope module lpt278 ' ] || fail "GTKWave did not keep the three scopes"
  read_vcd all
  read_vcd sweep

  local result
  result="$(steps_check -v delay=250 '
    $1 == 0 && $2 == "378" { start[$3] = $4; next }
    $1 == 0 { next }
    $2 != "378" { fail("port " $2 " pin " $3 " changed at " $1 " us") }
    $3 != 2 { sweep = 1 }
    $3 == 2 && !sweep { t[n] = $1; v[n] = $4; n++ }
    END {
      if (failed) exit 1
      want = "1 0 0 0 0 0 0 0 0 1 1 1 1 1 1 0 1"
      got = start[1]; for (p = 2; p <= 17; p++) got = got " " start[p]
      if (got != want) fail("levels at time 0 of pins 1 to 17: " got ", not " want)
      if (n < 8) fail("only " n " changes of pin 2 in the cycle")
      halves(t, v, n, delay)
      printf "cycle: %d half-periods of %d ms between %.2f and %.2f ms, median %.2f; pins 1, 14, 17 and the status inputs started high\n", n - 1, delay, least, worst, mid
    }' "$work/all.changes")" || fail "all.vcd: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"

  result="$(steps_check -v order="1 2 3 4 5 6 7 8 9 14 16 17" -v cycled="$(awk '$1 > 0 && $3 != 2 { exit } $1 > 0 { n++ } END { print n + 0 }' "$work/all.changes")" '
    $1 == 0 && $2 == "378" && $3 == 2 { pin2 = $4 }
    $1 == 0 { next }
    $2 != "378" { fail("port " $2 " pin " $3 " changed at " $1 " us") }
    { t[n] = $1; p[n] = $3; n++ }
    END {
      if (failed) exit 1
      # The cycle left pin 2 as its changes did: low after an even count.
      if (pin2 != cycled % 2) fail("pin 2 starts at " pin2 " after " cycled " changes in the whole log")
      split(order, o, " ")
      if (n < 24 || n % 12) fail(n " changes: not whole passes, at least two")
      for (i = 0; i < n; i++)
        if (p[i] != o[i % 12 + 1]) fail("change " i + 1 " is of pin " p[i] ", not of pin " o[i % 12 + 1])
      for (i = 1; i < n; i++) {
        d = p[i] == 1 ? 250 : 50
        g = ms(t[i] - t[i - 1])
        step("pin " p[i] " (delay " d ") changed after the previous pin", g, d)
        if (!(p[i] in soonest) || g < soonest[p[i]]) soonest[p[i]] = g
      }
      for (pin in soonest) {
        d = pin == 1 ? 250 : 50
        if (soonest[pin] > d + slack) fail("pin " pin " (delay " d ") changed at the soonest " soonest[pin] " ms after the previous pin")
      }
      printf "sweep: %d whole passes in the order %s, each step after its own delay\n", n / 12, order
    }' "$work/sweep.changes")" || fail "sweep.vcd: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"
}

e2e_run
