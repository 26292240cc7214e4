// lptctl's commands: one row each in CTL_COMMANDS, with the reader of its
// words and its handler over the session's connection.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "LPTIO.h"
#include "LptCtl.h"
#include "LptCtlCheck.h"
#include "LptCtlSession.h"
#include "LptCtlWords.h"
#include "Pins.h"

namespace ctl {

namespace {

using lpt::LPT_CONTROL;
using lpt::LPT_DATA;
using lpt::LPT_STATE;

// Reads the words of each command into its fields and carries the command out on a session's port.
// CTL_COMMANDS joins the two halves: Parse calls a row's reader once the word counts fit, and the
// handler later gets the filled command with the session. Handlers return a TCtlResult, with a
// code, a message and a mark for a command cut short, and print through the session's output as
// text or JSON. Those that wait share the host's interruptible wait, where an early end means
// Ctrl+C or a failed wait, and the host's flag tells which.
const char* LevelWord(bool high) {
    return high ? "high" : "low";
}

// Seconds with milliseconds, "12.345".
std::string SecondsText(std::uint64_t us) {
    // Whole milliseconds, cut and not rounded: 12345678 microseconds give 12 and 12345 % 1000 =
    // 345. The three-digit field keeps zeros in front, so 1005000 gives 1.005. PrintInput puts
    // this into JSON without quotes, so it has to stay a plain number.
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us / 1000 % 1000));
    return text;
}

// ---- ports ----

void ReadPorts(const TCtlWords&, TCtlCommand&) {}

// Lists what the probe found and sends nothing to the ports itself. Finding none is no failure:
// the code stays done and only a message is added.
TCtlResult ActPorts(TCtlSession& s, const TCtlCommand&) {
    std::vector<lpt::TPortText> present;
    TCtlResult result = s.ProbedPorts(present);
    if (result.Code != CTL_DONE)
        return result;
    for (const lpt::TPortText& entry : present) {
        if (s.Json())
            s.Out() << "{\"port\":\"" << entry.Text << "\"}\n";
        else
            s.Out() << entry.Text << '\n';
    }
    // No line at all would look the same as a listing cut short.
    if (present.empty())
        result.Message = "no parallel port answers the start-up probe ($3BC, $378, $278)";
    return result;
}

// ---- get ----

void ReadGet(const TCtlWords& w, TCtlCommand& c) {
    // Without a word What keeps its default, and ActGet then gives the registers as well as the
    // pins.
    if (w.Plain.empty())
        return;
    const std::string& what = w.Plain[0];
    if (what == "pins")
        c.What = TCtlGetWhat::Pins;
    else if (what == "data")
        c.What = TCtlGetWhat::Data;
    else if (what == "status")
        c.What = TCtlGetWhat::Status;
    else if (what == "control")
        c.What = TCtlGetWhat::Control;
    else
        CtlUsage(CtlQuoted(what) + ": get takes pins, data, status or control");
}

// The cast to unsigned matters: a byte sent to the stream as it is would come out as a character.
// JSON gets the value in decimal and text gets two hexadecimal digits.
void PrintRegister(TCtlSession& s, std::uint8_t reg, std::uint8_t value) {
    if (s.Json())
        s.Out() << "{\"port\":\"" << s.PortText() << "\",\"register\":\"" << CtlRegisterName(reg)
                << "\",\"value\":" << unsigned(value) << "}\n";
    else
        s.Out() << CtlRegisterName(reg) << ' ' << lpt::LogHex(value, 2) << '\n';
}

