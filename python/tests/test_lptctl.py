"""lptctl.py against a stand-in for lptctl (fake_lptctl.py): the lines each
call sends, what it makes of the answers, every way a step or lptctl
itself can fail, and the shutdown."""

import ast
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE_DIR = os.path.dirname(HERE)
sys.path.insert(0, MODULE_DIR)

import lptctl  # noqa: E402

FAKE = [sys.executable, os.path.join(HERE, "fake_lptctl.py")]


@pytest.fixture
def fake(tmp_path, monkeypatch):
    """Starts a Port over the stand-in, with its faults from keywords;
    fake.lines() is what it received."""

    class Fake:
        record = tmp_path / "record.txt"

        def env(self, **faults):
            for key, value in faults.items():
                monkeypatch.setenv("LPTFAKE_" + key.upper(), str(value))

        def port(self, port=0x378, cls=lptctl.Port, **faults):
            self.env(**faults)
            return cls(port, lptctl=FAKE)

        def entries(self):
            return self.record.read_text().splitlines() if self.record.exists() else []

        def lines(self):
            return [e for e in self.entries() if not e.startswith(("argv ", "end ")) and e != "killed"]

        def argv(self):
            return [e for e in self.entries() if e.startswith("argv ")][0][5:]

    f = Fake()
    monkeypatch.setenv("LPTFAKE_RECORD", str(f.record))
    for key in ("LPTCTL", "LPTFAKE_OPEN", "LPTFAKE_FAIL", "LPTFAKE_DIE_AT", "LPTFAKE_STATUS", "LPTFAKE_HOLD",
                "LPTFAKE_BAD"):
        monkeypatch.delenv(key, raising=False)
    return f


# ---- the module itself ----

def test_the_module_parses_as_python_3_8():
    with open(os.path.join(MODULE_DIR, "lptctl.py"), encoding="utf-8") as f:
        ast.parse(f.read(), filename="lptctl.py", feature_version=(3, 8))


def test_the_check_sees_syntax_newer_than_3_8():
    # A walrus is 3.8; a match statement is 3.10: the check must refuse it.
    newer = "match x:\n    case 1:\n        pass\n"
    ast.parse(newer, feature_version=(3, 10))
    with pytest.raises(SyntaxError):
        ast.parse(newer, feature_version=(3, 8))


