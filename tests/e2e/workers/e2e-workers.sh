#!/usr/bin/env bash
# End-to-end checks of the cycle and sweep workers: the real lpttest.exe
# under Wine on the group's Xvfb display, beside the simulator, driven with
# xdotool. What the pins did is read from the simulator's log of transfers
# (time_us, register, value), decoded to pins by pinwrites.awk; the cells'
# colours from screenshots.
#
#   e2e-workers.sh SCENARIO STAGE_DIR SPY_EXE WATCH_EXE WORK_DIR
#
#   cycle   pin 2 at the "250" preset is a square wave: each half-period
#           250 ms plus a small overhead, the first one delay after the
#           start click, its bit alternating; after the stop click at most
#           one more toggle and then none. Its stop cell turns clYellow on
#           the start and clBtnFace on the stop.
#   sweeps  each sweep alone toggles the twelve pins in its order, whole
#           passes only, each pin after its own delay (pin 1 at 250 ms, the
#           others decremented to 50); the sweep panels take their colours
#           on the start and on the stop.
#   close   closing the window idle, then with all twelve cycles and both
#           sweeps running at the "2000" preset: exit code 0, the device no
#           longer open, no transfer after it was closed, no worker toggle
#           after the Alt+F4, and the loaded close about as fast as the idle
#           one. Prints both times.
#   vcd     a cycle of pin 2 at 250 ms, then a sweep from left to right,
#           dumped with lptsim vcd (the sweep with --from into a FILE), read
#           by GTKWave's converter (every time stamp, the three scopes) and
#           by sigrok-cli: the levels the dump starts with after a reset
#           (pins 1, 14 and 17 and the status inputs high), the cycle's
#           half-periods, the sweep's order in whole passes and each step's
#           delay.
#
# Markers: a click on the switch cell of pin 3 writes the data register
# from the UI thread, so it stamps the log at a known point between two
# clicks (the UI thread handles clicks in order). Used where pin 3 is not
# otherwise toggled.
set -uo pipefail
scenario="$1" stage="$2" spy="$3" watch="$4" work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../e2e-lib.sh
. "$here/../e2e-lib.sh"

# Allowed time of a step beyond its delay: a wait's wake-up latency, the
# toggle's two transfers (about 0.3 ms each under Wine) and scheduling
# delays on a busy machine (up to 35 ms seen with three spinning processes
# beside the test on two cores; 2 to 10 ms when idle). Below 50 ms, so that
# a step of the wrong delay (the cells and presets move delays by 50 or
# more) fails, as does a step that skips its wait (the lower bound).
STEP_SLACK_MS=45
# How much longer a close with every kind of worker running may take than
# an idle close. The Alt+F4 comes about 0.8 s into the workers' 2000 ms
# waits, so a wait that the close cannot cut short keeps the device open
# more than 1 s longer, a sweep a whole pass. Until the device is closed (the workers'
# shutdown comes before it) both closes take 70 to 230 ms here, up to 400
# ms with spinning processes beside the test. The process ends about 2 s
# later, after the window's controls are torn down, and that part varies
# by some 400 ms from run to run, workers or not: its bound only catches
# gross delays.
DEVICE_SLACK_MS=500
CLOSE_SLACK_MS=1000

now_ms() { echo $(($(date +%s%N) / 1000000)); }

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
  [ -n "${CX[Panel58]:-}" ] || fail "no layout from e2espy"
  # The first refresh tick sets up the delay table; a preset clicked
  # before it would be overwritten.
  sleep 0.5
}

