# shellcheck shell=bash
# The soak run "feed", sourced by e2e-soak.sh (which tells the runs and what
# they share): both simulator devices fed random requests, then the program
# against the simulator it fed.

scenario_feed() {
  local rc=0
  wine "$feed/simfeed.exe" --seconds "$seconds" --requests 1000000000 --keep </dev/null >"$work/feed.out" 2>>"$log" ||
    rc=$?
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
