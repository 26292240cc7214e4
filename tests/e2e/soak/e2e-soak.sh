#!/usr/bin/env bash
# Bounded runs of the real lpttest.exe under load, injected faults and random
# input: under Wine on an Xvfb display, beside the simulator, driven with
# xdotool, judged by the simulator's log (streamed by e2ewatch and replayed
# by replay.awk), the process's exit code and its counts of threads and
# handles. Each run stops by itself within about SECONDS (plus the program's
# start and close) and ends with one line "figures: ..." on success.
#
#   e2e-soak.sh RUN STAGE_DIR SPY_EXE WATCH_EXE FEED_DIR WORK_DIR SECONDS
#
#   feed      both simulator devices fed random requests (simfeed from
#             FEED_DIR) for SECONDS, then the program starts against the
#             simulator it fed, a switch click reaches the register and the
#             window closes with exit code 0
#   toggles   the twelve cycles and both sweeps at delay 0, with switch
#             clicks and selector changes between $3BC and $378: every
#             write changes exactly one bit of its register
#   selector  random selector texts typed while pin 2 cycles: the window
#             keeps running and closes with exit code 0; every write still
#             changes exactly one bit
#   faults    10 % of protocol calls failing for the whole run, every worker
#             at delay 0 with switch clicks: no crash, no hang, every write
#             one bit off a successful read of its register
#   clicks    after a warm-up through every path, start and stop clicks on
#             cycles and sweeps: the program's threads and handles, read
#             from outside (procstat, beside the spy), come back to their
#             counts after the warm-up, after a third of the clicks and
#             after all of them (events: within the locks' own, see
#             LOCK_EVENTS)
#   installs  starts and closes, alternating: driver present, driver absent,
#             driver failing to start, a registration made beforehand; exit
#             code 0 each time; a run's own registration goes (at once, or
#             when its driver stops; within a minute, the late ones
#             counted), the one made beforehand stays
set -uo pipefail
scenario="$1" stage="$2" spy="$3" watch="$4" feed="$5" work="$6" seconds="$7"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../e2e-lib.sh
. "$here/../e2e-lib.sh"

# The loaded part of a run lasts SECONDS from begin_run on; the program's
# start and close come on top.
now_s() { date +%s; }
begin_run() { deadline=$(($(now_s) + seconds)); }
running() { [ "$(now_s)" -lt "$deadline" ]; }

# Cells per pin in pin order, from the program's own tables.
read_rows
CYCLES=() STOPS=() SWITCHES=() DECREMENTS=()
for pin in "${PINS[@]}"; do
  CYCLES+=("${CYCLE[$pin]}") STOPS+=("${STOP[$pin]}") SWITCHES+=("${SWITCH[$pin]}") DECREMENTS+=("${DECREMENT[$pin]}")
done
# Both sweeps' start panels.
SWEEP_STARTS=("${SWEEP_START[left-to-right]}" "${SWEEP_START[right-to-left]}")

declare -A CX CY
# await_window WHAT: the started program's window in window; when it does
# not come, what became of the program: still running (with its threads
# and handles) or ended (with its exit code).
await_window() {
  local since
  since=$(now_ms)
  window="$(wait_window "$program")" && return 0
  if kill -0 "$program" 2>/dev/null; then
    fail "$1: no window $((($(now_ms) - since) / 1000)) s after the start; the program still runs ($(counts))"
  fi
  wait "$program"
  fail "$1: the program ended with exit code $? before its window appeared"
}
# launch PORTS [ARGS...]: the program from the run folder with the given
# ports present and the command line ARGS, its panels' centres, and the
# first refresh tick behind it.
launch() {
  present_ports "$1"
  shift
  start "$stage" $((seconds + 180)) "$@"
  await_window launch
  local name rect x y w h
  while IFS=$'\t' read -r _ name rect _; do
    read -r x y w h <<<"$rect"
    CX[$name]=$((x + w / 2)) CY[$name]=$((y + h / 2))
  done < <(spy layout)
  [ -n "${CX[${CYCLE[2]}]:-}" ] || fail "no layout from e2espy"
  read -r _ _ x y w h < <(spy controls | awk -F'\t' '$2 == "ComboBox" { print $1, $2, $3 }')
  [ -n "${h:-}" ] || fail "no selector window"
  SELECTOR_X=$((x + 10)) SELECTOR_Y=$((y + h / 2))
  sleep 0.5
  focus_window "$window"
}