def test_only_the_standard_library_is_imported():
    with open(os.path.join(MODULE_DIR, "lptctl.py"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom):
            names.add(node.module.split(".")[0])
    stdlib = {"math", "operator", "os", "re", "shlex", "subprocess", "threading", "weakref",
              "collections"}
    assert names <= stdlib, names - stdlib


# ---- starting lptctl ----

def test_the_run_is_started_once_with_its_port_and_keeps_going(fake, tmp_path):
    with fake.port(0x278) as port:
        port.toggle(2)
    assert fake.argv() == "--port $278 run - --keep-going"
    with lptctl.Port(lptctl=FAKE, log=tmp_path / "diag.log") as port:
        pass
    assert "--log %s run - --keep-going" % (tmp_path / "diag.log") in fake.entries()[-2]
    assert "--port" not in fake.entries()[-2]


@pytest.mark.parametrize("given, name", [
    (0x378, "$378"), (888, "$378"), ("0x0378", "$378"), ("$3BC", "$3BC"), ("0x278", "$278"), ("278", "$278"),
])
def test_port_addresses(given, name):
    assert lptctl.port_name(given) == name


@pytest.mark.parametrize("given", [0x379, 0, "0x0379", "lpt1", "/dev/parport0", "0x378\nset 2 high", 3.5])
def test_what_is_no_port_is_refused_before_lptctl_starts(given, fake):
    with pytest.raises((ValueError, TypeError)):
        lptctl.Port(given, lptctl=FAKE)
    assert fake.entries() == []


def test_the_words_that_start_lptctl(monkeypatch, tmp_path):
    monkeypatch.delenv("LPTCTL", raising=False)
    beside = os.path.join(MODULE_DIR, "lptctl.exe")
    assert lptctl.find_lptctl() == [beside]
    assert lptctl.find_lptctl("/x/lptctl.exe") == ["/x/lptctl.exe"]
    assert lptctl.find_lptctl(["wine", tmp_path / "l.exe"]) == ["wine", str(tmp_path / "l.exe")]
    monkeypatch.setenv("LPTCTL", "wine '/opt/my tools/lptctl.exe'")
    assert lptctl.find_lptctl() == ["wine", "/opt/my tools/lptctl.exe"]
    with pytest.raises(ValueError):
        lptctl.find_lptctl([])


def test_lptctl_from_the_environment_is_started(fake, monkeypatch):
    monkeypatch.setenv("LPTCTL", " ".join("'%s'" % w for w in FAKE))
    with lptctl.Port(0x378) as port:
        port.set_pin(2, True)
    assert fake.lines() == ["set 2 high"]


def test_a_refused_connection_raises_at_once_with_lptctls_message(fake):
    with pytest.raises(lptctl.LptError) as caught:
        fake.port(open="refuse")
    e = caught.value
    assert (e.code, e.line) == (1, 0)
    assert "cannot be opened: error 2" in e.message
    assert not isinstance(e, lptctl.LptctlEnded)
    assert fake.entries()[-1] == "end 1"


@pytest.mark.parametrize("opening, code, said", [
    ("usage", 2, '"--frob": no option'),
    ("mute", 1, "without a word"),
])
def test_an_lptctl_that_ends_before_line_0_raises_what_it_said(fake, opening, code, said):
    with pytest.raises(lptctl.LptctlEnded) as caught:
        fake.port(open=opening)
    assert caught.value.code == code
    assert said in str(caught.value)


def test_an_lptctl_that_cannot_start_raises(tmp_path):
    with pytest.raises(lptctl.LptctlEnded) as caught:
        lptctl.Port(0x378, lptctl=tmp_path / "nowhere" / "lptctl.exe")
    assert caught.value.code is None
    assert "cannot be started" in str(caught.value)
    assert isinstance(caught.value, OSError)


# ---- each call, one line ----

CALLS = [
    (lambda p: p.set_pin(2, True), "set 2 high"),
    (lambda p: p.set_pin(17, 0), "set 17 low"),
    (lambda p: p.toggle(16), "toggle 16"),
    (lambda p: p.pulse(14, 5), "pulse 14 5"),
    (lambda p: p.pulse(2, 2.2), "pulse 2 3"),
    (lambda p: p.sleep(20), "sleep 20"),
    (lambda p: p.sleep(0.5), "sleep 1"),
    (lambda p: p.write_data(0x80), "write data 128"),
    (lambda p: p.write_control(0), "write control 0"),
    (lambda p: p.read_data(), "get data"),
    (lambda p: p.read_status(), "get status"),
    (lambda p: p.read_control(), "get control"),
    (lambda p: p.read_pin(11), "get pins"),
    (lambda p: p.wait_for(10, True, 0.5), "watch --until 10=high --for 0.500"),
    (lambda p: p.wait_for(15, False, 2), "watch --until 15=low --for 2.000"),
    (lambda p: p.wait_for(12, True, 0), "watch --until 12=high --for 0.001"),
    (lambda p: p.wait_for(13, True, 0.0004), "watch --until 13=high --for 0.001"),
]


@pytest.mark.parametrize("call, line", CALLS)
def test_each_call_is_one_line(fake, call, line):
    with fake.port() as port:
        call(port)
    assert fake.lines() == [line]


BAD_ARGUMENTS = [
    (lambda p: p.set_pin(10, True), ValueError),
    (lambda p: p.set_pin("2 high\nwrite data 255", True), TypeError),
    (lambda p: p.toggle(2.0), TypeError),
    (lambda p: p.write_data(256), ValueError),
    (lambda p: p.write_data(-1), ValueError),
    (lambda p: p.write_data("0x10"), TypeError),
    (lambda p: p.write_control(300), ValueError),
    (lambda p: p.pulse(2, -1), ValueError),
    (lambda p: p.pulse(2, float("nan")), ValueError),
    (lambda p: p.sleep(86400001), ValueError),
    (lambda p: p.sleep("5"), TypeError),
    (lambda p: p.read_pin(18), ValueError),
    (lambda p: p.wait_for(2, True, 1), ValueError),
    (lambda p: p.wait_for(10, True, "1"), TypeError),
]


@pytest.mark.parametrize("call, error", BAD_ARGUMENTS)
def test_bad_arguments_raise_and_send_nothing(fake, call, error):
    with fake.port() as port:
        with pytest.raises(error):
            call(port)
        port.toggle(3)
    assert fake.lines() == ["toggle 3"]


def test_reads_give_what_lptctl_printed(fake):
    with fake.port(status=0x48) as port:
        port.write_data(0x81)
        port.write_control(0x0B)
        assert port.read_data() == 0x81
        assert port.read_control() == 0x0B
        assert port.read_status() == 0x48
        levels = port.read_pins()
    # Control $0B: bits 0, 1, 3 set, so pins 1, 14 and 17 low (inverted),
    # pin 16 low; status $48: pin 10 high, pin 11 high (bit 7 clear), pin
    # 15 high, 12 and 13 low.
    assert levels == {1: False, 2: True, 3: False, 4: False, 5: False, 6: False, 7: False, 8: False, 9: True,
                      10: True, 11: True, 12: False, 13: False, 14: False, 15: True, 16: False, 17: False}


def test_wait_for_is_true_at_the_level_and_false_at_the_time_limit(fake):
    with fake.port(status=0x40) as port:
        assert port.wait_for(10, True, 1) is True
        assert port.wait_for(10, False, 1) is False
        # The session goes on after a time limit.
        assert port.read_status() == 0x40


# ---- failures ----

def test_a_failed_step_raises_with_code_line_and_message_and_the_session_goes_on(fake):
    message = "writing the data register of $378: error 31: a device attached is not functioning"
    with fake.port(fail="2=1:" + message) as port:
        port.write_data(1)
        with pytest.raises(lptctl.LptError) as caught:
            port.write_data(2)
        port.write_data(3)
        assert port.read_data() == 3
    e = caught.value
    assert (e.code, e.line, e.message, e.command) == (1, 2, message, "write data 2")
    assert "line 2" in str(e) and "exit code 1" in str(e)
    assert not isinstance(e, lptctl.LptctlEnded)


@pytest.mark.parametrize("code", [1, 2, 5])
def test_every_code_but_0_fails_a_step(fake, code):
    with fake.port(fail="1=%d:no" % code) as port:
        with pytest.raises(lptctl.LptError) as caught:
            port.set_pin(2, True)
    assert caught.value.code == code


def test_a_time_limit_fails_every_step_but_wait_for(fake):
    with fake.port(fail="1=3:pin 10 not high within 1 s") as port:
        with pytest.raises(lptctl.LptError) as caught:
            port.pulse(2, 1)
    assert caught.value.code == 3


def test_a_bad_line_of_the_raw_call_is_refused_by_lptctl(fake):
    with fake.port() as port:
        with pytest.raises(lptctl.LptError) as caught:
            port.call("toggle 10")
        assert port.call("get data") == ["data $00"]
    assert caught.value.code == 2
    assert '"10": no output pin' in caught.value.message


@pytest.mark.parametrize("noise", [
    r"data $zz\n", r"@1\n", r"@x 0\n", r"@1 zero\n", r" @1 0\n", r"\xff\xfe\x80 not UTF-8\n",
    r"\r\n\n\n",
])
def test_odd_output_before_the_status_line_is_only_output(fake, noise):
    with fake.port(noise="1=" + noise) as port:
        assert port.read_data() == 0
        port.toggle(2)
        assert port.read_data() == 1


def test_a_value_run_into_other_output_raises_rather_than_reads_wrong(fake):
    with fake.port(noise="1=data $7") as port:
        with pytest.raises(lptctl.LptError) as caught:
            port.read_data()
        assert port.read_data() == 0
    assert "printed no value" in caught.value.message


@pytest.mark.parametrize("line", ["toggle 2\ntoggle 3", "toggle 2\r", "", "   ", "set 2 h\u00efgh", "get\x00", "# a comment",
                                  "  # toggle 2"])
def test_a_raw_call_sends_one_line_or_nothing(fake, line):
    with fake.port() as port:
        with pytest.raises(ValueError):
            port.call(line)
        port.toggle(5)
    assert fake.lines() == ["toggle 5"]


def test_a_status_line_of_another_line_is_refused(fake):
    with fake.port(bad="2=@7 0") as port:
        port.toggle(2)
        with pytest.raises(lptctl.LptError) as caught:
            port.toggle(2)
    assert "status line for line 7" in str(caught.value)


def test_an_lptctl_that_dies_mid_run_raises_and_so_does_every_later_call(fake):
    port = fake.port(die_at=2)
    port.set_pin(2, True)
    t0 = time.monotonic()
    with pytest.raises(lptctl.LptctlEnded) as caught:
        port.set_pin(3, True)
    e = caught.value
    assert (e.code, e.line, e.command) == (1, 2, "set 3 high")
    assert "killed at line 2" in str(e)
    with pytest.raises(lptctl.LptctlEnded):
        port.toggle(2)
    assert time.monotonic() - t0 < 5
    port.close()
    assert fake.lines() == ["set 2 high", "set 3 high"]


def test_a_pipe_held_open_after_lptctl_died_does_not_hang_the_call(fake):
    # Wine's services, started by the first Wine process, keep its output
    # pipe open: the end of the process is what counts.
    port = fake.port(die_at=1, hold=1)
    t0 = time.monotonic()
    with pytest.raises(lptctl.LptctlEnded) as caught:
        port.toggle(2)
    assert time.monotonic() - t0 < 5
    assert caught.value.code == 1
    port.close()


# ---- the end ----

def test_close_ends_lptctl_and_tells_its_exit_code(fake):
    port = fake.port(fail="2=1:no")
    port.toggle(2)
    with pytest.raises(lptctl.LptError):
        port.toggle(2)
    port.toggle(2)
    assert port.close() == 1
    assert fake.entries()[-1] == "end 1"
    assert port.closed
    assert port.close() == 1
    with pytest.raises(lptctl.LptctlEnded):
        port.toggle(2)
    assert fake.lines() == ["toggle 2"] * 3


def test_leaving_the_with_ends_lptctl_even_on_an_exception(fake):
    with pytest.raises(ZeroDivisionError):
        with fake.port() as port:
            port.toggle(2)
            1 / 0
    assert fake.entries()[-1] == "end 0"


def script_run(fake, body, **kwargs):
    """A script of its own that imports the module and uses the stand-in."""
    code = textwrap.dedent("""
        import sys
        sys.path.insert(0, %r)
        import lptctl
        FAKE = %r
    """) % (MODULE_DIR, FAKE) + textwrap.dedent(body)
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, **kwargs)


