#!/usr/bin/env bash
# End-to-end checks of the main window: the real lpttest.exe under Wine on
# the group's Xvfb display, beside the simulator, driven with xdotool, seen
# through screenshots and through e2espy.exe (what Win32 tells of its
# windows).
#
#   e2e-window.sh SCENARIO STAGE_DIR SPY_EXE WORK_DIR
#   e2e-window.sh --list [win32]
#
# Scenarios ("32": the 32-bit build runs it too):
#   nodriver  32  no LPTWDMIO.SYS beside the program: the ERROR box with the
#                 error number, OK only, no icon, above other windows; OK
#                 ends the program with exit code 0 and no service
#                 registration is left
#   window        caption, position and client size, stacking, every
#                 panel's rectangle, the colours of the panels the refresh
#                 never paints, the selector with the simulator's default
#                 port; closing the window ends with exit code 0
#   ports     32  the selector lists exactly the ports the simulator
#                 presents
#   menu          each menu item opens its ownerless box with its caption
#                 and text; a second box opens while the first is up
#   picture   32  the live window, as ./run.sh takes it, is the README's
#                 picture (docs/screenshot.png, made by the 64-bit program)
#                 pixel for pixel but for the selector's blinking caret: so
#                 the 32-bit build looks exactly as the 64-bit one, and the
#                 picture is current
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" work="$4"
e2e_begin

scenario_nodriver() {
  local run="$work/nodriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lpttest.exe" "$run/"
  unload_driver
  start "$run"
  local box
  box="$(wait_box ERROR)" || fail "no ERROR box (or the program ended first)"
  local text buttons icons
  text="$(cut -f3 <<<"$box")" buttons="$(cut -f4 <<<"$box")" icons="$(cut -f5 <<<"$box")"
  note "box: $text"
  [ "$text" = 'Ошибка при создании объекта Lpt,  драйвер ERROR,  код = 2' ] || fail "box text: '$text'"
  [ "$buttons" = 1 ] || fail "$buttons buttons"
  [ "$icons" = 0 ] || fail "$icons icons"
  # A start that lost the foreground while it was slow: the box still in front.
  [ "$(cut -f6 <<<"$box")" = 1 ] || fail "the box is not topmost"
  note "box: OK only, no icon, topmost"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "could not press OK"
  expect_exit_zero
  ! registered || fail "the service lptwdmio is still registered"
  note "no registration left"
}

scenario_window() {
  present_ports 2
  start "$stage"
  local window
  window="$(wait_window "$program")" || fail "the window did not appear"
  spy windows | awk -F'\t' -v c="$CAPTION" '$2 == "TForm1" && $3 == c' | grep -q . ||
    fail "no TForm1 window under its caption: $(spy windows)"
  note "window under its caption"

  local frame
  frame="$(spy frame)"
  [ "$(cut -f1 <<<"$frame" | cut -d' ' -f1,2)" = "261 62" ] || fail "window at $(cut -f1 <<<"$frame")"
  [ "$(cut -f2 <<<"$frame")" = "551 555" ] || fail "client area $(cut -f2 <<<"$frame")"
  note "window at 261,62, client area 551 x 555"

  local stacking
  stacking="$(spy stacking | awk -F'\t' '$2 != $3 { print $1 ": " $3 " instead of " $2 }')"
  [ -z "$stacking" ] || fail "stacking: $stacking"
  note "children stacked as described"

  # Rectangles: every panel where the description puts it.
  local expected actual
  expected="$(spy layout)"
  actual="$(spy controls | awk -F'\t' '$2 == "TPanel" { print $1 "\t" $3 }' | sort -n)"
  [ "$(wc -l <<<"$expected")" = 111 ] || fail "layout lists $(wc -l <<<"$expected") panels"
  local mismatches
  mismatches="$(join -t $'\t' -j 1 <(awk -F'\t' '{ print $1 "\t" $2 "\t" $3 }' <<<"$expected" | sort -k1,1) \
    <(sort -k1,1 <<<"$actual") | awk -F'\t' '$3 != $4 { print $2 ": " $4 " instead of " $3 }')"
  [ -z "$mismatches" ] || fail "panels out of place: $mismatches"
  [ "$(join -t $'\t' <(cut -f1 <<<"$expected" | sort) <(cut -f1 <<<"$actual" | sort) | wc -l)" = 111 ] ||
    fail "not every panel is a window of its own"
  note "111 panels in place"

  # Colours, one pixel inside each panel's bevel. The refresh paints the 36
  # indicators (switch and cycle cells, rings) from the port, so only the
  # other panels keep the colour of the description.
  sleep 1
  local shot="$work/window.png" raw="$work/window.rgb" width
  import -window root "$shot" || fail "no screenshot"
  convert "$shot" -depth 8 "rgb:$raw"
  width="$(identify -format '%w' "$shot")"
  local refreshed=" 9 10 11 12 15 16 17 18 19 20 21 22 57 58 59 60 3 5 7 8 85 86 87 88 24 25 26 27 28 29 30 31 32 33 34 35 "
  local id name rect colour x y got checked=0 wrong=""
  while IFS=$'\t' read -r id name rect colour; do
    [[ "$refreshed" == *" $id "* ]] && continue
    read -r x y _ <<<"$rect"
    got="$(pixel "$raw" "$width" $((x + 3)) $((y + 3)))"
    checked=$((checked + 1))
    [ "$got" = "$colour" ] || wrong+=" $name:$got(not $colour)"
  done <<<"$expected"
  [ -z "$wrong" ] || fail "colours:$wrong (screenshot $shot)"
  note "$checked panels in the colours of the description"

  local selector
  selector="$(spy selector)"
  [ "$selector" = $'$378\n$378' ] || fail "selector: $(tr '\n' '|' <<<"$selector")"
  note "selector: \$378"

  close_window "$window"
  expect_exit_zero
}