# The delays not at 0, as "pin P=TEXT", one a line.
delay_texts() { spy delays | awk -F'\t' '$2 != "0" { print "pin " $1 "=" $2 }'; }
delays_at_zero() { [ -z "$(delay_texts)" ]; }
selector_text() { spy selector | head -n 1; }
selector_shows() { [ "$(selector_text)" = "$1" ]; }
# Every delay to 0: the "500" preset, then five decrements of 100 for each
# pin; the window handles the clicks in order, so the delays are looked at
# until all show 0.
delays_to_zero() {
  local cells=(Panel109) cell i
  for cell in "${DECREMENTS[@]}"; do
    for i in 1 2 3 4 5; do cells+=("$cell"); done
  done
  click "${cells[@]}"
  poll 30 delays_at_zero || fail "delays not at 0: $(delay_texts)"
}

# Guards: however the script ends, nothing a run started outlives it. The
# EXIT trap makes the stream's stop file, so its streamer ends; ends an
# injected failure rate, which outlives the program in the loaded simulator
# and would cost the tests after this one their toggles; and ends a window
# manager a run started. Each is set while the run needs it. Beyond them,
# the program runs under timeout (launch) and the streamer stops by itself,
# both a few minutes after SECONDS.
stopfile=""
rate_on=""
wm=""
trap '[ -n "$stopfile" ] && touch "$stopfile"; [ -n "$rate_on" ] && lptsim fail --rate 0 >/dev/null 2>&1
  [ -n "$wm" ] && kill "$wm" 2>/dev/null' EXIT

# The log streamed from now until stream_end, in the lines of lptsim log
# (e2ewatch stream), then replayed register by register.
stream_start() {
  lptsim clear >/dev/null
  stopfile="$work/$1.stop.$$"
  wine "$watch" stream $((seconds + 240)) "$stopfile" </dev/null >"$work/$1.stream" 2>>"$log" &
  streamer=$!
  sleep 0.5
}
stream_end() {
  touch "$stopfile"
  wait "$streamer" || fail "streaming the log: $(grep '^error' "$work/$1.stream" | tr -d '\r')"
  tr -d '\r' <"$work/$1.stream" >"$work/$1.transfers" && rm -f "$work/$1.stream" "$stopfile"
  stopfile=""
}
replay() {
  local tag="$1" result
  shift
  result="$(awk "$@" -f "$here/../simlog.awk" -f "$here/replay.awk" "$work/$tag.transfers")" || fail "$tag: $(sed -n 's/^FAIL //p' <<<"$result")"
  REPLAY="$result"
}
figure() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$REPLAY"; }

# A change of the selected port as the operator makes it: a click into the
# selector, then Down ($3BC to $378) or Up (back).
toggle_selector() {
  local key=Down
  [ $((selector_changes % 2)) = 1 ] && key=Up
  xdotool mousemove "$SELECTOR_X" "$SELECTOR_Y" click 1 sleep 0.1 key "$key"
  selector_changes=$((selector_changes + 1))
}

# Random switch clicks, a few per xdotool run.
random_switches() {
  local cells=() i
  for i in 1 2 3 4; do cells+=("${SWITCHES[RANDOM % 12]}"); done
  click "${cells[@]}"
  switch_clicks=$((switch_clicks + 4))
}

close_and_wait() {
  close_window "$window"
  expect_exit_zero
}