// A named register costs one read and prints one line. For the pins all three registers are read
// before anything is printed, so a read that fails leaves no half listing.
TCtlResult ActGet(TCtlSession& s, const TCtlCommand& c) {
    TCtlResult failure;
    if (c.What == TCtlGetWhat::Data || c.What == TCtlGetWhat::Status || c.What == TCtlGetWhat::Control) {
        const std::uint8_t reg = c.What == TCtlGetWhat::Data     ? LPT_DATA
                                 : c.What == TCtlGetWhat::Status ? LPT_STATE
                                                                 : LPT_CONTROL;
        std::uint8_t value = 0;
        // Read fills in failure itself when it returns false, so it is handed on as it is.
        if (!s.Read(reg, value, failure))
            return failure;
        PrintRegister(s, reg, value);
        return {};
    }
    // Each register read once, so the pins' levels are of one moment each.
    std::uint8_t values[3] = {};
    // The register constants double as indices, so they must stay within 0 to 2 for this array and
    // for the lookup by info->Register below.
    for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL})
        if (!s.Read(reg, values[reg], failure))
            return failure;
    // Registers come first, and then the code goes on to the pins; with pins given, this part is
    // passed over.
    if (c.What == TCtlGetWhat::All)
        for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL})
            PrintRegister(s, reg, values[reg]);
    // Outputs and inputs live in two tables, and the flag remembers which one a pin came from. The
    // entries point into those tables and copy nothing.
    std::vector<std::pair<const lpt::TPinInfo*, bool>> pins; // the pin, and whether it is an output
    for (const lpt::TPinInfo& info : lpt::PIN_TABLE)
        pins.emplace_back(&info, true);
    for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
        pins.emplace_back(&info, false);
    // Puts the two tables into one run of pin numbers, so that input 10 comes between outputs 9
    // and 14.
    std::sort(pins.begin(), pins.end(),
              [](const auto& a, const auto& b) { return a.first->Pin < b.first->Pin; });
    for (const auto& [info, output] : pins) {
        // Gives the electrical level and not the bit: for an inverted pin such as 1, high is its
        // bit clear.
        const bool high = lpt::PinHighIn(*info, values[info->Register]);
        if (s.Json())
            s.Out() << "{\"port\":\"" << s.PortText() << "\",\"pin\":" << info->Pin << ",\"direction\":\""
                    << (output ? "out" : "in") << "\",\"level\":\"" << LevelWord(high) << "\"}\n";
        else
            s.Out() << "pin " << info->Pin << ' ' << (output ? "out" : "in") << ' ' << LevelWord(high)
                    << '\n';
    }
    return {};
}

// ---- set, toggle ----

void ReadSet(const TCtlWords& w, TCtlCommand& c) {
    // Both words are there, since the row asks for exactly two.
    c.Pin = CtlOutputPin(w.Plain[0]);
    c.High = CtlLevel(w.Plain[1]);
}

void ReadToggle(const TCtlWords& w, TCtlCommand& c) {
    c.Pin = CtlOutputPin(w.Plain[0]);
}

// Serves set and toggle, told apart by Kind; High means nothing for a toggle. The system's error
// comes back through error from the very call that failed, ready for the message.
TCtlResult ActChangePin(TCtlSession& s, const TCtlCommand& c) {
    std::uint32_t error = 0;
    const bool done = c.Kind == TCtlCommandKind::Toggle ? s.Pins().TogglePin(c.Pin, &error)
                                                        : s.Pins().SetPin(c.Pin, c.High, &error);
    if (!done)
        return s.Failed("pin " + std::to_string(c.Pin) + " of " + s.PortText() + " not changed", error);
    return {};
}

// ---- write ----

void ReadWrite(const TCtlWords& w, TCtlCommand& c) {
    // Status can't be written, so it is refused here with a reason of its own.
    if (w.Plain[0] == "data")
        c.Register = LPT_DATA;
    else if (w.Plain[0] == "control")
        c.Register = LPT_CONTROL;
    else
        CtlUsage(CtlQuoted(w.Plain[0]) + ": write takes data or control (status is an input)");
    // The limit makes the cast lossless: 255 passes and 256 is a usage error.
    c.Value = static_cast<std::uint8_t>(ParseCtlNumber(w.Plain[1], 0xFF));
}

// Writes the byte as given with no read before it, so every pin of the register takes its level
// from Value, unlike set, which changes one. LastError is asked at once, before another call on
// the connection.
TCtlResult ActWrite(TCtlSession& s, const TCtlCommand& c) {
    if (!s.Connection().WritePort(s.Port(), c.Register, c.Value))
        return s.Failed(std::string("writing the ") + CtlRegisterName(c.Register) + " register of " +
                            s.PortText(),
                        s.Connection().LastError());
    return {};
}

// ---- wave ----

