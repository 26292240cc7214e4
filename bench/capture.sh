#!/usr/bin/env bash
# lptctl's capture (watch --vcd): samples a second with --every 0 beside
# the floor of a sample straight on the device, one call of three read
# records and three calls of one (bench_capture.exe), in alternating
# rounds; and the memory of a long capture at --every 0, measured from
# outside the process (the resident set of lptctl.exe's Wine process, its
# working set) after the first minute and at the end. Run by
# scripts/bench.sh.
. "$(dirname "$0")/lib.sh"

rounds=$(quick_or_full 2 4)
seconds=$(quick_or_full 3 5)
minutes=$(quick_or_full 2 10)

lptsim ports 2 --save >/dev/null
ensure_simulator
rm -f "$BENCH_WORK"/capture-*.rate "$BENCH_WORK"/floor-*.rate
how=""
for ((r = 1; r <= rounds; r++)); do
  progress "capture: round $r of $rounds: the floor for $seconds s, then watch --vcd --every 0 for $seconds s"
  run_exe bench_capture.exe "$seconds" 1 >"$BENCH_WORK/floor-$r.rate"
  # As an operator runs it, without --log; its closing note on standard
  # error gives the samples, the log of one more short run how it sampled.
  (cd "$BENCH_RUN" && wine ./lptctl.exe --port '$378' watch --vcd capture.vcd --every 0 --for "$seconds" \
    </dev/null 2>&1 >/dev/null | tr -d '\r') >"$BENCH_WORK/capture-$r.log"
  sed -n 's/.*: \([0-9]*\) samples in \([0-9.]*\) s.*/\1 \2/p' "$BENCH_WORK/capture-$r.log" |
    awk '{ printf "%.0f\n", $1 / $2 }' >"$BENCH_WORK/capture-$r.rate"
  [ -s "$BENCH_WORK/capture-$r.rate" ] || { echo "no capture ended in round $r: see $BENCH_WORK/capture-$r.log" >&2; exit 1; }
done
rm -f "$BENCH_RUN/capture.log"
run_exe lptctl.exe --port '$378' --log capture.log watch --vcd capture.vcd --every 0 --for 0.2 >/dev/null 2>&1
how="$(tr -d '\r' <"$BENCH_RUN/capture.log" | sed -n 's/.*: \(a sample is [^:]*\).*/\1/p' | head -n 1)"
best() { sort -g | tail -n 1; }
capture=$(cat "$BENCH_WORK"/capture-*.rate | best)
batch=$(awk '$1 == "batch" { print $2 }' "$BENCH_WORK"/floor-*.rate | best)
single=$(awk '$1 == "single" { print $2 }' "$BENCH_WORK"/floor-*.rate | best)
floor=$batch
floor_name="one call of three records"
if [[ "$how" == *"three calls"* ]]; then
  floor=$single
  floor_name="three calls of one record"
fi
echo "The capture here: $how. Best of $rounds rounds of $seconds s each."
echo
echo "| Samples a second | lptctl watch --vcd --every 0 | Floor: one call of three records | Floor: three calls of one record | Capture / its floor ($floor_name) |"
echo "|---|---|---|---|---|"
awk -v c="$capture" -v b="$batch" -v s="$single" -v f="$floor" \
  'BEGIN { printf "| under Wine, the simulator | %d | %d | %d | %.1f %% |\n", c, b, s, 100 * c / f }'

# The long capture, of a wave of pin 2 at 5 ms that a second lptctl makes
# meanwhile, so that the file grows by every change: its process found by
# the file it writes.
progress "capture: memory of a $minutes-minute capture at --every 0, pin 2 waving at 5 ms"
rm -f "$BENCH_RUN/memory.vcd"
(cd "$BENCH_RUN" && exec wine ./lptctl.exe --port '$378' wave 2 5 --for $((minutes * 60 + 20)) \
  </dev/null >/dev/null 2>>"$BENCH_WORK/wine.log") &
waver=$!
sleep 2
(cd "$BENCH_RUN" && exec wine ./lptctl.exe --port '$378' watch --vcd memory.vcd --every 0 --for $((minutes * 60 + 10)) \
  </dev/null >/dev/null 2>>"$BENCH_WORK/wine.log") &
runner=$!
# The resident set of the Windows process whose command line names the
# file, in KiB.
rss() {
  local pid best=0 kib
  for pid in /proc/[0-9]*; do
    tr '\0' ' ' <"$pid/cmdline" 2>/dev/null | grep -q 'lptctl.exe.*memory.vcd' || continue
    kib="$(awk '/^VmRSS:/ { print $2 }' "$pid/status" 2>/dev/null || true)"
    echo "rss: ${pid#/proc/} $kib KiB: $(tr '\0' ' ' <"$pid/cmdline")" >&2
    [ -n "$kib" ] && [ "$kib" -gt "$best" ] && best="$kib"
  done
  echo "$best"
}
sleep 60
rss1=$(rss)
size1=$(stat -c %s "$BENCH_RUN/memory.vcd" 2>/dev/null || echo 0)
sleep $((minutes * 60 - 60))
rss2=$(rss)
size2=$(stat -c %s "$BENCH_RUN/memory.vcd" 2>/dev/null || echo 0)
wait "$runner" || { echo "the long capture failed" >&2; exit 1; }
wait "$waver" || { echo "the wave beside the long capture failed" >&2; exit 1; }
echo
echo "| Memory of a capture at --every 0 | After 1 minute | After $minutes minutes | Change |"
echo "|---|---|---|---|"
awk -v a="$rss1" -v b="$rss2" 'BEGIN { printf "| lptctl.exe resident set (VmRSS of its Wine process) | %d KiB | %d KiB | %+d KiB (%+.1f %%) |\n", a, b, b - a, a ? 100 * (b - a) / a : 0 }'
awk -v a="$size1" -v b="$size2" 'BEGIN { printf "| the VCD file meanwhile | %d bytes | %d bytes | |\n", a, b }'
echo
echo "Not measured here, an estimate: on a real port a register access is an ISA bus cycle of about 1 us, and a device call on native Windows costs a few microseconds more, so one call of three records would come to some 5 to 10 us, 100 000 to 200 000 samples a second, and three calls of one to about twice that time. A pulse shorter than one sample may fall between two samples and not show."