scenario_ports() {
  local mask expect window selector
  for mask in 7 5 2 0; do
    case $mask in
    7) expect=$'$3BC\n$3BC\n$378\n$278' ;;
    5) expect=$'$3BC\n$3BC\n$278' ;;
    2) expect=$'$378\n$378' ;;
    0) expect='' ;;
    esac
    present_ports "$mask"
    start "$stage"
    window="$(wait_window "$program")" || fail "the window did not appear (ports $mask)"
    selector="$(spy selector)"
    [ "$selector" = "$expect" ] || fail "ports $mask: selector $(tr '\n' '|' <<<"$selector")"
    note "ports $mask: $(tr '\n' '|' <<<"$selector")"
    close_window "$window"
    expect_exit_zero
  done
  present_ports 2
}

scenario_menu() {
  present_ports 2
  start "$stage"
  local window
  window="$(wait_window "$program")" || fail "the window did not appear"
  local item caption prefix suffix boxes box
  for item in 0 1 2; do
    case $item in
    0) caption=' Сообщение о программе ' prefix='Для написания программы использована информация с сайта '
       suffix='     В бесконечный цикл вставлена задержка и процедура переключения . Вот и весь алгоритм программы ' ;;
    1) caption=' Сообщение о авторе ' prefix='Автор: ' suffix='  ' ;;
    2) caption=' Сообщение о сотрудничестве '
       prefix='Заинтересованным вышлю исходный код программы и дам консультацию всего за 1 у.е.  Мой кошелёк '
       suffix='. ' ;;
    esac
    # The menu from the keyboard: F10 takes the menu bar, Right moves along it.
    xdotool mousemove --window "$window" 8 40 click 1
    sleep 0.3
    xdotool key F10
    for _ in $(seq "$item"); do xdotool key Right; done
    xdotool key Return
    box=""
    for _ in $(seq 20); do
      box="$(spy boxes | awk -F'\t' -v c="$caption" '$2 == c')"
      [ -n "$box" ] && break
      sleep 0.3
    done
    [ -n "$box" ] || fail "no box '$caption' after menu item $item"
    local text
    text="$(cut -f3 <<<"$box")"
    [[ "$text" == "$prefix"* && "$text" == *"$suffix" ]] || fail "box '$caption': '$text'"
    # Ownerless and not kept above other windows: only the start-up box is.
    [ "$(cut -f4,5,6 <<<"$box")" = $'1\t0\t0' ] ||
      fail "box '$caption': buttons, icons, topmost $(cut -f4,5,6 <<<"$box")"
    boxes="$(spy boxes | wc -l)"
    [ "$boxes" = $((item + 1)) ] || fail "$boxes boxes open after item $item"
    note "item $item: box '$caption' ($boxes open)"
  done
  for box in $(spy boxes | cut -f1); do spy press "$box" >/dev/null; done
  for _ in $(seq 20); do
    [ -z "$(spy boxes)" ] && break
    sleep 0.3
  done
  [ -z "$(spy boxes)" ] || fail "boxes still open after OK"
  close_window "$window"
  expect_exit_zero
}

scenario_picture() {
  local reference
  reference="$(cd "$(dirname "$0")/../.." && pwd)/docs/screenshot.png"
  present_ports 2
  start "$stage"
  local window
  window="$(wait_window "$program")" || fail "the window did not appear"
  # As ./run.sh: the refresh has painted the indicators by then.
  sleep 2
  local shot="$work/picture.png"
  import -window "$window" "$shot" || fail "no screenshot"
  # The selector's edit field holds the caret, which blinks: left out of
  # both pictures, in the window's own coordinates.
  local wx wy cx cy cw ch
  eval "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^X=/wx=/p; s/^Y=/wy=/p')"
  read -r cx cy cw ch < <(spy controls | awk -F'\t' '$2 == "ComboBox" { print $3 }') || true
  [ -n "${ch:-}" ] || fail "no selector among the controls"
  local box="rectangle $((cx - wx)),$((cy - wy)) $((cx - wx + cw - 1)),$((cy - wy + ch - 1))"
  convert "$shot" -fill black -draw "$box" "$work/picture-masked.png"
  convert "$reference" -fill black -draw "$box" "$work/reference-masked.png"
  local differ
  differ="$(compare -metric AE "$work/picture-masked.png" "$work/reference-masked.png" "$work/picture-diff.png" 2>&1)" || true
  [ "$differ" = 0 ] || fail "$differ pixels differ from docs/screenshot.png (see $work/picture-diff.png)"
  note "the window is docs/screenshot.png, pixel for pixel (selector's field left out)"
  close_window "$window"
  expect_exit_zero
}

e2e_run