# Screenshot, then the colour of the named panels against name=rrggbb pairs.
expect_colours() {
  local what="$1" shot="$work/$scenario-$1" pair name want got wrong=""
  shift
  screenshot "$shot"
  for pair in "$@"; do
    name="${pair%=*}" want="${pair#*=}"
    got="$(pixel "$shot.rgb" "$shot_width" "${PX[$name]}" "${PY[$name]}")"
    [ "$got" = "$want" ] || wrong+=" $name:$got(not $want)"
  done
  [ -z "$wrong" ] || fail "$what: colours$wrong (screenshot $shot.png)"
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

# Shared pieces of the analyses: awk functions, given before each program.
AWK_LIB='
BEGIN { n = 0 }
function fail(m) { print "FAIL " m; failed = 1; exit 1 }
function ms(us) { return us / 1000 }
function odd(value) { return (index("0123456789abcdef", tolower(substr(value, length(value), 1))) - 1) % 2 }
'

cycle() {
  launch
  BTNFACE="${DESCRIBED[Panel73]}"
  click Panel108 # "250"
  sleep 0.3
  expect_colours before Panel73="$BTNFACE"
  lptsim clear >/dev/null
  click Panel11 Panel58 # marker, cycle cell of pin 2
  sleep 0.5
  expect_colours started Panel73=$YELLOW
  sleep 2.6
  click Panel73 Panel11 # stop cell of pin 2, marker
  sleep 1.3
  expect_colours stopped Panel73="$BTNFACE"
  read_log cycle
  close_window "$window"
  expect_exit_zero

  local result
  result="$(awk -v delay=250 -v slack=$STEP_SLACK_MS -v last="$LAST_US" "$AWK_LIB"'
    $2 == "?" { fail("a write at " $1 " us changed no pin or several") }
    $2 == 3 { marker[markers++] = $1; next }
    $2 == 2 { t[n] = $1; v[n] = odd($3); n++; next }
    { fail("pin " $2 " written at " $1 " us: only pin 2 cycles") }
    END {
      if (failed) exit 1
      if (markers != 2) fail(markers " writes of pin 3, the two markers expected")
      started = marker[0]; stopped = marker[1]
      if (n == 0 || t[0] < started) fail("no toggle of pin 2 after the start click")
      first = ms(t[0] - started)
      # The marker is handled just before the start click, whose handling
      # and thread start count here too.
      if (first < delay - 1 || first > delay + 100) fail("first toggle " first " ms after the start click")
      before = 0; after = 0; sum = 0; worst = 0; least = 1e9
      for (i = 0; i < n; i++) {
        if (t[i] < stopped) before++; else after++
        if (i == 0) continue
        if (v[i] == v[i - 1]) fail("bit 0 written as " v[i] " twice running, at " t[i] " us")
        h = ms(t[i] - t[i - 1])
        if (h < delay - 1 || h > delay + slack)
          fail("half-period " h " ms, not within [" delay - 1 ", " delay + slack "]")
        sum += h; if (h > worst) worst = h; if (h < least) least = h
      }
      if (before < 8) fail("only " before " toggles before the stop click")
      if (after > 1) fail(after " toggles after the stop click")
      quiet = ms(last - t[n - 1])
      if (quiet < 700) fail("pin 2 still toggled " quiet " ms before the log was read")
      printf "%d half-periods of %d ms: mean %.2f, least %.2f, worst %.2f ms; first toggle %.2f ms after the start; %d toggle(s) after the stop, then %.0f ms quiet\n", n - 1, delay, sum / (n - 1), least, worst, first, after, quiet
    }' "$work/cycle.pins")" || fail "$(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"
}

# One sweep alone: start, colours, stop in its second pass, colours, then
# the whole passes it made, read from the log.
sweep() {
  local direction="$1" start="$2" stop="$3" other_start="$4" other_stop="$5" order="$6"
  lptsim clear >/dev/null
  click "$start"
  sleep 0.4
  expect_colours "$direction-started" "$stop=$YELLOW" "$start=$LIME" "$other_stop=$BTNFACE" \
    "$other_start=$BTNFACE"
  # A pass takes 11 x 50 + 250 ms plus twelve toggles: stop inside the second.
  sleep 0.7
  click "$stop"
  sleep 0.2
  expect_colours "$direction-stopped" "$stop=$BTNFACE" "$start=$BTNFACE"
  sleep 1.5
  read_log "$direction"
  local result
  result="$(awk -v order="$order" -v slack=$STEP_SLACK_MS -v last="$LAST_US" "$AWK_LIB"'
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
        if (g < d - 1 || g > d + slack)
          fail("pin " p[i] " toggled " g " ms after the previous pin, its delay is " d)
        if (g > worst[d]) worst[d] = g
      }
      quiet = ms(last - t[n - 1])
      if (quiet < 700) fail("still toggling " quiet " ms before the log was read")
      printf "%d whole passes in the order %s; steps of 50 ms took at most %.2f ms, of 250 ms at most %.2f ms\n", n / 12, order, worst[50], worst[250]
    }' "$work/$direction.pins")" || fail "$direction: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$direction: $result"
}

sweeps() {
  launch
  BTNFACE="${DESCRIBED[Panel104]}"
  click Panel108 # "250"
  # Two decrements of 100 take every pin but pin 1 to 50 ms; pin 1 keeps
  # 250 (its own decrement would change the step), so each pass shows
  # whether every pin waits its own delay.
  local decrements=() cell
  for cell in Panel68 Panel69 Panel70 Panel43 Panel44 Panel45 Panel46 Panel95 Panel96 Panel97 Panel98; do
    decrements+=("$cell" "$cell")
  done
  click "${decrements[@]}"
  sleep 0.3
  sweep left-to-right Panel104 Panel106 Panel105 Panel107 "1 2 3 4 5 6 7 8 9 14 16 17"
  sweep right-to-left Panel105 Panel107 Panel104 Panel106 "17 16 14 9 8 7 6 5 4 3 2 1"
  close_window "$window"
  expect_exit_zero
}

