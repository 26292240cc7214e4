"""A stand-in for ``lptctl run - --keep-going``: the status lines, a port
of three registers with lptctl's pin table, and the faults a test asks for
through the environment:

  LPTFAKE_RECORD  a file that gets the arguments, each line received, and
                  "end CODE" (or "killed") when it ends
  LPTFAKE_OPEN    refuse: line 0 fails with code 1; usage: a message on
                  standard error and exit 2, no status at all; mute: exit 1
                  without a word
  LPTFAKE_FAIL    "N=CODE:MESSAGE;...": line N fails so
  LPTFAKE_DIE_AT  line N ends the process, without its status line
  LPTFAKE_HOLD    with DIE_AT: a process left behind that keeps the output
                  pipe open, as Wine's services do
  LPTFAKE_STATUS  the status register (default $78)
  LPTFAKE_BAD     "N=TEXT": line N is answered with TEXT as its status line
  LPTFAKE_NOISE   "N=TEXT": line N prints TEXT (Python escapes, as bytes)
                  before its own output
"""

import os
import signal
import subprocess
import sys
import time

record_path = os.environ.get("LPTFAKE_RECORD")


def record(text):
    if record_path:
        with open(record_path, "a", encoding="utf-8") as f:
            f.write(text + "\n")


def table(name):
    result = {}
    for item in filter(None, os.environ.get(name, "").split(";")):
        number, _, rest = item.partition("=")
        result[int(number)] = rest
    return result


record("argv " + " ".join(sys.argv[1:]))
out = sys.stdout
registers = {"data": 0, "status": int(os.environ.get("LPTFAKE_STATUS", "0x78"), 0), "control": 0}
# pin: register, bit, inverted
PINS = {1: ("control", 0, True), 2: ("data", 0, False), 3: ("data", 1, False), 4: ("data", 2, False),
        5: ("data", 3, False), 6: ("data", 4, False), 7: ("data", 5, False), 8: ("data", 6, False),
        9: ("data", 7, False), 14: ("control", 1, True), 16: ("control", 2, False),
        17: ("control", 3, True), 10: ("status", 6, False), 11: ("status", 7, True),
        12: ("status", 5, False), 13: ("status", 4, False), 15: ("status", 3, False)}
OUTPUTS = (1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17)


def level(pin):
    reg, bit, inverted = PINS[pin]
    return bool(registers[reg] >> bit & 1) != inverted


def set_level(pin, high):
    reg, bit, inverted = PINS[pin]
    if high != inverted:
        registers[reg] |= 1 << bit
    else:
        registers[reg] &= ~(1 << bit)


class Usage(Exception):
    pass


def output_pin(word):
    if not word.isdigit() or int(word) not in OUTPUTS:
        raise Usage('"%s": no output pin (1 to 9, 14, 16, 17)' % word)
    return int(word)


def cut_sleep(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(min(0.01, max(0.0, end - time.monotonic())))


def act(words):
    """The printed lines, the code and the message of one line."""
    command, args = words[0], words[1:]
    if command == "set" and len(args) == 2 and args[1] in ("high", "low"):
        set_level(output_pin(args[0]), args[1] == "high")
    elif command == "toggle" and len(args) == 1:
        pin = output_pin(args[0])
        set_level(pin, not level(pin))
    elif command == "pulse" and len(args) == 2:
        pin = output_pin(args[0])
        set_level(pin, not level(pin))
        try:
            cut_sleep(int(args[1]) / 1000)
        finally:
            set_level(pin, not level(pin))
    elif command == "sleep" and len(args) == 1:
        cut_sleep(int(args[0]) / 1000)
    elif command == "write" and len(args) == 2 and args[0] in ("data", "control"):
        registers[args[0]] = int(args[1], 0)
    elif command == "get" and len(args) == 1 and args[0] in registers:
        return ["%s $%02X" % (args[0], registers[args[0]])], 0, ""
    elif command == "get" and args == ["pins"]:
        return (["pin %d %s %s" % (p, "out" if p in OUTPUTS else "in", "high" if level(p) else "low")
                 for p in sorted(PINS)], 0, "")
    elif command == "watch" and len(args) == 4 and args[0] == "--until" and args[2] == "--for":
        pin, _, want = args[1].partition("=")
        start = ["0.000 pin %d %s start" % (p, "high" if level(p) else "low") for p in (10, 11, 12, 13, 15)]
        if level(int(pin)) == (want == "high"):
            return start, 0, ""
        return start, 3, "pin %s not %s within %s s" % (pin, want, args[3])
    else:
        raise Usage('"%s": no such line' % " ".join(words))
    return [], 0, ""


def status(number, code, message=""):
    out.write("@%d %d%s\n" % (number, code, " " + message if message else ""))
    out.flush()


def end(code):
    record("end %d" % code)
    sys.exit(code)


def main():
    opening = os.environ.get("LPTFAKE_OPEN")
    if opening == "usage":
        sys.stderr.write('lptctl: "--frob": no option\nlptctl --help tells the commands\n')
        end(2)
    if opening == "mute":
        end(1)
    if opening == "refuse":
        message = "the port driver's device \\\\.\\LptAccessAgent cannot be opened: error 2: file not found"
        sys.stderr.write("lptctl: " + message + "\n")
        status(0, 1, message)
        end(1)
    status(0, 0)
    fails, bad, noise = table("LPTFAKE_FAIL"), table("LPTFAKE_BAD"), table("LPTFAKE_NOISE")
    die_at = int(os.environ.get("LPTFAKE_DIE_AT", "0"))
    worst = 0
    number = 0
    try:
        for raw in sys.stdin:
            number += 1
            line = raw.rstrip("\n")
            record(line)
            if number == die_at:
                if os.environ.get("LPTFAKE_HOLD"):
                    subprocess.Popen([sys.executable, "-c", "import time; time.sleep(30)"], stdout=out,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                sys.stderr.write("lptctl: killed at line %d\n" % number)
                sys.stderr.flush()
                record("killed")
                os._exit(1)
            if number in bad:
                out.write(bad[number] + "\n")
                out.flush()
                continue
            if number in noise:
                out.flush()
                out.buffer.write(noise[number].encode("latin-1").decode("unicode_escape").encode("latin-1"))
                out.buffer.flush()
            try:
                printed, code, message = act(line.split())
            except Usage as e:
                printed, code, message = [], 2, str(e)
            if number in fails:
                code_text, _, message = fails[number].partition(":")
                printed, code = [], int(code_text)
            for text in printed:
                out.write(text + "\n")
            if code:
                sys.stderr.write("lptctl: line %d: %s\n" % (number, message))
                worst = max(worst, code) if worst != 1 else 1
            status(number, code, message)
    except KeyboardInterrupt:
        # Ctrl+C: the step in hand is cut short and the run ends with 5.
        if number:
            status(number, 5, "cut short by Ctrl+C")
        end(5)
    end(worst)


signal.signal(signal.SIGINT, signal.default_int_handler)
main()