@pytest.mark.parametrize("ending", ["pass", "raise SystemExit(3)", "raise RuntimeError('the script failed')"])
def test_the_interpreters_exit_ends_lptctl(fake, ending):
    script = script_run(fake, """
        port = lptctl.Port(0x378, lptctl=FAKE)
        port.toggle(2)
        %s
    """ % ending)
    script.communicate(timeout=30)
    assert fake.entries()[-1] == "end 0"


def test_a_port_no_longer_referenced_ends_its_lptctl(fake):
    port = fake.port()
    port.toggle(2)
    del port
    assert fake.entries()[-1] == "end 0"


@pytest.mark.skipif(os.name != "posix", reason="a process group and SIGINT, as a console's Ctrl+C")
def test_ctrl_c_reaches_lptctl_in_a_step_and_the_script(fake):
    script = script_run(fake, """
        port = lptctl.Port(0x378, lptctl=FAKE)
        print("started", flush=True)
        try:
            port.sleep(60000)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        print("code", port.close(), flush=True)
    """, start_new_session=True)
    assert script.stdout.readline() == "started\n"
    deadline = time.monotonic() + 10
    while "sleep 60000" not in fake.lines() and time.monotonic() < deadline:
        time.sleep(0.01)
    # A console's Ctrl+C goes to every process of the foreground group.
    os.killpg(script.pid, signal.SIGINT)
    out, err = script.communicate(timeout=10)
    assert out == "interrupted\ncode 5\n", err
    assert fake.entries()[-1] == "end 5"