# arm_close TAG: the focus, and a watcher that stamps, on the log's clock,
# the moment it is ready (READY_US, at READY_MS on ours) and the moment the
# device is closed. Starting a watcher takes a while, more so in the 32-bit
# root, so it is armed before the moment of the close is chosen.
arm_close() {
  local tag="$1"
  focus_window "$window"
  wine "$watch" closed 30 </dev/null >"$work/$tag.watch" 2>>"$log" &
  WATCHER=$!
  for _ in $(seq 500); do
    grep -q '^ready_us' "$work/$tag.watch" && break
    kill -0 "$WATCHER" 2>/dev/null || fail "$tag: watcher: $(tr -d '\r' <"$work/$tag.watch")"
    sleep 0.02
  done
  READY_MS="$(now_ms)"
  READY_US="$(tr -d '\r' <"$work/$tag.watch" | awk '$1 == "ready_us" { print $2 }')"
  [ -n "$READY_US" ] || fail "$tag: the watcher never got ready"
}

# timed_close TAG: Alt+F4, timed to the end of the process (CLOSE_MS), and
# on the log's clock: the Alt+F4 (ALT_US, from the watcher's stamp and our
# clock, within some 20 ms), the device's close (CLOSED_US, DEVICE_MS after
# the Alt+F4).
timed_close() {
  local tag="$1" t0 t1
  t0="$(now_ms)"
  xdotool key alt+F4
  expect_exit_zero
  t1="$(now_ms)"
  wait "$WATCHER" || fail "$tag: watcher: $(tr -d '\r' <"$work/$tag.watch")"
  CLOSED_US="$(tr -d '\r' <"$work/$tag.watch" | awk '$1 == "closed_us" { print $2 }')"
  ALT_US="$(awk -v r="$READY_US" -v d=$((t0 - READY_MS)) 'BEGIN { printf "%.1f", r + d * 1000 }')"
  CLOSE_MS=$((t1 - t0))
  DEVICE_MS="$(awk -v a="$ALT_US" -v c="$CLOSED_US" 'BEGIN { printf "%.0f", (c - a) / 1000 }')"
  local open
  open="$(lptsim state | awk '$1 == "open" { print $2 }')"
  [ "$open" = 0 ] || fail "$tag: the device is still open $open time(s) after the exit"
  read_log "$tag"
  local late
  late="$(awk -v closed="$CLOSED_US" '!/^#/ && $1 > closed' "$work/$tag.sim")"
  [ -z "$late" ] || fail "$tag: transfers after the device was closed at $CLOSED_US us: $late"
  note "$tag close: device closed $DEVICE_MS ms and the process ended $CLOSE_MS ms after the Alt+F4; exit code 0, nothing after the device was closed"
}

close() {
  launch
  sleep 0.5
  lptsim clear >/dev/null
  arm_close idle
  timed_close idle
  local idle=$CLOSE_MS idle_device=$DEVICE_MS

  launch
  BTNFACE="${DESCRIBED[Panel104]}"
  click Panel111 # "2000"
  sleep 0.3
  lptsim clear >/dev/null
  local cycles=(Panel57 Panel58 Panel59 Panel60 Panel3 Panel5 Panel7 Panel8 Panel85 Panel86 Panel87 Panel88)
  local stops=(Panel72 Panel73 Panel74 Panel75 Panel48 Panel49 Panel50 Panel51 Panel100 Panel101 Panel102 Panel103)
  local started
  started="$(now_ms)"
  click "${cycles[@]}" Panel104 Panel105
  sleep 0.5
  local expected=() cell
  for cell in "${stops[@]}" Panel106 Panel107; do expected+=("$cell=$YELLOW"); done
  expect_colours all-started "${expected[@]}" Panel104=$LIME Panel105=$LIME
  arm_close loaded
  # Every worker toggles about every 2 s from its start. The Alt+F4 comes
  # 800 ms into a gap between steps, at least after the second, so each
  # worker is more than 1 s from its next toggle; by then every worker has
  # made the same number of steps.
  local steps=$((($(now_ms) - started - 800 + 1999) / 2000))
  [ "$steps" -ge 2 ] || steps=2
  local wait_ms=$((started + steps * 2000 + 800 - $(now_ms)))
  [ "$wait_ms" -gt 0 ] && sleep "$(printf '%d.%03d' $((wait_ms / 1000)) $((wait_ms % 1000)))"
  timed_close loaded
  local loaded=$CLOSE_MS loaded_device=$DEVICE_MS

  local result
  result="$(awk -v alt="$ALT_US" -v closed="$CLOSED_US" -v steps="$steps" "$AWK_LIB"'
    $2 == "?" { fail("a write at " $1 " us changed no pin or several") }
    $1 >= alt { fail("pin " $2 " toggled " ms($1 - alt) " ms after the Alt+F4") }
    { n++; seen[$2] = 1; if (n == 1) first = $1; lastw = $1 }
    END {
      if (failed) exit 1
      pins = 0; for (p in seen) pins++
      # 12 cycles and 2 sweeps, each a toggle per step of 2000 ms.
      if (n != 14 * steps || pins != 12) fail(n " toggles of " pins " pins before the close, not " 14 * steps " of 12")
      printf "%d toggles (%d steps) of the 12 pins before the close, none after; Alt+F4 %.0f ms after the last toggle, device closed %.1f ms after the Alt+F4\n", n, steps, ms(alt - lastw), ms(closed - alt)
    }' "$work/loaded.pins")" || fail "loaded: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "loaded: $result"
  note "close times: idle: device closed after $idle_device ms, process ended after $idle ms;" \
    "14 workers running: device closed after $loaded_device ms, process ended after $loaded ms"
  [ "$loaded_device" -le $((idle_device + DEVICE_SLACK_MS)) ] ||
    fail "with the workers running the device was closed $loaded_device ms after the Alt+F4, idle $idle_device ms"
  [ "$loaded" -le $((idle + CLOSE_SLACK_MS)) ] ||
    fail "closing with the workers running took $loaded ms, idle $idle ms"
}