void ReadWave(const TCtlWords& w, TCtlCommand& c) {
    c.Pin = CtlOutputPin(w.Plain[0]);
    // The half-period is at most 65535 ms, so the cast to 16 bits loses nothing. 0 is accepted and
    // toggles without a pause.
    c.HalfMs = static_cast<std::uint16_t>(ParseCtlNumber(w.Plain[1], 0xFFFF));
    const auto& count = w.Value(CTL_OPT_COUNT);
    const auto& seconds = w.Value(CTL_OPT_FOR);
    // Equal means both or neither, and the wave needs one way to end: without a count or a time
    // ActWave would have nothing to stop at.
    if (count.has_value() == seconds.has_value())
        CtlUsage("wave needs one of --count N and --for SECONDS");
    if (count) {
        c.HasCount = true;
        // HasCount, and not the number, tells ActWave which limit holds. The largest count is
        // 4294967295, and 0 is refused below.
        c.Count = static_cast<std::uint32_t>(ParseCtlNumber(*count, 0xFFFFFFFFull));
        if (c.Count == 0)
            CtlUsage(CtlQuoted(*count) + ": --count takes at least 1 toggle");
    } else {
        c.ForMs = CtlForMs(*seconds);
    }
}

// The window's cycle, on this thread: wait the half-period, toggle, until
// the count is done, the time is up, Ctrl+C, or a toggle fails.
TCtlResult ActWave(TCtlSession& s, const TCtlCommand& c) {
    // Runs in one of two modes: with a count the loop's condition ends it, with a time the last
    // flag does. The ways out leave their mark in failed, cut or captureFailure, and the report
    // after the loop sorts them.
    TCtlHost& host = s.Host();
    lpt::TInterruptibleWait& wait = host.Wait();
    TCtlElapsed elapsed(host);
    const std::uint64_t limitUs = std::uint64_t(c.ForMs) * 1000;
    std::uint64_t toggles = 0;
    std::uint32_t error = 0;
    bool failed = false;
    bool cut = false; // the wait said stop
    std::optional<TCtlResult> captureFailure;
    while (!c.HasCount || toggles < c.Count) {
        std::uint32_t ms = c.HalfMs;
        bool last = false;
        if (!c.HasCount) {
            // Time is measured from the start and not added up, so slow toggles don't stretch the
            // wave. With --for 1 and a half-period of 300, about 100 ms are left after the third
            // toggle: that is less than 300, so the wave waits them out and ends at three toggles.
            const std::uint64_t now = elapsed.Us();
            // Testing first keeps the unsigned difference from wrapping once the time is past.
            const std::uint64_t left = now >= limitUs ? 0 : limitUs - now;
            // No toggle after the time: the rest of it is waited out.
            if (left == 0 || left < std::uint64_t(ms) * 1000) {
                // left == 0 needs its own test above: with a half-period of 0 the comparison is
                // never true, and the loop wouldn't end. The division drops a rest of less than a
                // millisecond.
                ms = static_cast<std::uint32_t>(left / 1000);
                last = true;
            }
        }
        if (TCtlResult out = s.BeforeWait(ms); out.Code != CTL_DONE) {
            // Kept and not returned, so that the toggles already made are still reported below.
            captureFailure = out;
            break;
        }
        // The wait comes before the toggle, so the first change is one half-period after the start
        // and Ctrl+C in a wait makes no further change.
        if (!wait.Wait(ms)) {
            cut = true;
            break;
        }
        if (last)
            break;
        // Only a toggle that succeeded is counted; a failed one ends the wave with its error saved
        // for the message.
        if (!s.Pins().TogglePin(c.Pin, &error)) {
            failed = true;
            break;
        }
        ++toggles;
    }
    // Stands after the loop so that every way out of it passes here, once the last wait is over.
    wait.ThreadEnds();
    // Both are needed: a Ctrl+C after the last wait doesn't make a finished wave a stopped one,
    // and a wait can fail without Ctrl+C.
    const bool stopped = cut && host.Interrupted();
    s.Note("ctl: wave of pin " + std::to_string(c.Pin) + ": " + std::to_string(toggles) + " toggles" +
           (stopped ? ", stopped by Ctrl+C" : ""));
    // The count is printed before any failure is returned, so the caller learns how far the wave
    // came even then.
    if (s.Json())
        s.Out() << "{\"port\":\"" << s.PortText() << "\",\"pin\":" << c.Pin << ",\"half_ms\":" << c.HalfMs
                << ",\"toggles\":" << toggles << ",\"stopped\":" << (stopped ? "true" : "false") << "}\n";
    else
        s.Out() << "wave: pin " << c.Pin << ", " << toggles << " toggles"
                << (stopped ? ", stopped by Ctrl+C" : "") << '\n';
    if (failed)
        return s.Failed("pin " + std::to_string(c.Pin) + " of " + s.PortText() + " not toggled", error);
    if (captureFailure)
        return *captureFailure;
    if (cut && !stopped)
        return {CTL_FAILED, "the wave of pin " + std::to_string(c.Pin) + " ended: its wait failed"};
    // A wave stopped by Ctrl+C keeps the code for done, and Cut tells the caller that it was cut.
    // The pin stays as the last toggle left it: after an odd number of toggles it is at the other
    // level from its start.
    TCtlResult result;
    result.Cut = stopped;
    return result;
}