toggles() {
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

selector() {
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

faults() {
  # The diagnostic log on, as a test bench left running would have it: it
  # must grow with the kinds of failure, not with the failures.
  local faultlog="$work/faults-log.txt"
  rm -f "$faultlog"
  launch 2 /log "$(winepath -w "$faultlog" 2>>"$log" | tr -d '\r')"
  delays_to_zero
  stream_start faults
  rate_on=1
  lptsim fail --rate 100 >/dev/null || fail "no rate injection in the simulator"
  click "${CYCLES[@]}" "${SWEEP_STARTS[@]}"
  begin_run
  switch_clicks=0
  while running; do
    random_switches
    sleep 0.3
  done
  # A hung UI thread would not answer e2espy. Twelve windows asked, not
  # every one: on a busy machine asking all of them took up to 17 s.
  timeout 20 wine "$spy" delays </dev/null >/dev/null 2>>"$log" || fail "the window does not answer"
  close_and_wait
  lptsim fail --rate 0 >/dev/null || fail "the failure rate does not end"
  rate_on=""
  stream_end faults
  replay faults
  local calls failed
  calls="$(figure calls)" failed="$(figure failed_calls)"
  [ "$calls" -gt 0 ] || fail "no protocol calls"
  local share
  share="$(awk -v f="$failed" -v c="$calls" 'BEGIN { printf "%.1f", 100 * f / c }')"
  # Each kind of failure (call, register, error): its first line, then at
  # most one summary a second and one at the close, over the time the log
  # itself shows for that kind (the run's length is no measure: under the
  # 32-bit route the program runs well past it).
  local kinds lines bytes crowded
  bytes="$(stat -c %s "$faultlog")"
  tr -d '\r' <"$faultlog" >"$work/faults-log.unix"
  kinds="$(grep -c 'transfer failed: .*, error [0-9]*$' "$work/faults-log.unix")"
  lines="$(grep -c 'transfer failed: ' "$work/faults-log.unix")"
  [ "$kinds" -gt 0 ] || fail "no failure in the diagnostic log"
  crowded="$(awk '/transfer failed: / {
      split($2, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
      k = $0; sub(/.*transfer failed: /, "", k)
      if (match(k, /, error [0-9]+/)) k = substr(k, 1, RSTART + RLENGTH - 1)
      if (k in last && s < last[k]) s += 86400 # past midnight
      n[k]++; if (!(k in first)) first[k] = s; last[k] = s
    }
    END { for (k in n) if (n[k] > last[k] - first[k] + 3) printf "%d lines over %.1f s: %s\n", n[k], last[k] - first[k], k }
  ' "$work/faults-log.unix")"
  [ -z "$crowded" ] || fail "the log outgrew a line a second per kind: $crowded"
  echo "figures: $calls protocol calls, $failed failed by injection ($share %), $(figure toggles) toggles each one bit" \
    "off a successful read; no crash, no hang, exit code 0; diagnostic log $bytes bytes, $lines failure lines of $kinds kinds"
}

feed() {
  wine "$feed/simfeed.exe" --seconds "$seconds" --requests 1000000000 --keep </dev/null >"$work/feed.out" 2>>"$log"
  local rc=$?
  tr -d '\r' <"$work/feed.out" >>"$log"
  [ $rc = 0 ] || fail "simfeed: $(tr -d '\r' <"$work/feed.out" | grep -E 'MISMATCH|FAIL|seed' | head -n 3)"
  local fed seed
  fed="$(tr -d '\r' <"$work/feed.out" | sed -n 's/^fed //p')"
  seed="$(tr -d '\r' <"$work/feed.out" | sed -n 's/^seed //p')"
  # The program against the simulator just fed: a switch click reaches the
  # data register, and the window closes as usual.
  launch 2
  local before after
  before="$(peek 0x378)"
  click "${SWITCH[2]}"
  sleep 0.5
  after="$(peek 0x378)"
  [ $((before ^ after)) = 1 ] || fail "a click on pin 2 took data \$378 from $before to $after"
  close_and_wait
  echo "figures: fed $fed (seed $seed); the program then started against it, a switch click reached \$378, exit code 0"
}

# The registration of the driver service as Wine's service manager has it.
registered() { sc_tool query lptwdmio >/dev/null; }
# Stops the driver the way an operator would; a registration marked for
# deletion goes with it.
stop_driver() {
  sc_tool stop lptwdmio >>"$log"
  for _ in $(seq 50); do
    sc_tool query lptwdmio | grep -q 'STATE.*STOPPED' && return 0
    registered || return 0
    sleep 0.1
  done
}
gone_within() {
  for _ in $(seq 30); do
    registered || return 0
    sleep 0.2
  done
  return 1
}
# A registration the program marked for deletion goes when the manager lets
# go of its record; Wine's manager is now and then seconds late. Up to a
# minute is taken, a removal later than gone_within's 6 s noted in the log
# and the slowest kept for the figures; beyond that the run quotes what the
# program's log says it did at its close, and counts the service hosts still
# running.
slowest_removal=0
removed_within_a_minute() {
  local since waited
  since=$(now_ms)
  while registered; do
    if [ $(($(now_ms) - since)) -ge 60000 ]; then
      local closing
      closing="$(tr -d '\r' <"$installs_log" 2>/dev/null | grep -o 'close: [^,]*' | paste -sd ';' | sed 's/;/; /g')"
      fail "$1: the run's registration is still there a minute on; the program's log: ${closing:-no close lines};" \
        "$(pgrep -c -f 'winedevice\.exe') service hosts run"
    fi
    sleep 0.2
  done
  waited=$((($(now_ms) - since) / 1000))
  [ "$waited" -ge 6 ] || return 0
  echo "$1: the registration went $waited s after the run ended" >>"$log"
  [ "$waited" -gt "$slowest_removal" ] && slowest_removal=$waited
  return 0
}
# The program from DIR with its diagnostic log, the last start's only.
start_logged() {
  rm -f "$installs_log"
  start "$1" 120 /log "$installs_log_w"
}

# The start-up message box, OK pressed, the program's exit code 0.
expect_error_box() {
  local box
  box="$(wait_box ERROR)" || fail "$1: no ERROR box (or the program ended first)"
  spy press "$(cut -f1 <<<"$box")" >/dev/null || fail "$1: could not press OK"
  expect_exit_zero >/dev/null
}

installs() {
  # With no window manager Wine spends some 2 s on each top-level window it
  # takes down (the window, then the box), waiting for a state change that
  # only a manager sends; an operator's desktop has one.
  evilwm --fn fixed >>"$log" 2>&1 &
  wm=$!
  sleep 0.5
  kill -0 "$wm" 2>/dev/null || fail "the window manager did not start"
  local absent="$work/installs-absent" failing="$work/installs-failing"
  rm -rf "$absent" "$failing" && mkdir -p "$absent" "$failing"
  cp "$stage/lpttest.exe" "$absent/" && cp "$stage/lpttest.exe" "$failing/"
  # A file under the driver's name that no service host can load.
  printf 'not a driver\n' >"$failing/LPTWDMIO.SYS"
  present_ports 2
  lptsim unload lptsim >/dev/null 2>&1
  stop_driver
  sc_tool delete lptwdmio >>"$log"
  gone_within || fail "a registration of lptwdmio is left from before"
  local driver
  driver="$(winepath -w "$stage/LPTWDMIO.SYS" 2>/dev/null)"
  # The runs that register the driver keep a diagnostic log, as a test
  # bench would: it tells what the program did should a registration stay.
  installs_log="$work/installs-log.txt"
  installs_log_w="$(winepath -w "$installs_log" 2>>"$log" | tr -d '\r')"
  local runs=0 target="${INSTALL_RUNS:-200}" count=(0 0 0 0)
  begin_run
  while [ "$runs" -lt "$target" ] && running; do
    local mode=$((runs % 4))
    case $mode in
    0) # Driver present: the run registers it, and deletes the registration
      # while the driver runs, so it goes when the driver stops.
      start_logged "$stage"
      await_window present
      close_window "$window"
      expect_exit_zero >/dev/null
      stop_driver
      removed_within_a_minute present
      ;;
    1) # Driver absent: the ERROR box, no registration left.
      start "$absent" 120
      expect_error_box absent
      ! registered || fail "absent: a registration is left"
      ;;
    2) # Driver failing to start: the ERROR box, the registration deleted.
      start_logged "$failing"
      expect_error_box failing
      removed_within_a_minute failing
      ;;
    3) # A registration made beforehand is the operator's: left in place.
      sc_tool create lptwdmio type= kernel start= demand binPath= "$driver" >>"$log" ||
        fail "beforehand: sc create"
      start "$stage" 120
      await_window beforehand
      close_window "$window"
      expect_exit_zero >/dev/null
      registered || fail "beforehand: the registration made before the run is gone"
      stop_driver
      sc_tool delete lptwdmio >>"$log"
      gone_within || fail "beforehand: the registration could not be removed afterwards"
      ;;
    esac
    count[mode]=$((count[mode] + 1))
    runs=$((runs + 1))
  done
  echo "figures: $runs starts and closes, exit code 0 each (driver present ${count[0]}, absent ${count[1]}," \
    "failing ${count[2]}, registered beforehand ${count[3]}); every registration a run made went, the one made" \
    "beforehand stayed$([ "$slowest_removal" -gt 0 ] && echo "; the slowest went $slowest_removal s after its run ended")"
}