# A dump as sigrok-cli reads it: its own VCD of what it read, decoded to
# "time_us port pin level" lines by vcdchanges.awk.
read_vcd() {
  local tag="$1"
  sigrok-cli -I vcd -i "$work/$tag.vcd" -O vcd >"$work/$tag.sigrok" 2>>"$log" || fail "sigrok-cli cannot read $tag.vcd"
  awk -f "$here/vcdchanges.awk" "$work/$tag.sigrok" >"$work/$tag.changes"
  [ -s "$work/$tag.changes" ] || fail "sigrok-cli read no wires from $tag.vcd"
}

vcd() {
  launch
  # Power-on registers and an empty log: control $00, data $00, status $78.
  lptsim reset >/dev/null || fail "lptsim reset"
  click Panel108 # "250"
  sleep 0.3
  click Panel58 # cycle cell of pin 2
  sleep 2.4
  click Panel73 # its stop cell
  sleep 0.6
  local decrements=() cell
  for cell in Panel68 Panel69 Panel70 Panel43 Panel44 Panel45 Panel46 Panel95 Panel96 Panel97 Panel98; do
    decrements+=("$cell" "$cell")
  done
  click "${decrements[@]}"
  sleep 0.3
  local from
  from="$(lptsim state | awk '$1 == "log" { print $2 }')"
  # A pass takes 250 + 11 x 50 ms plus twelve toggles: stop inside the second.
  click Panel104 # left-to-right sweep
  sleep 1.2
  click Panel106
  sleep 1.5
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
  result="$(awk -v delay=250 -v slack=$STEP_SLACK_MS "$AWK_LIB"'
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
      worst = 0; least = 1e9
      for (i = 1; i < n; i++) {
        if (v[i] == v[i - 1]) fail("pin 2 at " v[i] " twice running, at " t[i] " us")
        h = ms(t[i] - t[i - 1])
        if (h < delay - 1 || h > delay + slack) fail("half-period " h " ms, not within [" delay - 1 ", " delay + slack "]")
        if (h > worst) worst = h; if (h < least) least = h
      }
      printf "cycle: %d half-periods of %d ms between %.2f and %.2f ms; pins 1, 14, 17 and the status inputs started high\n", n - 1, delay, least, worst
    }' "$work/all.changes")" || fail "all.vcd: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"

  result="$(awk -v order="1 2 3 4 5 6 7 8 9 14 16 17" -v slack=$STEP_SLACK_MS -v cycled="$(awk '$1 > 0 && $3 != 2 { exit } $1 > 0 { n++ } END { print n + 0 }' "$work/all.changes")" "$AWK_LIB"'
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
        if (g < d - 1 || g > d + slack) fail("pin " p[i] " changed " g " ms after the previous pin, its delay is " d)
      }
      printf "sweep: %d whole passes in the order %s, each step after its own delay\n", n / 12, order
    }' "$work/sweep.changes")" || fail "sweep.vcd: $(sed -n 's/^FAIL //p' <<<"$result")"
  note "$result"
}

case "$scenario" in
cycle | sweeps | close | vcd) "$scenario" ;;
*) echo "unknown scenario $scenario"; exit 2 ;;
esac
echo "ok: $scenario"