// ---- watch ----

void ReadWatch(const TCtlWords& w, TCtlCommand& c) {
    // An option that isn't given leaves its field at the default. A period of 0 is accepted.
    if (const auto& every = w.Value(CTL_OPT_EVERY))
        c.EveryMs = static_cast<std::uint16_t>(ParseCtlNumber(*every, 0xFFFF));
    if (const auto& seconds = w.Value(CTL_OPT_FOR))
        c.ForMs = CtlForMs(*seconds);
    if (const auto& until = w.Value(CTL_OPT_UNTIL)) {
        // Split at the first =, so 10=high gives 10 and high. A word like 10= leaves an empty
        // level, which CtlLevel refuses.
        const std::size_t equals = until->find('=');
        if (equals == std::string::npos)
            CtlUsage(CtlQuoted(*until) + ": --until takes PIN=high or PIN=low");
        const std::string pinWord = until->substr(0, equals);
        c.UntilPin = static_cast<int>(ParseCtlNumber(pinWord, 99));
        // Only inputs can end a watch, since ActWatch looks at nothing but the status register for
        // it.
        if (CtlStatusPin(c.UntilPin) == nullptr)
            CtlUsage(CtlQuoted(pinWord) + ": no status input (10, 11, 12, 13, 15)");
        c.UntilHigh = CtlLevel(until->substr(equals + 1));
        c.HasUntil = true;
    }
}

// One change as one line. The start mark is left out of the JSON, rather than set to false, for a
// real change.
void PrintInput(TCtlSession& s, std::uint64_t us, const lpt::TPinInfo& info, bool high, bool start) {
    if (s.Json())
        s.Out() << "{\"time\":" << SecondsText(us) << ",\"port\":\"" << s.PortText()
                << "\",\"pin\":" << info.Pin << ",\"level\":\"" << LevelWord(high) << "\""
                << (start ? ",\"start\":true" : "") << "}\n";
    else
        s.Out() << SecondsText(us) << " pin " << info.Pin << ' ' << LevelWord(high) << (start ? " start" : "")
                << '\n';
}