# The program's threads and handles as the system counts them:
# "threads T handles H events E", E of the H handles events.
procstat="$(dirname "$spy")/procstat.exe"
counts() { wine "$procstat" lpttest.exe </dev/null 2>>"$log" | tr -d '\r'; }
# handles FILE: the program's open handles, one a line, sorted.
handles() { wine "$procstat" lpttest.exe --handles </dev/null 2>>"$log" | tr -d '\r' | grep '^handle' | sort >"$1"; }
# The handles open now that were not at the baseline, as one line.
new_handles() {
  handles "$work/clicks-handles-after.txt"
  comm -13 "$work/clicks-handles-before.txt" "$work/clicks-handles-after.txt" | tr '\n' ';'
}
# A call in flight holds a handle for a moment (and the refresh calls every
# 20 ms): the idle counts are the least seen in ten readings.
idle_counts() {
  local got least=""
  for _ in $(seq 10); do
    got="$(counts)"
    [[ "$got" == threads* ]] || { echo "$got"; return; }
    if [ -z "$least" ] || [ "$(awk '{ print $4 }' <<<"$got")" -lt "$(awk '{ print $4 }' <<<"$least")" ]; then
      least="$got"
    fi
  done
  echo "$least"
}

# The events a lock makes: the thread library (winpthreads) gives a lock an
# event the first time a thread has to wait for it, and keeps it as long as
# the lock lives. When that first wait comes is chance: the thread library's
# own lock, taken by each new thread while its maker may still hold it,
# met one after the first 1,708 clicks of a run and before the baseline in
# another. A program has a fixed number of locks that live as long as it
# does (ours: the two register locks, the log's, the failure log's and the
# workers' wait; the thread library's own few), so at most this many such
# events come after the baseline, at any length of run. A handle lost per
# worker or per click passes it within the first few dozen workers.
LOCK_EVENTS=16
# counts_hold BASELINE: polls for up to 30 s until the threads are those of
# the baseline, the handles other than events no more than its (handles
# under Wine drop below an idle count after the first workers; never seen
# to rise above it), and the events no more than its plus LOCK_EVENTS.
# Prints the last counts read; false when they never held.
counts_hold() {
  local got want_threads want_handles want_events
  read -r _ want_threads _ want_handles _ want_events <<<"$1"
  for _ in $(seq 60); do
    got="$(counts)"
    # shellcheck disable=SC2086
    set -- $got
    if [ "${1:-}" = threads ] && [ "$2" = "$want_threads" ] &&
      [ $(($4 - $6)) -le $((want_handles - want_events)) ] && [ "$6" -le $((want_events + LOCK_EVENTS)) ]; then
      echo "$got"
      return 0
    fi
    sleep 0.5
  done
  echo "$got"
  return 1
}