def test_a_call_cut_short_leaves_the_next_call_its_own_status(fake):
    # KeyboardInterrupt in this process alone: lptctl finishes the step,
    # and its status line is not taken for the next call's.
    with fake.port() as port:
        port.write_data(7)
        output = port._session.output

        class CutOnce:
            def readline(self):
                port._session.output = output
                raise KeyboardInterrupt

        port._session.output = CutOnce()
        with pytest.raises(KeyboardInterrupt):
            port.read_data()
        port.write_data(9)
        assert port.read_data() == 9
    assert fake.lines() == ["write data 7", "get data", "write data 9", "get data"]


# ---- pyparallel ----

PYPARALLEL_CALLS = [
    (lambda p: p.setData(0x55), "write data 85"),
    (lambda p: p.getData(), "get data"),
    (lambda p: p.setDataStrobe(True), "set 1 high"),
    (lambda p: p.setDataStrobe(0), "set 1 low"),
    (lambda p: p.setAutoFeed(1), "set 14 high"),
    (lambda p: p.setInitOut(True), "set 16 high"),
    (lambda p: p.setSelect(False), "set 17 low"),
    (lambda p: p.getInError(), "get pins"),
    (lambda p: p.PPWDATA(3), "write data 3"),
    (lambda p: p.PPRDATA(), "get data"),
    (lambda p: p.PPWCONTROL(4), "write control 4"),
    (lambda p: p.PPRCONTROL(), "get control"),
    (lambda p: p.PPRSTATUS(), "get status"),
]


