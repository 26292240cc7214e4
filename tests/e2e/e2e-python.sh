#!/usr/bin/env bash
# End-to-end checks of lptctl.py: Python scripts written for PsychoPy's
# parallel port and for pyparallel, switched to lptctl.py by their import,
# driving lptctl.exe under Wine beside the simulator; what reaches the port
# is read from the simulator's log.
#
#   e2e-python.sh SCENARIO STAGE_DIR MODULE_DIR WORK_DIR
#   e2e-python.sh --list
#
# Scenarios:
#   trigger    a PsychoPy trigger sequence (setData(code), 2 ms, setData(0),
#              ten codes): one write per call on the wire, the codes in
#              order, each code held at least the 2 ms asked
#   strobe     a pyparallel strobe (setData, setDataStrobe(False), 1 ms,
#              setDataStrobe(True)) and setInitOut: one write per call,
#              the levels' control bits (Strobe inverted, Init not), each
#              strobe at least 1 ms low
#   inputs     the data plug on the port (D0 to D4 back to Error, Select,
#              Paper Out, Ack, Busy): every getIn*, readPin of each input
#              pin and wait_for follow the data bits wired to them
#   failures   a failed transfer raises LptError with lptctl's code, line
#              and the system's error, and the next call reaches the wire;
#              no driver beside lptctl.exe raises at once, on line 0
#   ctrlc      Ctrl+C, as a console sends it to the script's process group,
#              in a pulse of a minute: lptctl cuts it short and puts the
#              pin back, the call raises KeyboardInterrupt, the close tells
#              exit code 5
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"
scenario="$1" stage="$2" module="$3" work="$4"
spy=/dev/null
e2e_begin

# Debian's Python, which the guide's 3.8 and later covers.
PYTHON=/usr/bin/python3

# py FILE: the script FILE with the module importable and lptctl.exe under
# Wine as LPTCTL names it; its standard output in $out.
py() {
  local code=0
  (cd "$work" && exec timeout 120 env PYTHONPATH="$module" PYTHONDONTWRITEBYTECODE=1 \
    LPTCTL="wine '$stage/lptctl.exe'" "$PYTHON" "$1") </dev/null >"$work/py.out" 2>"$work/py.err" || code=$?
  out="$(cat "$work/py.out")"
  echo "python $1: exit $code" >>"$log"
  cat "$work/py.out" "$work/py.err" >>"$log"
  [ "$code" = 0 ] || fail "$1 exited with $code: $(tail -n 5 "$work/py.err")"
}

# The simulator loaded, no plug on it, its registers as given, its log
# empty.
fresh_port() {
  present_ports 2
  # With a log of its own, so that a load that fails says why.
  rm -f "$work/load.log"
  lptsim state >/dev/null 2>&1 ||
    (cd "$stage" && timeout 120 wine ./lptctl.exe --log "$(windows_path "$work/load.log")" get status) \
      </dev/null >>"$log" 2>&1 || true
  lptsim state >/dev/null 2>&1 ||
    fail "lptctl did not load the simulator: $(grep -v '^transfer' "$work/load.log" 2>/dev/null | tail -n 4 | tr -d '\r' | tr '\n' ' ')"
  lptsim plug none >>"$log"
  poke 0x378 0x00
  poke 0x37A 0x00
  lptsim clear >/dev/null
}

# However a scenario ends, no plug is left on the port for the scenarios of
# other scripts.
e2e_cleanup() {
  wine "$stage/lptsim.exe" plug none </dev/null >/dev/null 2>&1 || true
}

# time_us address value of each write that reached the port since the last
# clear (a failed call is logged too, with its error).
writes_at() {
  lptsim log | awk -f "$here/simlog.awk" -f <(echo 'Entry && Kind == "W" && Succeeded { print TimeUs, Address, ValueText }')
}

