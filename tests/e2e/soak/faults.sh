# shellcheck shell=bash
# The soak run "faults", sourced by e2e-soak.sh (which tells the runs and what
# they share): 10 % of protocol calls failing while every worker runs at delay 0.

scenario_faults() {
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