@pytest.mark.parametrize("call, line", PYPARALLEL_CALLS)
def test_pyparallel_calls(fake, call, line):
    with fake.port(0, cls=lptctl.Parallel) as p:
        call(p)
    assert fake.lines() == [line]
    assert fake.argv().startswith("--port $378 ")


@pytest.mark.parametrize("number, name", [(0, "$378"), (1, "$278"), (0x3BC, "$3BC"), (0x278, "$278")])
def test_pyparallel_port_numbers(fake, number, name):
    with fake.port(number, cls=lptctl.Parallel):
        pass
    assert fake.argv() == "--port %s run - --keep-going" % name
    # Opening sends no line: nothing is written.
    assert fake.lines() == []


@pytest.mark.parametrize("number", [2, -1, 0x379, "0"])
def test_pyparallel_refuses_other_ports(fake, number):
    with pytest.raises((ValueError, TypeError)):
        lptctl.Parallel(number, lptctl=FAKE)
    assert fake.entries() == []


# Status register -> what each getter returns (pin levels; busy inverted).
GETTERS = ["getInError", "getInSelected", "getInPaperOut", "getInAcknowledge", "getInBusy"]
STATUS_CASES = [
    (0x00, [False, False, False, False, True]),
    (0x08, [True, False, False, False, True]),
    (0x10, [False, True, False, False, True]),
    (0x20, [False, False, True, False, True]),
    (0x40, [False, False, False, True, True]),
    (0x80, [False, False, False, False, False]),
    (0xF8, [True, True, True, True, False]),
]


@pytest.mark.parametrize("status, want", STATUS_CASES)
def test_pyparallel_status_getters_give_pin_levels(fake, status, want):
    with fake.port(0, cls=lptctl.Parallel, status=status) as p:
        got = [getattr(p, name)() for name in GETTERS]
    assert got == want
    assert all(type(v) is bool for v in got)


@pytest.mark.parametrize("name", sorted(lptctl.PYPARALLEL_NOT_SERVED))
def test_pyparallel_names_the_driver_cannot_serve(fake, name):
    with fake.port(0, cls=lptctl.Parallel) as p:
        with pytest.raises(NotImplementedError) as caught:
            getattr(p, name)(1)
    assert name in str(caught.value)
    assert lptctl.PYPARALLEL_NOT_SERVED[name] in str(caught.value)
    assert fake.lines() == []


# ---- PsychoPy ----

@pytest.mark.parametrize("address, name", [
    (0x0378, "$378"), ("0x0378", "$378"), ("0x03BC", "$3BC"), ("0x278", "$278"), (0x278, "$278"),
])
def test_psychopy_addresses(fake, address, name):
    with fake.port(address, cls=lptctl.ParallelPort):
        pass
    assert fake.argv() == "--port %s run - --keep-going" % name
    assert fake.lines() == []


def test_psychopy_default_address_is_0378(fake):
    with lptctl.ParallelPort(lptctl=FAKE):
        pass
    assert fake.argv().startswith("--port $378 ")


@pytest.mark.parametrize("address", ["/dev/parport0", "0x0379", 1, ""])
def test_psychopy_refuses_what_is_no_port(fake, address):
    with pytest.raises(ValueError):
        lptctl.ParallelPort(address, lptctl=FAKE)


PSYCHOPY_CALLS = [
    (lambda p: p.setData(5), "write data 5"),
    (lambda p: p.readData(), "get data"),
    (lambda p: p.setPin(2, 1), "set 2 high"),
    (lambda p: p.setPin(9, 0), "set 9 low"),
    (lambda p: p.setPin(5, "yes"), "set 5 high"),
    (lambda p: p.readPin(11), "get pins"),
]


@pytest.mark.parametrize("call, line", PSYCHOPY_CALLS)
def test_psychopy_calls(fake, call, line):
    with fake.port(0x378, cls=lptctl.ParallelPort) as p:
        call(p)
    assert fake.lines() == [line]