# The program's own log tells how far it has got: every start click it has
# handled made a worker (or a line saying why not), and every worker that
# ended wrote so.
handled_starts() { grep -cE '^[^ ]+ [^ ]+ \[[0-9]+\] worker .*: (begins|not created)' "$winlog"; }
ended_workers() { grep -cE '^[^ ]+ [^ ]+ \[[0-9]+\] worker .*: ends' "$winlog"; }
starts_at_least() { [ "$(handled_starts)" -ge "$1" ]; }
ends_at_least() { [ "$(ended_workers)" -ge "$1" ]; }

# send_clicks SECONDS TARGET: random start and stop clicks on cycles and
# sweeps for SECONDS or until TARGET clicks; sets sent and starts. The
# program's handled starts are counted from first.
send_clicks() {
  local chain i k until=$(($(now_s) + $1))
  sent=0 starts=0
  while [ "$sent" -lt "$2" ] && [ "$(now_s)" -lt "$until" ]; do
    # 28 start and stop clicks per xdotool run, in pairs on different
    # cells so that no two clicks in a row make a double click.
    chain=()
    for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
      k=$((RANDOM % 14))
      if [ $k -lt 12 ]; then chain+=("${CYCLES[k]}" "${STOPS[k]}")
      elif [ $k = 12 ]; then chain+=("${SWEEP_START[left-to-right]}" "${SWEEP_STOP[left-to-right]}")
      else chain+=("${SWEEP_START[right-to-left]}" "${SWEEP_STOP[right-to-left]}")
      fi
    done
    click "${chain[@]}"
    sent=$((sent + 28)) starts=$((starts + 14))
    # xdotool returns once the X server has the clicks; the sender keeps
    # at most ten runs ahead of what the program has handled, so the
    # clicks sent within the time are handled soon after it.
    poll 30 starts_at_least $((first + starts - 140)) ||
      fail "the program stays more than 140 start clicks behind: $(($(handled_starts) - first)) of $starts handled"
  done
  poll 60 starts_at_least $((first + starts)) ||
    fail "of $starts start clicks sent, the program handled $(($(handled_starts) - first))"
  local made
  made="$(handled_starts)"
  poll 30 ends_at_least "$made" ||
    fail "of $made workers, $(ended_workers) ended after their stop clicks"
}

