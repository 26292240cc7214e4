"""The parallel port from Python, through one ``lptctl run`` kept open.

A ``Port`` starts ``lptctl run - --keep-going`` once and keeps it for the
life of the object: every call sends one line and returns only when that
line's status line has come back, so the pin has changed when the call
returns, and a failed step raises ``LptError`` with lptctl's exit code,
the line and its message. The session goes on after a failed step.

    import lptctl

    with lptctl.Port(0x378) as port:
        port.write_data(0x05)         # a trigger code on pins 2 to 9
        port.sleep(2)
        port.write_data(0)
        if not port.wait_for(10, False, 0.5):
            print("no acknowledge within 0.5 s")

``Parallel`` (pyparallel's calls) and ``ParallelPort`` (PsychoPy's) stand
over a ``Port``, so an existing script switches by its import:

    from lptctl import Parallel          # instead of: from parallel import Parallel
    from lptctl import ParallelPort      # instead of: from psychopy.parallel import ParallelPort

lptctl itself is found, in this order: the ``lptctl`` argument (a path, or
the words that start it, such as ``["wine", "/path/lptctl.exe"]``); the
environment variable ``LPTCTL``, split into words as a shell would; the
``lptctl.exe`` beside this file.

Standard library only; Python 3.8 and later.
"""

import math
import operator
import os
import re
import shlex
import subprocess
import threading
import weakref
from collections import deque

__all__ = ["Port", "Parallel", "ParallelPort", "LptError", "LptctlEnded", "find_lptctl"]

# The three base addresses lptctl knows, as it names them.
PORT_NAMES = {0x3BC: "$3BC", 0x378: "$378", 0x278: "$278"}
OUTPUT_PINS = (1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17)
INPUT_PINS = (10, 11, 12, 13, 15)
# lptctl's exit codes that a step's status line can carry, for a script
# that tells them apart (LptError.code).
EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_TIME_LIMIT = 3
EXIT_INTERRUPTED = 5

# How long a closing lptctl may take to end by itself once its input is
# over: a pulse or sleep cut short by Ctrl+C, the device closed. Beyond
# it, lptctl is ended by force (its registration is already gone, so
# nothing is left).
CLOSE_TIMEOUT_S = 10.0
# How long the last words of an lptctl that ended may take to be read.
END_GRACE_S = 1.0
# What follows lptctl's last line once it has ended: a NUL, which no line of
# lptctl holds.
END_MARK = b"\x00lptctl ended\n"
# What is kept of lptctl's standard error for the messages of a failure.
STDERR_LINES = 50

_STATUS = re.compile(r"^@(\d+) (\d+)(?: (.*))?$")
_REGISTER = re.compile(r"^(data|status|control) \$([0-9A-Fa-f]{2})$")
_PIN = re.compile(r"^pin (\d+) (in|out) (high|low)$")


class LptError(OSError):
    """A step lptctl refused or failed, or an lptctl that ended or never ran.

    code     lptctl's exit code for the step (1 failed, 2 bad line, 3 time
             limit, 5 Ctrl+C), or the exit code of an lptctl that ended;
             None when it could not be started at all
    line     the number of the line in the run (0: the connection), or None
    message  what lptctl said
    command  the line sent, or None
    """

    def __init__(self, message, code=None, line=None, command=None):
        self.code = code
        self.line = line
        self.message = message
        self.command = command
        where = []
        if line is not None:
            where.append("line %d" % line)
        if command:
            where.append(repr(command))
        if code is not None:
            where.append("exit code %d" % code)
        text = "lptctl: " + (", ".join(where) + ": " if where else "") + message
        super().__init__(text)


class LptctlEnded(LptError):
    """lptctl is no longer running (it ended, was killed, or never started):
    no later call can reach the port."""