@pytest.mark.parametrize("pin", [0, 1, 10, 14, 17, 18])
def test_psychopy_set_pin_takes_data_pins_only(fake, pin):
    with fake.port(0x378, cls=lptctl.ParallelPort) as p:
        with pytest.raises(ValueError):
            p.setPin(pin, 1)
    assert fake.lines() == []


def test_psychopy_set_pin_keeps_the_other_data_pins(fake):
    with fake.port(0x378, cls=lptctl.ParallelPort) as p:
        p.setData(0xF0)
        p.setPin(2, 1)
        p.setPin(9, 0)
        assert p.readData() == 0x71


def test_psychopy_read_pin_gives_every_pins_level_as_0_or_1(fake):
    with fake.port(0x378, cls=lptctl.ParallelPort, status=0x80) as p:
        p.setData(0x02)
        got = {pin: p.readPin(pin) for pin in range(1, 18)}
        with pytest.raises(ValueError):
            p.readPin(18)
    # Data $02: pin 3 high. Status $80: pin 11 low (bit 7 set), the other
    # inputs low. Control $00: pins 1, 14, 17 high (inverted), 16 low.
    assert got == {1: 1, 2: 0, 3: 1, 4: 0, 5: 0, 6: 0, 7: 0, 8: 0, 9: 0, 10: 0, 11: 0, 12: 0, 13: 0, 14: 1,
                   15: 0, 16: 0, 17: 1}
    assert all(type(v) is int for v in got.values())


# ---- the guides ----

def guide_examples():
    docs = os.path.join(os.path.dirname(MODULE_DIR), "docs")
    for name in ("GUIDE.en.md", "GUIDE.md"):
        with open(os.path.join(docs, name), encoding="utf-8") as f:
            text = f.read()
        for number, block in enumerate(text.split("```python\n")[1:]):
            yield "%s#%d" % (name, number), block.split("```")[0]


EXAMPLES = list(guide_examples())


@pytest.mark.parametrize("where, code", EXAMPLES, ids=[where for where, _ in EXAMPLES])
def test_the_guides_python_parses_as_3_8_and_calls_what_the_module_has(where, code):
    tree = ast.parse(code, feature_version=(3, 8))
    imported = [a.name for node in ast.walk(tree) if isinstance(node, ast.ImportFrom) and node.module == "lptctl"
                for a in node.names]
    uses_module = imported or any(isinstance(n, ast.Import) and any(a.name == "lptctl" for a in n.names)
                                  for n in ast.walk(tree))
    if not uses_module:
        return
    for name in imported:
        assert hasattr(lptctl, name), (where, name)
    known = set(dir(lptctl)) | set(dir(lptctl.Port)) | set(dir(lptctl.Parallel)) | set(dir(lptctl.ParallelPort))
    known |= {"message", "line", "code", "command"}
    for node in ast.walk(tree):
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id != "time":
            assert node.attr in known, (where, node.value.id + "." + node.attr)


# ---- lptctl's output, whatever it is ----

def test_any_output_ends_in_a_status_or_an_lptctl_error():
    # Seeded random lines before the awaited status line: each ends the
    # read with that status, an LptError for a status line of another line,
    # or LptctlEnded for a NUL; nothing else escapes.
    import io
    import random

    rng = random.Random(34)
    alphabet = b"@0123456789 $-abcdefghlnoprstw\t\r\xff\xc3\x00"
    outcomes = set()
    for _ in range(3000):
        lines = []
        for _ in range(rng.randrange(4)):
            if rng.randrange(4) == 0:
                lines.append(b"@%d %d\n" % (rng.randrange(6), rng.randrange(6)))
                continue
            size = rng.randrange(12)
            lines.append(bytes(rng.choice(alphabet) for _ in range(size)) + b"\n")
        session = object.__new__(lptctl._Session)
        session.output = io.BytesIO(b"".join(lines) + b"@3 0\n")
        session.answered = 2
        session.gone = lambda command: lptctl.LptctlEnded("ended", command=command)
        try:
            printed, code, _ = session.status(3, "get data")
            assert isinstance(code, int) and len(printed) <= len(lines)
            assert all(isinstance(text, str) and "\n" not in text for text in printed)
            outcomes.add("status")
        except lptctl.LptctlEnded:
            outcomes.add("ended")
        except lptctl.LptError:
            outcomes.add("refused")
    assert outcomes == {"status", "ended", "refused"}