// Polls the status register; the first read gives one line per input
// marked start, every later change one line.
TCtlResult ActWatch(TCtlSession& s, const TCtlCommand& c) {
    // Each turn reads, prints what changed, tests for the level, tests the time and then waits.
    // The reading comes first, so a watch has at least one read however short its time is.
    TCtlHost& host = s.Host();
    lpt::TInterruptibleWait& wait = host.Wait();
    const lpt::TPinInfo* until = c.HasUntil ? CtlStatusPin(c.UntilPin) : nullptr;
    TCtlElapsed elapsed(host);
    const std::uint64_t limitUs = std::uint64_t(c.ForMs) * 1000;
    // Empty until the first read, which makes every input count as changed and marks its line as
    // start.
    std::optional<std::uint8_t> previous;
    TCtlResult result;
    for (;;) {
        std::uint8_t status = 0;
        if (s.Capturing()) {
            // The capture records all three registers at each read.
            std::uint8_t values[3] = {};
            if (!s.Sample(values, result))
                break;
            status = values[LPT_STATE];
        } else if (!s.Read(LPT_STATE, status, result)) {
            break;
        }
        // Taken once for each read, so inputs that changed together carry the same time.
        const std::uint64_t now = elapsed.Us();
        for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE) {
            const bool high = lpt::PinHighIn(info, status);
            if (!previous || high != lpt::PinHighIn(info, *previous))
                PrintInput(s, now, info, high, !previous);
        }
        // A pipe closed by its reader ends the watch at its next line.
        if (!s.Out().flush()) {
            // Replaces the result, so a closed output is told as a failure and not as a normal
            // end.
            result = s.OutputFailed();
            break;
        }
        // Set only after the lines are out; the next turn compares with this read and not with the
        // start.
        previous = status;
        // Comes before the time test, so a level seen in the very last read still counts. An input
        // already at the level ends the watch at its first read.
        if (until != nullptr && lpt::PinHighIn(*until, status) == c.UntilHigh)
            break;
        std::uint32_t ms = c.EveryMs;
        if (c.ForMs != 0) {
            // Reaching the limit is a normal end for a plain watch and becomes CTL_TIME_LIMIT only
            // when a level was awaited.
            if (now >= limitUs) {
                if (until != nullptr)
                    result = {CTL_TIME_LIMIT, "pin " + std::to_string(c.UntilPin) + " not " +
                                                  LevelWord(c.UntilHigh) + " within " +
                                                  CtlSecondsWord(c.ForMs) + " s"};
                break;
            }
            // The last wait is shortened to the limit and rounded up: with 6600 microseconds left
            // and a period of 10 ms it is 7 ms. Rounded down, the end would be a string of 0 ms
            // waits until the limit came.
            ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, (limitUs - now + 999) / 1000));
        }
        // Has to come before each wait, with the time about to be waited; its failure ends the
        // watch.
        if (TCtlResult out = s.BeforeWait(ms); out.Code != CTL_DONE) {
            result = out;
            break;
        }
        // A capture at --every 0 samples as fast as the driver answers: no
        // wait between (under Wine each is a round trip to the server),
        // Ctrl+C seen by its flag.
        const bool waited = s.Capturing() && ms == 0 ? !host.Interrupted() : wait.Wait(ms);
        if (!waited) {
            // A wait that ended early without Ctrl+C is a failure of the wait itself and is told
            // as one.
            if (!host.Interrupted()) {
                result = {CTL_FAILED, "the watch ended: its wait between two reads failed"};
                break;
            }
            result.Cut = true;
            // Stopped before the level came: no pass.
            if (until != nullptr)
                result = {CTL_TIME_LIMIT, "pin " + std::to_string(c.UntilPin) + " not " +
                                              LevelWord(c.UntilHigh) + " before Ctrl+C"};
            break;
        }
    }
    // The loop is left by break alone, so this call is reached from each of its ends.
    wait.ThreadEnds();
    return result;
}

// ---- pulse ----

void ReadPulse(const TCtlWords& w, TCtlCommand& c) {
    // 0 ms is accepted and gives two toggles with no wait asked for between them.
    c.Pin = CtlOutputPin(w.Plain[0]);
    c.Ms = CtlMs(w.Plain[1]);
}