def find_lptctl(lptctl=None):
    """The words that start lptctl: the argument, else $LPTCTL, else the
    lptctl.exe beside this module."""
    if lptctl is None:
        value = os.environ.get("LPTCTL")
        if value:
            return _shell_words(value)
        return [os.path.join(os.path.dirname(os.path.abspath(__file__)), "lptctl.exe")]
    if isinstance(lptctl, (str, os.PathLike)):
        return [os.fspath(lptctl)]
    words = [os.fspath(w) for w in lptctl]
    if not words:
        raise ValueError("lptctl: an empty list of words starts no program")
    return words


def _shell_words(value):
    # A Windows path keeps its backslashes; quotes still group words.
    lexer = shlex.shlex(value, posix=True)
    lexer.whitespace_split = True
    if os.name == "nt":
        lexer.escape = ""
    return list(lexer)


def port_name(port):
    """lptctl's name for a port: an address (0x378, '0x378', '$378', '378')
    of one of the three standard ports."""
    if isinstance(port, str):
        text = port.strip()
        for prefix in ("0x", "0X", "$"):
            if text.startswith(prefix):
                text = text[len(prefix):]
                break
        try:
            address = int(text, 16)
        except ValueError:
            raise ValueError("lptctl: %r is no port address ($3BC, $378, $278)" % port) from None
    else:
        address = _integer(port, "the port")
    if address not in PORT_NAMES:
        raise ValueError("lptctl: %r is no port address ($3BC, $378, $278)" % (port,))
    return PORT_NAMES[address]


def _integer(value, what):
    # Only whole numbers go into a line: no text, so nothing a caller hands
    # in can add words or lines of its own.
    if isinstance(value, bool):
        return int(value)
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError("lptctl: %s must be a whole number, not %r" % (what, value)) from None


def _byte(value, what):
    number = _integer(value, what)
    if not 0 <= number <= 0xFF:
        raise ValueError("lptctl: %s %d is not a byte (0 to 255)" % (what, number))
    return number


def _milliseconds(ms, what):
    # At least the time asked: a fraction of a millisecond rounds up.
    if isinstance(ms, bool) or not isinstance(ms, (int, float)):
        try:
            ms = operator.index(ms)
        except TypeError:
            raise TypeError("lptctl: %s must be a number of milliseconds, not %r" % (what, ms)) from None
    if ms != ms or ms < 0 or ms > 86400000:
        raise ValueError("lptctl: %s of %r ms is out of range (0 to 86400000)" % (what, ms))
    return int(math.ceil(ms))


def _pin(pin, allowed, what):
    number = _integer(pin, "the pin")
    if number not in allowed:
        raise ValueError("lptctl: pin %d is no %s (%s)" % (number, what, ", ".join(map(str, allowed))))
    return number


def _level(high):
    return "high" if high else "low"


