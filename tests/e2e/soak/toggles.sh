# shellcheck shell=bash
# The soak run "toggles", sourced by e2e-soak.sh (which tells the runs and what
# they share): the twelve cycles and both sweeps at delay 0 under switch clicks
# and selector changes.

# A change of the selected port as the operator makes it: a click into the
# selector, then Down ($3BC to $378) or Up (back).
toggle_selector() {
  local key=Down
  [ $((selector_changes % 2)) = 1 ] && key=Up
  xdotool mousemove "$SELECTOR_X" "$SELECTOR_Y" click 1 sleep 0.1 key "$key"
  selector_changes=$((selector_changes + 1))
}

scenario_toggles() {
  launch 3 # $3BC and $378
  delays_to_zero
  stream_start toggles
  click "${CYCLES[@]}" "${SWEEP_STARTS[@]}"
  begin_run
  selector_changes=0 switch_clicks=0
  while running; do
    random_switches
    toggle_selector
    sleep 0.2
  done
  close_and_wait
  stream_end toggles
  replay toggles
  [ "$(figure port_changes)" -gt 0 ] || fail "the writes never moved between the two ports"
  echo "figures: $(figure toggles) toggles each changing one bit of its register (no lost update, no cross-port copy)," \
    "$switch_clicks switch clicks, $selector_changes selector changes, $(figure port_changes) moves of the writes between the ports"
}