// Two toggles with the wait between: the second comes however the wait
// ends, so the pin is back at its level after Ctrl+C too.
TCtlResult ActPulse(TCtlSession& s, const TCtlCommand& c) {
    const std::string pin = "pin " + std::to_string(c.Pin) + " of " + s.PortText();
    // A wait after Ctrl+C ends at once: the pulse would be a glitch.
    if (s.Host().Interrupted())
        return {CTL_INTERRUPTED, "the pulse of " + pin + " not made: Ctrl+C came first", true};
    std::uint32_t error = 0;
    lpt::TInterruptibleWait& wait = s.Host().Wait();
    bool waited = false;
    // When the first toggle fails there is nothing to put back, so this is the one failure that
    // returns before the second.
    if (!s.Pins().TogglePin(c.Pin, &error))
        return s.Failed(pin + " not changed", error);
    // The result is held and not returned here, since the pin is still at its other level. waited
    // tells whether the full time passed.
    const TCtlResult sampled = s.CaptureWait(c.Ms, waited);
    wait.ThreadEnds();
    // A pin that couldn't be put back outranks whatever went wrong in the wait, so this error is
    // returned first.
    if (!s.Pins().TogglePin(c.Pin, &error))
        return s.Failed(pin + " not put back after its pulse", error);
    // A capture's sample failed: the pulse is cut short, the pin back.
    if (sampled.Code != CTL_DONE)
        return sampled;
    s.Note("ctl: pulse of " + pin + ": " + std::to_string(c.Ms) + " ms" + (waited ? "" : ", cut short"));
    // A full wait is a done pulse, even if Ctrl+C came during the second toggle.
    if (waited)
        return {};
    // The pin is back by now, so the two messages differ only in why the wait was short; Ctrl+C
    // also marks the result as cut.
    if (!s.Host().Interrupted())
        return {CTL_FAILED, "the pulse of " + pin + " was cut short: its wait failed; the pin is back"};
    return {CTL_INTERRUPTED, "the pulse of " + pin + " was cut short by Ctrl+C; the pin is back", true};
}

// ---- sleep ----

void ReadSleep(const TCtlWords& w, TCtlCommand& c) {
    c.Ms = CtlMs(w.Plain[0]);
}

// Waits through CaptureWait, as a pulse does, so that a run's capture goes on sampling the inputs
// in the meantime. No pin is changed, so nothing has to be put back.
TCtlResult ActSleep(TCtlSession& s, const TCtlCommand& c) {
    lpt::TInterruptibleWait& wait = s.Host().Wait();
    bool waited = false;
    const TCtlResult sampled = s.CaptureWait(c.Ms, waited);
    wait.ThreadEnds();
    // A failed sample is told before the length of the wait is looked at, or it would pass for a
    // failed wait.
    if (sampled.Code != CTL_DONE)
        return sampled;
    if (waited)
        return {};
    if (!s.Host().Interrupted())
        return {CTL_FAILED, "the sleep ended: its wait failed"};
    return {CTL_INTERRUPTED, "the sleep was cut short by Ctrl+C", true};
}

// ---- run ----

void ReadRun(const TCtlWords& w, TCtlCommand& c) {
    // No word and - come to the same: RunFile is left alone, which stands for standard input.
    if (!w.Plain.empty() && w.Plain[0] != "-")
        c.RunFile = w.Plain[0];
    c.KeepGoing = w.Value(CTL_OPT_KEEP_GOING).has_value();
    if (const auto& every = w.Value(CTL_OPT_EVERY)) {
        // Without a capture the period would have nothing to act on, so it is refused rather than
        // ignored.
        if (!w.Value(CTL_OPT_VCD))
            CtlUsage("\"--every\" of a run is the sample period of its --vcd capture: give --vcd too");
        c.EveryMs = static_cast<std::uint16_t>(ParseCtlNumber(*every, 0xFFFF));
    }
}

} // namespace

