# shellcheck shell=bash
# The soak run "clicks", sourced by e2e-soak.sh (which tells the runs and what
# they share): start and stop clicks on cycles and sweeps, the threads and
# handles counted from outside.

# handles FILE: the program's open handles, one a line, sorted.
handles() { wine "$procstat" lpttest.exe --handles </dev/null 2>>"$log" | tr -d '\r' | { grep '^handle' || true; } | sort >"$1"; }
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
handled_starts() { grep -cE '^[^ ]+ [^ ]+ \[[0-9]+\] worker .*: (begins|not created)' "$winlog" || true; }
ended_workers() { grep -cE '^[^ ]+ [^ ]+ \[[0-9]+\] worker .*: ends' "$winlog" || true; }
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

scenario_clicks() {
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
