#!/usr/bin/env bash
# Bounded runs of the real lpttest.exe under load, injected faults and random
# input: under Wine on an Xvfb display, beside the simulator, driven with
# xdotool, judged by the simulator's log (streamed by e2ewatch and replayed
# by replay.awk), the process's exit code and its counts of threads and
# handles. Each run stops by itself within about SECONDS (plus the program's
# start and close) and ends with one line "figures: ..." on success.
#
#   e2e-soak.sh RUN STAGE_DIR SPY_EXE WATCH_EXE FEED_DIR WORK_DIR SECONDS
#   e2e-soak.sh --list [win32]
#
# What the runs share is here; each run is the file RUN.sh beside it.
# Scenarios, the runs ("32": the 32-bit build runs it too):
#   feed          both simulator devices fed random requests (simfeed from
#                 FEED_DIR) for SECONDS, then the program starts against the
#                 simulator it fed, a switch click reaches the register and the
#                 window closes with exit code 0
#   toggles   32  the twelve cycles and both sweeps at delay 0, with switch
#                 clicks and selector changes between $3BC and $378: every
#                 write changes exactly one bit of its register
#   selector      random selector texts typed while pin 2 cycles: the window
#                 keeps running and closes with exit code 0; every write still
#                 changes exactly one bit
#   faults        10 % of protocol calls failing for the whole run, every worker
#                 at delay 0 with switch clicks: no crash, no hang, every write
#                 one bit off a successful read of its register
#   installs      starts and closes, alternating: driver present, driver absent,
#                 driver failing to start, a registration made beforehand; exit
#                 code 0 each time; a run's own registration goes (at once, or
#                 when its driver stops; within a minute, the late ones
#                 counted), the one made beforehand stays
#   clicks        after a warm-up through every path, start and stop clicks on
#                 cycles and sweeps: the program's threads and handles, read
#                 from outside (procstat, beside the spy), come back to their
#                 counts after the warm-up, after a third of the clicks and
#                 after all of them (events: within the locks' own, see
#                 LOCK_EVENTS)
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../e2e-lib.sh
. "$here/../e2e-lib.sh"
scenario="$1" stage="$2" spy="$3" watch="$4" feed="$5" work="$6" seconds="$7"
e2e_begin

# The loaded part of a run lasts SECONDS from begin_run on; the program's
# start and close come on top.
now_s() { date +%s; }
begin_run() { deadline=$(($(now_s) + seconds)); }
running() { [ "$(now_s)" -lt "$deadline" ]; }

# Cells per pin in pin order, from the program's own tables, and both
# sweeps' start panels.
CYCLES=() STOPS=() SWITCHES=() DECREMENTS=() SWEEP_STARTS=()
e2e_setup() {
  local pin
  read_rows
  for pin in "${PINS[@]}"; do
    CYCLES+=("${CYCLE[$pin]}") STOPS+=("${STOP[$pin]}") SWITCHES+=("${SWITCH[$pin]}") DECREMENTS+=("${DECREMENT[$pin]}")
  done
  SWEEP_STARTS=("${SWEEP_START[left-to-right]}" "${SWEEP_START[right-to-left]}")
}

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
  local code=0
  wait "$program" || code=$?
  fail "$1: the program ended with exit code $code before its window appeared"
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
  read -r _ _ x y w h < <(spy controls | awk -F'\t' '$2 == "ComboBox" { print $1, $2, $3 }') || true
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
# clean-up at the exit makes the stream's stop file, so its streamer ends; ends an
# injected failure rate, which outlives the program in the loaded simulator
# and would cost the tests after this one their toggles; and ends a window
# manager a run started. Each is set while the run needs it. Beyond them,
# the program runs under timeout (launch) and the streamer stops by itself,
# both a few minutes after SECONDS.
stopfile=""
rate_on=""
wm=""
e2e_cleanup() {
  [ -z "$stopfile" ] || touch "$stopfile"
  [ -z "$rate_on" ] || lptsim fail --rate 0 >/dev/null 2>&1 || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
}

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

# The program's threads and handles as the system counts them:
# "threads T handles H events E", E of the H handles events.
procstat="$(dirname "$spy")/procstat.exe"
counts() { wine "$procstat" lpttest.exe </dev/null 2>>"$log" | tr -d '\r'; }

# The run itself.
# shellcheck source=/dev/null
. "$here/$scenario.sh"
e2e_run
