# shellcheck shell=bash
# The soak run "selector", sourced by e2e-soak.sh (which tells the runs and what
# they share): random selector texts typed while pin 2 cycles.

# A random selector text, in REPLY: the port names and near misses, digits,
# letters, blanks and signs.
random_text() {
  local alphabet='$3BC78$2bcx0 9-#' names=('$3BC' '$378' '$278' '$3bc' '$378 ' ' $278' '' 'LPT1') i n
  REPLY=""
  if [ $((RANDOM % 3)) = 0 ]; then
    REPLY="${names[RANDOM % ${#names[@]}]}"
  else
    n=$((RANDOM % 9))
    for ((i = 0; i < n; i++)); do REPLY+="${alphabet:RANDOM % ${#alphabet}:1}"; done
  fi
}

# The X key name of one character of random_text, in REPLY.
key_name() {
  case "$1" in
  '$') REPLY=dollar ;;
  ' ') REPLY=space ;;
  '-') REPLY=minus ;;
  '#') REPLY=numbersign ;;
  *) REPLY="$1" ;;
  esac
}

scenario_selector() {
  launch 7
  click Panel108 # "250"
  stream_start selector
  click "${CYCLE[2]}"
  xdotool mousemove "$SELECTOR_X" "$SELECTOR_Y" click 1
  local typed=0 target="${SELECTOR_TEXTS:-1000}" keys text batch i k
  begin_run
  while [ "$typed" -lt "$target" ] && running; do
    # Up to ten texts per xdotool run, each the old text selected and
    # erased, then the keys of the new one by name: starting a process per
    # text took most of the time. Each run's last text must show before the
    # next run: keys sent faster than a busy machine lets the window take
    # them would queue up for as long as the run lasts.
    batch=$((target - typed < 10 ? target - typed : 10))
    keys=()
    for ((i = 0; i < batch; i++)); do
      random_text
      text="$REPLY"
      keys+=(End shift+Home BackSpace)
      for ((k = 0; k < ${#text}; k++)); do
        key_name "${text:k:1}"
        keys+=("$REPLY")
      done
    done
    xdotool key --delay 1 "${keys[@]}"
    typed=$((typed + batch))
    kill -0 "$program" 2>/dev/null || fail "the program ended after $typed texts"
    poll 30 selector_shows "$text" || fail "after $typed texts the selector shows '$(selector_text)', not '$text'"
  done
  # One last text, typed at a person's pace.
  last='$378'
  xdotool key --delay 50 End shift+Home BackSpace type --delay 50 -- "$last"
  poll 30 selector_shows "$last" || fail "the selector shows '$(selector_text)' after typing '$last'"
  close_and_wait
  stream_end selector
  replay selector -v absent_ok=1
  echo "figures: $typed texts typed while pin 2 cycled, the last of every ten shown as typed, then one more; $(figure toggles) toggles each" \
    "changing one bit; closed with exit code 0"
}
