#!/usr/bin/env bash
# End-to-end checks of the pin control grid: the real lpttest.exe under Wine
# on the group's Xvfb display, beside the simulator, clicked with xdotool,
# its registers read with lptsim, its indicators read from screenshots and
# its delay displays through e2espy.exe.
#
#   e2e-pins.sh SCENARIO STAGE_DIR SPY_EXE WORK_DIR
#   e2e-pins.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   switch    32  a click on each switch cell inverts that pin's bit on the
#                 port and nothing else, and its three indicators follow
#   presets       the first tick shows "1000" in every delay display; each
#                 preset sets all twelve and is the only one highlighted,
#                 also after an increment
#   selector      with all three ports present at different levels,
#                 choosing "$378" from the list and typing "$3BC" or "$3bc"
#                 move all 36 indicators to the port the text names
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" work="$4"
e2e_begin

RED=ff0000 AQUA=00ffff YELLOW=ffff00

# Per pin, from the program's own tables (e2espy rows): register offset
# from the base, mask, 1 when +5 V while the bit is set; the ids of its
# switch cell, increment cell and delay display.
declare -A REG MASK SET SWITCH INCREMENT DELAY_DISPLAY
PINS=""
e2e_setup() {
  local pin reg mask set switch increment display
  while IFS=$'\t' read -r pin reg mask set switch _ increment _ display _; do
    REG[$pin]=$reg MASK[$pin]=$mask SET[$pin]=$set
    SWITCH[$pin]=${switch#Panel} INCREMENT[$pin]=${increment#Panel} DELAY_DISPLAY[$pin]=${display#Panel}
    PINS+="${PINS:+ }$pin"
  done < <(spy rows)
  [ "$PINS" = "1 2 3 4 5 6 7 8 9 14 16 17" ] || fail "e2espy rows lists the pins \"$PINS\""
}

# The 36 indicators in step order: panel id, pin, colour while low.
INDICATORS="
9 1 $AQUA
10 2 $AQUA
11 3 $AQUA
12 4 $AQUA
15 5 $AQUA
16 6 $AQUA
17 7 $AQUA
18 8 $AQUA
19 9 $AQUA
20 14 $AQUA
21 16 $AQUA
22 17 $AQUA
24 1 $YELLOW
25 2 $YELLOW
26 3 $YELLOW
27 4 $YELLOW
3 5 $YELLOW
5 6 $YELLOW
7 7 $YELLOW
8 8 $YELLOW
32 9 $YELLOW
33 14 $YELLOW
34 16 $YELLOW
35 17 $YELLOW
57 1 $YELLOW
58 2 $YELLOW
59 3 $YELLOW
60 4 $YELLOW
28 5 $YELLOW
29 6 $YELLOW
30 7 $YELLOW
31 8 $YELLOW
85 9 $YELLOW
86 14 $YELLOW
87 16 $YELLOW
88 17 $YELLOW"

# Every panel's screen rectangle and described colour, from the running
# window's position.
declare -A RECT COLOUR
read_layout() {
  local id rect colour
  while IFS=$'\t' read -r id _ rect colour; do
    RECT[$id]=$rect COLOUR[$id]=$colour
  done < <(spy layout)
  [ "${#RECT[@]}" = 111 ] || fail "layout lists ${#RECT[@]} panels"
}

click_panel() {
  local x y w h
  read -r x y w h <<<"${RECT[$1]}"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# panel_colours ID...: a screenshot, and one pixel inside each panel's
# bevel in it, as rrggbb in the order given.
panel_colours() {
  local points=() id x y
  for id in "$@"; do
    read -r x y _ <<<"${RECT[$id]}"
    points+=($((x + 3)) $((y + 3)))
  done
  shot_colours "$work/$scenario" "${points[@]}"
}

is_high() {
  local pin="$1" data="$2" control="$3" value
  value=$((${REG[$pin]} == 0 ? data : control))
  [ $(((value & ${MASK[$pin]}) != 0)) = "${SET[$pin]}" ]
}

# Waits up to about 3 s for all 36 indicators to show the levels of the
# port at base: its registers as given, or else as they are.
expect_levels() {
  local base="$1" data="${2:-}" control="${3:-}" wrong id pin low want got
  [ -n "$data" ] || data="$(peek "$base")"
  [ -n "$control" ] || control="$(peek $((base + 2)))"
  local ids=() pins=() lows=() colours i
  while read -r id pin low; do
    [ -n "$id" ] && ids+=("$id") pins+=("$pin") lows+=("$low")
  done <<<"$INDICATORS"
  for _ in $(seq 10); do
    read -r -a colours <<<"$(panel_colours "${ids[@]}")"
    wrong=""
    for i in "${!ids[@]}"; do
      want=${lows[$i]}
      is_high "${pins[$i]}" "$data" "$control" && want=$RED
      got="${colours[$i]:-}"
      [ "$got" = "$want" ] || wrong+=" Panel${ids[$i]}:$got(not $want)"
    done
    [ -z "$wrong" ] && return 0
    sleep 0.2
  done
  fail "indicators for data $(printf '$%02X' "$data") control $(printf '$%02X' "$control") at $(printf '$%03X' "$base"):$wrong"
}

# The delay displays as the windows carry them: "pin<TAB>text" per pin.
delays() { spy delays; }

# Waits up to about 3 s for every delay display to show text.
expect_delays() {
  local text="$1" shown wrong pin
  for _ in $(seq 10); do
    shown="$(delays)"
    wrong=""
    for pin in $PINS; do
      grep -qx "$pin"$'\t'"$text" <<<"$shown" || wrong+=" Panel${DELAY_DISPLAY[$pin]}"
    done
    [ -z "$wrong" ] && return 0
    sleep 0.2
  done
  fail "delay displays not \"$text\":$wrong"
}

open_window() {
  start "$stage"
  window="$(wait_window "$program")" || fail "the window did not appear"
  read_layout
}

scenario_switch() {
  present_ports 2
  open_window
  local -a register
  register[0]="$(peek 0x378)" register[2]="$(peek 0x37A)"
  expect_levels 0x378 "${register[0]}" "${register[2]}"
  note "indicators show \$378 at data $(printf '$%02X' "${register[0]}"), control $(printf '$%02X' "${register[2]}")"
  local pin address before after
  for pin in $PINS; do
    address=$((0x378 + ${REG[$pin]}))
    before="${register[${REG[$pin]}]}"
    click_panel "${SWITCH[$pin]}"
    for _ in $(seq 20); do
      after="$(peek $address)"
      [ "$after" != "$before" ] && break
      sleep 0.1
    done
    [ "$after" = $((before ^ ${MASK[$pin]})) ] ||
      fail "pin $pin: register $(printf '$%03X' $address) $(printf '$%02X' "$before") -> $(printf '$%02X' "$after")"
    register[${REG[$pin]}]=$after
    expect_levels 0x378 "${register[0]}" "${register[2]}"
    note "pin $pin: $(printf '$%03X' $address) $(printf '$%02X -> $%02X' "$before" "$after"), indicators follow"
  done
  close_window "$window"
  expect_exit_zero
}

scenario_presets() {
  present_ports 2
  open_window
  expect_delays 1000
  note "first tick: every delay display \"1000\""
  local entry preset value other got wrong
  for entry in 111:2000 108:250 110:1000 109:500; do
    preset="${entry%%:*}" value="${entry#*:}"
    click_panel "$preset"
    expect_delays "$value"
    # An increment moves one delay away from the preset; the highlight stays.
    click_panel "${INCREMENT[2]}"
    for _ in $(seq 20); do
      delays | grep -qx 2$'\t'"$((value + 100))" && break
      sleep 0.1
    done
    delays | grep -qx 2$'\t'"$((value + 100))" || fail "pin 2's delay after +100 on $value"
    local presets=(108 109 110 111) colours i
    for _ in $(seq 10); do
      read -r -a colours <<<"$(panel_colours "${presets[@]}")"
      wrong=""
      for i in "${!presets[@]}"; do
        other=${presets[$i]} got="${colours[$i]:-}"
        if [ "$other" = "$preset" ]; then
          [ "$got" = "$YELLOW" ] || wrong+=" Panel$other:$got"
        else
          [ "$got" = "${COLOUR[$other]}" ] || wrong+=" Panel$other:$got"
        fi
      done
      [ -z "$wrong" ] && break
      sleep 0.2
    done
    [ -z "$wrong" ] || fail "after Panel$preset:$wrong"
    note "Panel$preset: every display \"$value\", highlighted alone, also after +100 on pin 2"
  done
  close_window "$window"
  expect_exit_zero
}

# Replaces the selector's text as the operator does: the edit field has the
# focus, End, BackSpace over the old text, then the keys of the new one.
type_into_selector() {
  xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 50 "$1"
}

selector_text() { spy selector | head -n 1; }

# Waits up to about 3 s for the selector to show text.
expect_selector() {
  for _ in $(seq 10); do
    [ "$(selector_text)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

scenario_selector() {
  present_ports 7
  open_window
  poke 0x3BC 0xFF
  poke 0x3BE 0x0F
  poke 0x378 0x00
  poke 0x37A 0x0B
  poke 0x278 0x0F
  poke 0x27A 0x00
  expect_levels 0x3BC 0xFF 0x0F
  note "\$3BC selected at start, indicators show its levels"
  local x y w h
  read -r _ _ x y w h < <(spy controls | awk -F'\t' '$2 == "ComboBox" { print $1, $2, $3 }') || true
  [ -n "${h:-}" ] || fail "no selector window"
  xdotool mousemove $((x + 10)) $((y + h / 2)) click 1
  sleep 0.3
  xdotool key Down
  expect_selector '$378' || fail "Down in the selector gave '$(selector_text)'"
  expect_levels 0x378 0x00 0x0B
  note "\$378 chosen from the list: indicators show its levels"
  local text base levels
  for text in '$3BC' '$3bc' '$378 '; do
    type_into_selector "$text"
    expect_selector "$text" || fail "the selector shows '$(selector_text)' after typing '$text'"
    case "$text" in
    '$3BC') base=0x3BC levels="0xFF 0x0F" ;;
    *) base=0x278 levels="0x0F 0x00" ;;
    esac
    # shellcheck disable=SC2086
    expect_levels $base $levels
    note "'$text' typed: indicators show $(printf '$%03X' $base)"
  done
  close_window "$window"
  expect_exit_zero
  present_ports 2
}

e2e_run