class _Session:
    """The running lptctl: its pipes and the line counter. Kept apart from
    the Port so that the finalizer that ends it holds no Port alive."""

    def __init__(self, words):
        self.words = words
        self.stderr = deque(maxlen=STDERR_LINES)
        self.sent = 0      # the number of the last line sent
        self.answered = -1  # the number of the last status line read (line 0: the connection)
        self.ended = None  # the LptctlEnded once lptctl is gone
        self.exit_code = None
        # lptctl's standard output is a pipe of our own, whose writing end
        # this process keeps too: when lptctl ends, END_MARK goes through it
        # after lptctl's last line. A call reads it in its own thread, at
        # the pipe's speed, and never waits on a pipe that outlives lptctl
        # (kept open by a process lptctl started: Wine's services, when
        # lptctl started the Wine server).
        read_end, self.end_pipe = os.pipe()
        try:
            # In the same console and process group as the script: Ctrl+C
            # reaches lptctl as it would at a console, and its pulse or
            # sleep ends the way lptctl ends them.
            self.process = subprocess.Popen(words, stdin=subprocess.PIPE, stdout=self.end_pipe,
                                            stderr=subprocess.PIPE, bufsize=0)
        except BaseException:
            os.close(read_end)
            os.close(self.end_pipe)
            raise
        self.output = os.fdopen(read_end, "rb")
        self.stderr_reader = self._thread(self._read_stderr, "lptctl stderr")
        self.end_teller = self._thread(self._tell_end, "lptctl end")

    @staticmethod
    def _thread(target, name):
        thread = threading.Thread(target=target, name=name, daemon=True)
        thread.start()
        return thread

    def _tell_end(self):
        self.process.wait()
        try:
            os.write(self.end_pipe, END_MARK)
        finally:
            os.close(self.end_pipe)

    def _read_stderr(self):
        # Read on, so that a full pipe never stops lptctl; the last lines
        # tell why it ended.
        for raw in iter(self.process.stderr.readline, b""):
            self.stderr.append(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def told(self):
        """What lptctl wrote to standard error, once it has ended."""
        self.stderr_reader.join(END_GRACE_S)
        return "; ".join(line for line in self.stderr if line)

    def send(self, command):
        if self.ended is not None:
            raise self.ended
        try:
            self.process.stdin.write(command.encode("ascii") + b"\n")
            self.process.stdin.flush()
        except OSError:
            raise self.gone(command) from None
        self.sent += 1
        return self.sent

    def status(self, number, command):
        """The lines printed for line number, and its status line's code and
        message."""
        printed = []
        while True:
            raw = self.output.readline()
            if not raw or END_MARK[:1] in raw:
                raise self.gone(command)
            text = raw.decode("utf-8", "replace").rstrip("\r\n")
            found = _STATUS.match(text)
            if found is None:
                printed.append(text)
                continue
            line, code, message = int(found.group(1)), int(found.group(2)), found.group(3) or ""
            if not self.answered < line <= number:
                raise LptError("a status line for line %d came while line %d was awaited: %s"
                               % (line, number, text), line=number, command=command)
            self.answered = line
            if line == number:
                return printed, code, message
            # A step an interrupted call left unread.
            printed = []

    def catch_up(self):
        # A call cut short (KeyboardInterrupt) left its status line unread;
        # it is read before the next line's, so each call gets its own.
        if self.answered < self.sent and self.ended is None:
            self.status(self.sent, None)

    def gone(self, command):
        """The LptctlEnded for an lptctl that is no longer there, with what
        it said."""
        if self.ended is None:
            try:
                code = self.process.wait(CLOSE_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                code = self.process.wait()
            self.exit_code = code
            said = self.told()
            self.ended = LptctlEnded("lptctl ended" + (": " + said if said else " without a word"),
                                     code=code, line=self.sent if command is not None else None,
                                     command=command)
        return self.ended

    def close(self):
        if self.output.closed:
            return self.exit_code
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.exit_code = self.process.wait(CLOSE_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.exit_code = self.process.wait()
        if self.ended is None:
            self.ended = LptctlEnded("the port was closed", code=self.exit_code)
        self.end_teller.join(END_GRACE_S)
        self.stderr_reader.join(END_GRACE_S)
        # A pipe a process lptctl started still holds stays with its reader.
        if not self.stderr_reader.is_alive():
            self.process.stderr.close()
        self.output.close()
        return self.exit_code


def _end_session(session):
    # The Port's finalizer, also at the interpreter's exit: lptctl's input
    # ends, and lptctl ends by its own rules.
    try:
        session.close()
    except Exception:
        pass


class Port:
    """One parallel port over one ``lptctl run``.

    Port(port=None, lptctl=None, log=None)

    port    the port's address (0x378, '0x378', '$378'). Without it lptctl
            chooses the first port its start-up probe finds, and that probe
            writes to the data lines of every standard port ($3BC, $378,
            $278) before putting each back: name the port when something
            is wired to another one.
    lptctl  the path of lptctl.exe, or the words that start it; see
            find_lptctl.
    log     a file lptctl appends its diagnostic log to (--log).

    Waits for the connection's answer: raises LptError at once when lptctl
    cannot open the port driver, LptctlEnded when it cannot be started or
    ends first. Every method sends one line and returns when its status
    line came back. Levels are electrical: True is +5 V at the connector,
    whatever inversion the port makes on the way (pins 1, 11, 14, 17).
    """

    def __init__(self, port=None, lptctl=None, log=None):
        words = list(find_lptctl(lptctl))
        self.port = None if port is None else port_name(port)
        if self.port is not None:
            words += ["--port", self.port]
        if log is not None:
            words += ["--log", os.fspath(log)]
        words += ["run", "-", "--keep-going"]
        try:
            self._session = _Session(words)
        except OSError as e:
            raise LptctlEnded("%s cannot be started: %s" % (words[0], e)) from None
        self._finalizer = weakref.finalize(self, _end_session, self._session)
        try:
            _, code, message = self._session.status(0, None)
        except BaseException:
            self._finalizer()
            raise
        if code != 0:
            self._finalizer()
            raise LptError(message, code=code, line=0)

    # ---- the session ----

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Ends lptctl (its input closed, so it ends as a run does) and
        returns its exit code: the worst code of the steps that failed."""
        self._finalizer()
        return self._session.exit_code

    @property
    def closed(self):
        return not self._finalizer.alive

    def call(self, command):
        """Sends one line of lptctl's run and returns the lines the command
        printed; raises LptError when the step failed. One line with a
        command: text that would end it early, is no printable ASCII, or is
        blank or a comment (which lptctl counts but answers with no status
        line) is refused unsent, so every call gets its own status line."""
        if not isinstance(command, str):
            raise TypeError("lptctl: a line is text, not %r" % (command,))
        if any(not " " <= c <= "~" for c in command):
            raise ValueError("lptctl: %r is not one line of printable ASCII" % (command,))
        if not command.strip() or command.lstrip().startswith("#"):
            raise ValueError("lptctl: %r holds no command" % (command,))
        return self._step(command)[0]

    def _step(self, command, allowed=(0,)):
        session = self._session
        if not self._finalizer.alive:
            raise LptctlEnded("the port is closed", command=command)
        session.catch_up()
        number = session.send(command)
        printed, code, message = session.status(number, command)
        if code not in allowed:
            raise LptError(message, code=code, line=number, command=command)
        return printed, code

    # ---- outputs ----

    def set_pin(self, pin, high):
        """An output pin (1 to 9, 14, 16, 17) to +5 V (True) or 0 V."""
        self._step("set %d %s" % (_pin(pin, OUTPUT_PINS, "output pin"), _level(high)))

    def toggle(self, pin):
        """An output pin to its other level."""
        self._step("toggle %d" % _pin(pin, OUTPUT_PINS, "output pin"))

    def pulse(self, pin, ms):
        """An output pin to its other level for ms milliseconds (rounded up),
        then back; returns after it is back."""
        self._step("pulse %d %d" % (_pin(pin, OUTPUT_PINS, "output pin"), _milliseconds(ms, "a pulse")))

    def sleep(self, ms):
        """Nothing, for ms milliseconds (rounded up), timed by lptctl beside
        the port's steps."""
        self._step("sleep %d" % _milliseconds(ms, "a sleep"))

    def write_data(self, value):
        """The data register, pins 2 (bit 0) to 9 (bit 7), as one write."""
        self._step("write data %d" % _byte(value, "the data"))

    def write_control(self, value):
        """The control register as one write: its bits, not levels (pins 1,
        14 and 17 are inverted)."""
        self._step("write control %d" % _byte(value, "the control value"))

    # ---- inputs ----

    def _register(self, name):
        printed, _ = self._step("get " + name)
        for text in printed:
            found = _REGISTER.match(text)
            if found and found.group(1) == name:
                return int(found.group(2), 16)
        raise LptError("get %s printed no value: %r" % (name, printed), command="get " + name)

    def read_data(self):
        """The data register, 0 to 255."""
        return self._register("data")

    def read_status(self):
        """The status register, 0 to 255 (bit 7, pin 11, is inverted)."""
        return self._register("status")

    def read_control(self):
        """The control register, 0 to 255."""
        return self._register("control")

    def read_pins(self):
        """Every pin's level, {pin: True for +5 V}, from one read of each
        register."""
        printed, _ = self._step("get pins")
        levels = {}
        for text in printed:
            found = _PIN.match(text)
            if found:
                levels[int(found.group(1))] = found.group(3) == "high"
        if sorted(levels) != sorted(OUTPUT_PINS + INPUT_PINS):
            raise LptError("get pins printed pins %s" % sorted(levels), command="get pins")
        return levels

    def read_pin(self, pin):
        """A pin's level (1 to 17), True for +5 V, as lptctl reports it."""
        pin = _pin(pin, tuple(range(1, 18)), "signal pin")
        return self.read_pins()[pin]

    def wait_for(self, pin, high, timeout_s):
        """Waits until a status input (10, 11, 12, 13, 15) is at the level:
        True when it came, False when timeout_s seconds (to the millisecond,
        rounded up) passed first. lptctl reads it every 10 ms."""
        pin = _pin(pin, INPUT_PINS, "status input")
        if isinstance(timeout_s, bool) or not isinstance(timeout_s, (int, float)):
            raise TypeError("lptctl: the time limit must be a number of seconds, not %r" % (timeout_s,))
        # lptctl's watch takes at least a millisecond.
        ms = max(_milliseconds(timeout_s * 1000.0, "a wait"), 1)
        command = "watch --until %d=%s --for %d.%03d" % (pin, _level(high), ms // 1000, ms % 1000)
        _, code = self._step(command, allowed=(0, EXIT_TIME_LIMIT))
        return code == 0


# ---- pyparallel ----

# pyparallel on Windows numbers two ports.
PYPARALLEL_PORTS = {0: 0x378, 1: 0x278}


def _not_served(name, reason):
    def refuse(self, *args, **kwargs):
        raise NotImplementedError("%s: %s" % (name, reason))
    refuse.__name__ = name
    refuse.__doc__ = "Not served: " + reason
    return refuse


NO_DATA_DIRECTION = ("the port driver serves the port in its standard mode, where the data lines "
                     "are always outputs; there is no data direction to set or read")
NO_MODES = ("the port driver reads and writes the three registers of the standard mode only; "
            "no EPP or ECP mode, no IEEE 1284 negotiation")
NO_CLAIM = ("lptctl holds the port for the life of the object; there is no claim, release or "
            "sharing to ask for")
NO_INTERRUPTS = "the port driver serves no interrupts of the port"
NO_TIMEOUT = "the port driver has no transfer timeout to get or set"

# The names pyparallel has that the driver cannot serve, and why.
PYPARALLEL_NOT_SERVED = {
    "setDataDir": NO_DATA_DIRECTION,
    "dataDir": NO_DATA_DIRECTION,
    "PPDATADIR": NO_DATA_DIRECTION,
    "PPNEGOT": NO_MODES,
    "PPSETMODE": NO_MODES,
    "PPGETMODE": NO_MODES,
    "PPGETMODES": NO_MODES,
    "PPSETFLAGS": NO_MODES,
    "PPCLAIM": NO_CLAIM,
    "PPEXCL": NO_CLAIM,
    "PPRELEASE": NO_CLAIM,
    "PPYIELD": NO_CLAIM,
    "PPCLRIRQ": NO_INTERRUPTS,
    "PPWCTLONIRQ": NO_INTERRUPTS,
    "PPGETTIME": NO_TIMEOUT,
    "PPSETTIME": NO_TIMEOUT,
}


class _OverPort:
    """What both compatibility classes share: the Port under them, closed
    with them or at the end of a ``with``."""

    def close(self):
        return self.port.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Parallel(_OverPort):
    """pyparallel's ``parallel.Parallel`` over lptctl.

    Parallel(port=0): 0 is the port at $378, 1 the one at $278, as
    pyparallel numbers them on Windows; an address (0x3BC, 0x378, 0x278)
    names a port too. Opening writes nothing. The control setters and the
    status getters take and give the pin's electrical level, as pyparallel
    does: setDataStrobe(True) clears control bit 0, setInitOut(True) sets
    bit 2, getInBusy() is True when pin 11 is at +5 V (status bit 7 clear).
    Every call is one line to lptctl and raises LptError when it fails.
    """

    def __init__(self, port=0, lptctl=None, log=None):
        number = _integer(port, "the port")
        if number in PYPARALLEL_PORTS:
            address = PYPARALLEL_PORTS[number]
        elif number in PORT_NAMES:
            address = number
        else:
            raise ValueError("lptctl: Parallel(%r): 0 ($378), 1 ($278) or a port address" % (port,))
        self.port = Port(address, lptctl=lptctl, log=log)

    def setData(self, value):
        """The data register, pins 2 to 9."""
        self.port.write_data(value)

    def getData(self):
        """The data register."""
        return self.port.read_data()

    def setDataStrobe(self, level):
        """Pin 1 (control bit 0, inverted)."""
        self.port.set_pin(1, level)

    def setAutoFeed(self, level):
        """Pin 14 (control bit 1, inverted)."""
        self.port.set_pin(14, level)

    def setInitOut(self, level):
        """Pin 16 (control bit 2)."""
        self.port.set_pin(16, level)

    def setSelect(self, level):
        """Pin 17 (control bit 3, inverted)."""
        self.port.set_pin(17, level)

    def getInError(self):
        """Pin 15 (status bit 3)."""
        return self.port.read_pin(15)

    def getInSelected(self):
        """Pin 13 (status bit 4)."""
        return self.port.read_pin(13)

    def getInPaperOut(self):
        """Pin 12 (status bit 5)."""
        return self.port.read_pin(12)

    def getInAcknowledge(self):
        """Pin 10 (status bit 6)."""
        return self.port.read_pin(10)

    def getInBusy(self):
        """Pin 11 (status bit 7, inverted): True at +5 V."""
        return self.port.read_pin(11)

    # The register calls of pyparallel's Linux backend that the driver serves.
    def PPWDATA(self, value):
        self.port.write_data(value)

    def PPRDATA(self):
        return self.port.read_data()

    def PPWCONTROL(self, value):
        self.port.write_control(value)

    def PPRCONTROL(self):
        return self.port.read_control()

    def PPRSTATUS(self):
        return self.port.read_status()


for _name, _reason in PYPARALLEL_NOT_SERVED.items():
    setattr(Parallel, _name, _not_served(_name, _reason))


# ---- PsychoPy ----

PSYCHOPY_DATA_PINS = tuple(range(2, 10))


class ParallelPort(_OverPort):
    """PsychoPy's ``psychopy.parallel.ParallelPort`` over lptctl.

    ParallelPort(address=0x0378): an address, also as a string of hex
    digits after 0x ('0x0378'), as PsychoPy's Builder writes it. Opening
    writes nothing. setPin changes one data pin (2 to 9) and keeps the
    others; readPin gives 1 for +5 V and 0 for 0 V on every pin, pin 11
    included (PsychoPy's Windows backends gave its inverted register bit).
    """

    def __init__(self, address=0x0378, lptctl=None, log=None):
        self.port = Port(address, lptctl=lptctl, log=log)

    def setData(self, data):
        """The data register, pins 2 to 9, as one write."""
        self.port.write_data(data)

    def readData(self):
        """The data register."""
        return self.port.read_data()

    def setPin(self, pinNumber, state):
        """One data pin (2 to 9) high (a true state) or low; the others
        keep their levels."""
        self.port.set_pin(_pin(pinNumber, PSYCHOPY_DATA_PINS, "data pin"), bool(state))

    def readPin(self, pinNumber):
        """A pin's level, 1 or 0: data pins 2 to 9, status inputs 10 to 13
        and 15, and the control pins 1, 14, 16 and 17 as they read back."""
        return int(self.port.read_pin(pinNumber))