scenario_trigger() {
  fresh_port
  cat >"$work/trigger.py" <<'EOF'
import time
from lptctl import ParallelPort          # was: from psychopy.parallel import ParallelPort

port = ParallelPort(address='0x0378')
codes = [1, 2, 4, 8, 16, 32, 64, 128, 0x55, 0xAA]
calls = []
for code in codes:
    t0 = time.perf_counter()
    port.setData(code)
    calls.append(time.perf_counter() - t0)
    time.sleep(0.002)                    # as core.wait(0.002)
    port.setData(0)
    time.sleep(0.010)
port.close()
calls.sort()
print("setData: median %.3f ms, longest %.3f ms" % (calls[len(calls) // 2] * 1000, calls[-1] * 1000))
EOF
  py trigger.py
  local writes result
  writes="$(writes_at)"
  result="$(awk '
    BEGIN { n = 0 }
    { t[n] = $1; w[n] = $2 " " $3; n++ }
    END {
      split("0x01 0x02 0x04 0x08 0x10 0x20 0x40 0x80 0x55 0xAA", code, " ")
      want = ""
      for (i = 1; i <= 10; i++) want = want (i > 1 ? ";" : "") "0x20 " code[i] ";0x20 0x00"
      got = ""; for (i = 0; i < n; i++) got = got (i ? ";" : "") w[i]
      if (got != want) { print "FAIL writes " got ", not " want; exit 1 }
      least = 1e9; most = 0
      for (i = 0; i < n; i += 2) { d = (t[i + 1] - t[i]) / 1000; if (d < least) least = d; if (d > most) most = d }
      if (least < 2) { printf "FAIL a code held %.3f ms, 2 asked\n", least; exit 1 }
      printf "20 writes, the codes in order, held %.3f to %.3f ms\n", least, most
    }' <<<"$writes")" || fail "${result#FAIL }"
  note "$result; $out"
}

scenario_strobe() {
  fresh_port
  cat >"$work/strobe.py" <<'EOF'
import time
from lptctl import Parallel              # was: from parallel import Parallel

p = Parallel(0)                          # $378, as pyparallel numbers it on Windows
p.setInitOut(True)                       # pin 16 high: control bit 2 set
p.setDataStrobe(True)                    # pin 1 high, idle: control bit 0 clear
for byte in b"Hi!":
    p.setData(byte)
    p.setDataStrobe(False)               # pin 1 low: bit 0 set
    time.sleep(0.001)
    p.setDataStrobe(True)
p.setInitOut(False)
p.close()
EOF
  py strobe.py
  local writes result
  writes="$(writes_at)"
  # Data is $378 (0x20), control $37A (0x22).
  result="$(awk '
    BEGIN { n = 0 }
    { t[n] = $1; w[n] = $2 " " $3; n++ }
    END {
      want = "0x22 0x04;0x22 0x04"
      split("0x48 0x69 0x21", byte, " ")
      for (i = 1; i <= 3; i++) want = want ";0x20 " byte[i] ";0x22 0x05;0x22 0x04"
      want = want ";0x22 0x00"
      got = ""; for (i = 0; i < n; i++) got = got (i ? ";" : "") w[i]
      if (got != want) { print "FAIL writes " got ", not " want; exit 1 }
      least = 1e9
      for (i = 3; i < n - 1; i += 3) { d = (t[i + 1] - t[i]) / 1000; if (d < least) least = d }
      if (least < 1) { printf "FAIL a strobe %.3f ms low, 1 asked\n", least; exit 1 }
      printf "%d writes, one a call, strobes at least %.3f ms low\n", n, least
    }' <<<"$writes")" || fail "${result#FAIL }"
  note "$result"
}

scenario_inputs() {
  fresh_port
  lptsim plug data >>"$log" || fail "lptsim plug data"
  cat >"$work/inputs.py" <<'EOF'
import lptctl

# The data plug: D0 to Error (15), D1 to Select (13), D2 to Paper Out (12),
# D3 to Ack (10), D4 to Busy (11), each input at its data pin's level.
WIRES = {15: 0, 13: 1, 12: 2, 10: 3, 11: 4}
GETTERS = {15: "getInError", 13: "getInSelected", 12: "getInPaperOut", 10: "getInAcknowledge",
           11: "getInBusy"}

pp = lptctl.Parallel(0)
psy = lptctl.ParallelPort(0x378)
port = lptctl.Port(0x378)
checked = 0
for value in [0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x15, 0x0A]:
    pp.setData(value)
    for pin, bit in WIRES.items():
        want = bool(value >> bit & 1)
        got = getattr(pp, GETTERS[pin])()
        assert got is want, "data %#04x: %s() %r, pin %d wired to D%d" % (value, GETTERS[pin], got, pin, bit)
        got = psy.readPin(pin)
        assert got == int(want), "data %#04x: readPin(%d) %r" % (value, pin, got)
        assert port.read_pin(pin) is want
        assert port.wait_for(pin, want, 1) is True, "data %#04x: wait_for(%d, %r)" % (value, pin, want)
        checked += 1
# A level that does not come: False at the time limit, and the session goes on.
pp.setData(0x00)
assert port.wait_for(10, True, 0.2) is False
psy.setPin(5, 1)                          # D3: Ack follows
assert port.wait_for(10, True, 1) is True
for p in (pp, psy, port):
    p.close()
print("%d input readings, each through getIn*, readPin, read_pin and wait_for" % checked)
EOF
  py inputs.py
  note "lptsim plug data: $out"
}

scenario_failures() {
  fresh_port
  cat >"$work/failures.py" <<'EOF'
import subprocess, sys
import lptctl

port = lptctl.Port(0x378)
port.write_data(0x01)
subprocess.run(["wine", sys.argv[1] + "/lptsim.exe", "fail", "1", "31"], check=True,
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    port.write_data(0x02)
except lptctl.LptError as e:
    assert (e.code, e.line, e.command) == (1, 2, "write data 2"), (e.code, e.line, e.command)
    assert "error 31" in e.message, e.message
    print("raised: %s" % e)
else:
    raise SystemExit("a failed write did not raise")
port.write_data(0x03)
assert port.read_data() == 0x03
print("exit code at close: %d" % port.close())
EOF
  sed -i "s|sys.argv\[1\]|'$stage'|" "$work/failures.py"
  py failures.py
  grep -q '^exit code at close: 1$' <<<"$out" || fail "lptctl's exit code at the close: $out"
  local writes
  writes="$(writes_at | awk '{ print $2, $3 }' | tr '\n' ';')"
  [ "$writes" = "0x20 0x01;0x20 0x03;" ] || fail "writes on the wire: $writes"
  note "$(head -n 1 <<<"$out"); the next write reached the wire"

  local run="$work/nodriver-run"
  rm -rf "$run" && mkdir -p "$run"
  cp "$stage/lptctl.exe" "$run/"
  unload_driver
  cat >"$work/nodriver.py" <<EOF
import lptctl

try:
    lptctl.Port(0x378, lptctl=["wine", "$run/lptctl.exe"])
except lptctl.LptctlEnded as e:
    raise SystemExit("lptctl ended without line 0's status: %s" % e)
except lptctl.LptError as e:
    assert (e.code, e.line) == (1, 0), (e.code, e.line)
    assert "cannot be opened: error 2" in e.message, e.message
    print("raised: %s" % e)
else:
    raise SystemExit("no driver, and no exception")
EOF
  py nodriver.py
  ! registered || fail "the service lptwdmio is still registered"
  record_gone
  note "$out"
}

scenario_ctrlc() {
  fresh_port
  cat >"$work/ctrlc.py" <<'EOF'
import signal, time
import lptctl

# Started in the background, Python would ignore SIGINT; from a console it
# takes it as KeyboardInterrupt.
signal.signal(signal.SIGINT, signal.default_int_handler)
port = lptctl.Port(0x378)
t0 = time.monotonic()
try:
    port.pulse(2, 60000)
    print("the pulse ran to its end")
except KeyboardInterrupt:
    print("KeyboardInterrupt after %.1f s" % (time.monotonic() - t0))
print("exit code %d" % port.close())
EOF
  # A process group of its own, as a console's foreground job: Python and
  # lptctl under Wine in it, and nothing else (timeout would hand the
  # signal on once more), so its end is watched here.
  (cd "$work" && exec setsid env PYTHONPATH="$module" PYTHONDONTWRITEBYTECODE=1 \
    LPTCTL="wine '$stage/lptctl.exe'" "$PYTHON" ctrlc.py) </dev/null >"$work/py.out" 2>"$work/py.err" &
  local pid=$!
  pulse_started() { [ -n "$(writes_at)" ]; }
  ended() { ! kill -0 "$pid" 2>/dev/null; }
  poll 60 pulse_started || { kill -KILL -- "-$pid" || true; fail "the pulse never began: $(cat "$work/py.err")"; }
  sleep 1
  kill -INT -- "-$pid" || fail "no process group $pid"
  poll 30 ended || { kill -KILL -- "-$pid" || true; fail "the script still runs 30 s after Ctrl+C"; }
  local code=0
  wait "$pid" || code=$?
  cat "$work/py.out" "$work/py.err" >>"$log"
  [ "$code" = 0 ] || fail "the script exited with $code: $(tail -n 5 "$work/py.err")"
  grep -Eq '^KeyboardInterrupt after [0-9.]+ s$' "$work/py.out" || fail "no KeyboardInterrupt: $(cat "$work/py.out")"
  grep -qx 'exit code 5' "$work/py.out" || fail "lptctl's exit code: $(cat "$work/py.out")"
  local writes
  writes="$(writes_at | awk '{ print $2, $3 }' | tr '\n' ';')"
  [ "$writes" = "0x20 0x01;0x20 0x00;" ] || fail "writes on the wire: $writes (pin 2 up, then back)"
  note "$(head -n 1 "$work/py.out"), pin 2 back on the wire, $(tail -n 1 "$work/py.out")"
}

e2e_run
