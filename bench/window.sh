#!/usr/bin/env bash
# The real lpttest.exe on the Xvfb display with a window manager (evilwm)
# running, as an operator has one. Run by scripts/bench.sh.
# 1. Answer time: bench_answer.exe sends WM_NULL to the main window one
#    message after another and times each (median, p99, max), idle and with
#    all fourteen workers at delay 0 (the "1000" preset, ten decrements of
#    100 on every pin, then the twelve cycle cells and both sweeps).
# 2. Close time: from the Alt+F4 to the end of the process, idle and with
#    the fourteen workers running, in alternating rounds; beside it, when
#    the device was let go (e2ewatch, on the simulator's clock): the
#    workers' shutdown comes before that, the window's teardown after.
# Without a window manager Wine waits 2 s for one to confirm the withdrawn
# window at every close; the figure would be that wait.
. "$(dirname "$0")/lib.sh"
# shellcheck source=../scripts/lib/wine-window.sh
. "$BENCH_ROOT/scripts/lib/wine-window.sh"
seconds="$(quick_or_full 2 8)"
rounds="$(quick_or_full 1 3)"
lptsim ports 2 --save >/dev/null
ensure_simulator

evilwm --fn fixed >>"$BENCH_WORK/wm.log" 2>&1 &
wm=$!
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; kill "$wm" 2>/dev/null' EXIT
sleep 0.5
kill -0 "$wm" 2>/dev/null || { echo "the window manager did not start" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Each pin's cycle and decrement cells, and the sweeps' start panels, from
# the program's own tables (e2espy rows and sweeps). The "1000" preset is
# Panel110.
CYCLES=() DECREMENTS=() SWEEP_STARTS=()
while IFS=$'\t' read -r _ _ _ _ _ cycle _ decrement _ _; do
  CYCLES+=("$cycle") DECREMENTS+=("$decrement")
done < <(run_exe e2espy.exe rows)
while IFS=$'\t' read -r _ start _ _; do SWEEP_STARTS+=("$start"); done < <(run_exe e2espy.exe sweeps)
[ "${#CYCLES[@]}" = 12 ] && [ "${#SWEEP_STARTS[@]}" = 2 ] || { echo "no rows from e2espy" >&2; exit 1; }

declare -A CX CY
launch() {
  (cd "$BENCH_RUN" && exec timeout 300 wine ./lpttest.exe) </dev/null >>"$BENCH_WORK/wine.log" 2>&1 &
  program=$!
  window="$(wait_window "$program" 600)" || { echo "the window did not appear" >&2; exit 1; }
  # The first refresh tick sets up the delay table.
  sleep 1
  local name rect x y w h
  while IFS=$'\t' read -r _ name rect _; do
    read -r x y w h <<<"$rect"
    CX[$name]=$((x + w / 2)) CY[$name]=$((y + h / 2))
  done < <(run_exe e2espy.exe layout)
  [ -n "${CX[${CYCLES[0]}]:-}" ] || { echo "no layout from e2espy" >&2; exit 1; }
}

click() {
  local args=() name
  for name in "$@"; do
    args+=(mousemove "${CX[$name]}" "${CY[$name]}" click --delay 0 1)
  done
  xdotool "${args[@]}"
}

# Every delay to 0, then the fourteen workers; checked on the delay displays.
start_workers() {
  local cells=(Panel110) decrement
  for decrement in "${DECREMENTS[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do cells+=("$decrement"); done
  done
  click "${cells[@]}"
  # A busy machine takes seconds over 121 clicks.
  local zero=0
  for _ in $(seq 40); do
    sleep 0.5
    zero="$(run_exe e2espy.exe delays | awk -F'\t' '{ print $2 }' | grep -cx '0' || true)"
    [ "$zero" -ge 12 ] && break
  done
  [ "$zero" -ge 12 ] || { echo "the delays did not all reach 0 ($zero displays show 0)" >&2; exit 1; }
  click "${CYCLES[@]}" "${SWEEP_STARTS[@]}"
  sleep 1
}

# Alt+F4, then the process's end, polled every 10 ms; sets CLOSE_MS, and
# DEVICE_MS from the Alt+F4 to the device's release.
timed_close() {
  focus_window "$window"
  local watch="$BENCH_WORK/watch.out" watcher
  (cd "$BENCH_RUN" && exec wine ./e2ewatch.exe closed 30) </dev/null >"$watch" 2>>"$BENCH_WORK/wine.log" &
  watcher=$!
  for _ in $(seq 300); do
    grep -q '^ready_us' "$watch" && break
    kill -0 "$watcher" 2>/dev/null || { echo "watcher: $(tr -d '\r' <"$watch")" >&2; exit 1; }
    sleep 0.02
  done
  local t0 t1
  t0="$(now_ms)"
  xdotool key alt+F4
  for _ in $(seq 1500); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.01
  done
  t1="$(now_ms)"
  kill -0 "$program" 2>/dev/null && { echo "lpttest.exe did not end" >&2; exit 1; }
  wait "$program" || { echo "lpttest.exe ended with code $?" >&2; exit 1; }
  program=""
  CLOSE_MS=$((t1 - t0))
  wait "$watcher" || { echo "watcher: $(tr -d '\r' <"$watch")" >&2; exit 1; }
  DEVICE_MS="$(tr -d '\r' <"$watch" | awk '$1 == "ready_us" { r = $2 } $1 == "closed_us" { c = $2 }
    END { printf "%.0f", (c - r) / 1000 }')"
}

echo "| Answer time to WM_NULL | messages | median | p99 | max | timed out (2 s) |"
echo "|---|---|---|---|---|---|"
idle_closes=() loaded_closes=() idle_devices=() loaded_devices=()
for round in $(seq "$rounds"); do
  progress "window: round $round, idle"
  launch
  # The window settles (the window manager's frame, the first paints).
  sleep 2
  [ "$round" = 1 ] && run_exe bench_answer.exe "idle" "$seconds"
  timed_close
  idle_closes+=("$CLOSE_MS") idle_devices+=("$DEVICE_MS")
  progress "window: round $round, 14 workers at delay 0"
  launch
  start_workers
  [ "$round" = 1 ] && run_exe bench_answer.exe "14 workers at delay 0 (target: p99 at most 50 ms)" "$seconds"
  timed_close
  loaded_closes+=("$CLOSE_MS") loaded_devices+=("$DEVICE_MS")
done
echo
printf '%s\n' "${idle_closes[@]}" >"$BENCH_WORK/close-idle.ms"
printf '%s\n' "${loaded_closes[@]}" >"$BENCH_WORK/close-loaded.ms"
read -r _ idle_mean _ idle_worst <<<"$(stats <"$BENCH_WORK/close-idle.ms")"
read -r _ loaded_mean _ loaded_worst <<<"$(stats <"$BENCH_WORK/close-loaded.ms")"
verdict="$(awk -v l="$loaded_mean" -v i="$idle_mean" 'BEGIN { print (l - i <= 100 ? "met" : "missed") }')"
echo "| Close, Alt+F4 to the end of the process, with evilwm ($rounds round(s)) | mean | worst | rounds | of which until the device was let go | Target |"
echo "|---|---|---|---|---|---|"
echo "| idle (the floor) | $idle_mean ms | $idle_worst ms | ${idle_closes[*]} ms | ${idle_devices[*]} ms | |"
echo "| 14 workers at delay 0 | $loaded_mean ms | $loaded_worst ms | ${loaded_closes[*]} ms | ${loaded_devices[*]} ms | within 100 ms of idle: $verdict |"