// The help of each row one literal a line, as --help shows them.
const std::array<TCtlCommandRow, CTL_COMMAND_COUNT> CTL_COMMANDS = {{
    {TCtlCommandKind::Ports, "ports", "",
     "the ports the start-up probe finds, one\n"
     "a line (none: a line on standard error)",
     CTL_OPT_LOG | CTL_OPT_JSON, 0, 0, TCtlReach::Connection, false, ReadPorts, ActPorts, "ports"},
    {TCtlCommandKind::Get, "get", "[pins|data|status|control]",
     "the three registers and every pin with\n"
     "its level (no word), every pin (pins),\n"
     "or one register",
     CTL_OPTS_COMMON, 0, 1, TCtlReach::Port, false, ReadGet, ActGet, "get pins"},
    {TCtlCommandKind::Set, "set", "PIN high|low", "an output pin to +5 V or to 0 V", CTL_OPTS_COMMON, 2, 2,
     TCtlReach::Port, false, ReadSet, ActChangePin, "set 2 high"},
    {TCtlCommandKind::Toggle, "toggle", "PIN", "an output pin inverted", CTL_OPTS_COMMON, 1, 1,
     TCtlReach::Port, false, ReadToggle, ActChangePin, "toggle 17"},
    {TCtlCommandKind::Pulse, "pulse", "PIN MS",
     "an output pin to its other level for MS\n"
     "milliseconds, then back, Ctrl+C or not",
     CTL_OPTS_COMMON, 2, 2, TCtlReach::Port, true, ReadPulse, ActPulse, "pulse 14 5"},
    {TCtlCommandKind::Write, "write", "data|control VALUE", "a whole register", CTL_OPTS_COMMON, 2, 2,
     TCtlReach::Port, false, ReadWrite, ActWrite, "write control $E4"},
    {TCtlCommandKind::Wave, "wave", "PIN HALF_MS (--count N | --for SECONDS)",
     "a square wave: HALF_MS, then a toggle,\n"
     "N toggles or for SECONDS; Ctrl+C or\n"
     "Ctrl+Break stops it at once and tells\n"
     "how many toggles ran",
     CTL_OPTS_COMMON | CTL_OPT_COUNT | CTL_OPT_FOR, 2, 2, TCtlReach::Port, true, ReadWave, ActWave,
     "wave 2 10 --count 4"},
    {TCtlCommandKind::Watch, "watch", "[--every MS] [--for SECONDS] [--until PIN=high|low] [--vcd FILE]",
     "one line per change of a status input\n"
     "(pins 10, 11, 12, 13, 15), read every\n"
     "MS (10), with its time in seconds;\n"
     "--until ends at that level (exit 0),\n"
     "or at the time limit (exit 3); Ctrl+C\n"
     "ends it; --vcd records all 17 pins to\n"
     "FILE at each read (--every 0: as fast\n"
     "as the driver answers)",
     CTL_OPTS_COMMON | CTL_OPT_FOR | CTL_OPT_EVERY | CTL_OPT_UNTIL | CTL_OPT_VCD, 0, 0, TCtlReach::Port,
     true, ReadWatch, ActWatch, "watch --every 5 --for 1 --until 10=high"},
    // --port is the run's, and a sleep stands among the lines of a run
    // with one.
    {TCtlCommandKind::Sleep, "sleep", "MS", "nothing, for MS milliseconds", CTL_OPTS_COMMON, 1, 1,
     TCtlReach::Nothing, true, ReadSleep, ActSleep, "sleep 20"},
    // Its lines' commands have the handlers; RunCtl runs them in order.
    {TCtlCommandKind::Run, "run", "[FILE|-] [--keep-going] [--vcd FILE [--every MS]]",
     "the commands of FILE, or of standard\n"
     "input, one a line, over one connection\n"
     "(see below); --vcd records every write\n"
     "and the 17 pins after each line and\n"
     "every MS (10) of a pulse or a sleep",
     CTL_OPTS_COMMON | CTL_OPT_KEEP_GOING | CTL_OPT_EVERY | CTL_OPT_VCD, 0, 1, TCtlReach::Connection, false,
     ReadRun, nullptr, "run -"},
    {TCtlCommandKind::Check, "check", "--port BASE [--plug data|control|auto|none] [--odd-requests]",
     "is this driver and this port sound? The\n"
     "driver's protocol (reads, writes, the\n"
     "other ports left alone) pass or FAIL,\n"
     "what it leaves to the driver info; with\n"
     "a loopback plug, every line driven both\n"
     "ways (see below); exit 4 when a check\n"
     "failed. It drives every output pin of\n"
     "the port and puts the registers back",
     CTL_OPTS_COMMON | CTL_OPT_PLUG | CTL_OPT_ODD_REQUESTS, 0, 0, TCtlReach::Port, false, ReadCheck, ActCheck,
     "check --port $378"},
}};

// Takes the kind's number as the row's index, so the rows must stand in the order of the
// enumerators: a row moved alone would hand out another command's handler. Help has no row and
// mustn't be asked for.
const TCtlCommandRow& CtlCommandRow(TCtlCommandKind kind) {
    return CTL_COMMANDS[static_cast<std::size_t>(kind)];
}

} // namespace ctl