# Every path the clicks take, once, before the baseline, so that what the
# program, the runtime and the system make on a path's first use belongs to
# it: each cycle and both sweeps started and stopped, then a cycle and a
# sweep started while every transfer fails.
warm_up() {
  local k first made
  first="$(handled_starts)"
  for k in $(seq 0 11); do click "${CYCLES[k]}" "${STOPS[k]}"; done
  click "${SWEEP_START[left-to-right]}" "${SWEEP_STOP[left-to-right]}" "${SWEEP_START[right-to-left]}" "${SWEEP_STOP[right-to-left]}"
  rate_on=1
  lptsim fail --rate 100 >/dev/null || fail "no rate injection in the simulator"
  click "${CYCLES[0]}" "${SWEEP_START[left-to-right]}"
  poll 30 grep -q 'transfer failed' "$winlog" || fail "no failed transfer in the warm-up"
  click "${STOPS[0]}" "${SWEEP_STOP[left-to-right]}"
  lptsim fail --rate 0 >/dev/null || fail "the failure rate does not end"
  rate_on=""
  poll 30 starts_at_least $((first + 16)) ||
    fail "of the warm-up's 16 starts, the program handled $(($(handled_starts) - first))"
  made="$(handled_starts)"
  poll 30 ends_at_least "$made" || fail "of $made workers, $(ended_workers) ended after the warm-up"
}

clicks() {
  winlog="$work/clicks-log.txt"
  rm -f "$winlog"
  launch 2 /log "$(winepath -w "$winlog" 2>>"$log" | tr -d '\r')"
  click Panel108 # "250": a stopped cycle ends within 250 ms, a sweep within its pass
  warm_up
  sleep 1
  local before
  before="$(idle_counts)"
  [[ "$before" == threads* ]] || fail "no counts of the program: $before"
  handles "$work/clicks-handles-before.txt"
  # The counts see a worker: one running cycle is one thread more.
  local base one
  base="$(awk '{ print $2 }' <<<"$before")"
  click "${CYCLE[2]}"
  sleep 0.5
  one="$(counts)"
  click "${STOP[2]}"
  [ "$(awk '{ print $2 }' <<<"$one")" = $((base + 1)) ] || fail "with one cycle running: $one, idle: $before"
  # Two looks at the counts: after a third of the clicks and after all of
  # them, each against the baseline, so the rest of the run may add nothing
  # to what its first third left but the locks' events still to come.
  local first sent starts after_third after total_sent=0 total_starts=0 target="${CLICKS:-10000}"
  first="$(handled_starts)"
  send_clicks $((seconds / 3)) $((target / 3))
  total_sent=$sent total_starts=$starts
  after_third="$(counts_hold "$before")" ||
    fail "after $sent clicks, every worker ended, the counts stay at $after_third, not those of $before" \
      "(events up to $LOCK_EVENTS more); new: $(new_handles)"
  first="$(handled_starts)"
  send_clicks $((seconds - seconds / 3)) $((target - total_sent))
  total_sent=$((total_sent + sent)) total_starts=$((total_starts + starts))
  after="$(counts_hold "$before")" ||
    fail "after $total_sent clicks, every worker ended, the counts stay at $after, not those of $before" \
      "(events up to $LOCK_EVENTS more); new: $(new_handles)"
  local new
  new="$(new_handles)"
  close_and_wait
  echo "figures: $total_sent start and stop clicks, every one handled: $((total_starts + 17))" \
    "workers started and ended; after a warm-up of every path ($before), after a third ($after_third)" \
    "and after all the clicks ($after) threads and handles back, events at most $LOCK_EVENTS more" \
    "(the locks' first waits); handles listed at the end that were not after the warm-up: ${new:-none};" \
    "exit code 0"
}

case "$scenario" in
feed | toggles | selector | faults | installs | clicks) "$scenario" ;;
*)
  echo "unknown run $scenario"
  exit 2
  ;;
esac
