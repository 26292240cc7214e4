/*
 * Turns lptctl's words into a checked command and carries that command out on a parallel port.
 * ParseCtlCommandLine only reads text: it either throws a usage error or returns a command, so a
 * bad line is refused before the device is opened. RunCtl prints the help itself and hands every
 * other command to a TCtlRun, which opens the connection, chooses the port and then runs one
 * command. Single registers go through the connection, pin changes through the pin control, and
 * both must be set to the same port first. Failures during the run go to the error stream and come
 * back as an exit code.
 */
#include "LptCtl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "LPTIO.h"
#include "Pins.h"
#include "TFineTimer.h"

namespace ctl {

// Printed as it stands by RunCtl. The pin, port and command lists here are repeated in the usage
// messages below, so a change to one needs the other. The raw string keeps the backslashes of the
// device name single.
const char* const CTL_HELP =
    R"(lptctl: the output pins and status inputs of a parallel port, from a script.

  lptctl ports                          the ports present, one a line
  lptctl get [pins|data|status|control] the three registers and every pin with
                                        its level (no word), every pin (pins),
                                        or one register
  lptctl set PIN high|low               an output pin to +5 V or to 0 V
  lptctl toggle PIN                     an output pin inverted
  lptctl write data|control VALUE       a whole register
  lptctl wave PIN HALF_MS (--count N | --for SECONDS)
                                        a square wave: HALF_MS, then a toggle,
                                        N toggles or for SECONDS; Ctrl+C or
                                        Ctrl+Break stops it at once and tells
                                        how many toggles ran
  lptctl watch [--every MS] [--for SECONDS] [--until PIN=high|low]
                                        one line per change of a status input
                                        (pins 10, 11, 12, 13, 15), read every
                                        MS (10), with its time in seconds;
                                        --until ends at that level (exit 0),
                                        or at the time limit (exit 3); Ctrl+C
                                        ends it

Options, anywhere on the line:
  --port $3BC|$378|$278   the port (default: the first present one, in this
                          order, as lpttest lists them)
  --log FILE              append the diagnostic log to FILE
  --json                  one JSON object a line
  --help                  this text

PIN: an output pin by its DB-25 number, 1 to 9, 14, 16 or 17 (pins 1, 14 and
17 are inverted by the port: high is their bit clear). Levels are the pins'
electrical levels, the port's inversions taken into account; status inputs
are pins 10 (Ack), 11 (Busy, inverted), 12 (Paper Out), 13 (Select) and
15 (Error). Numbers: decimal, or hexadecimal after one 0x or $ (quote the
$ in a shell: '$378').

Every run reaches the port as lpttest does: it opens the driver's device
\\.\LptAccessAgent and, when it is missing, registers LPTWDMIO.SYS from the
folder of lptctl.exe as the service lptwdmio (administrator rights), starts
it, and deletes that registration again at exit; one registered before is
left. Opening the port probes the three ports as lpttest's start does:
each probe writes $00, $55 and $AA to the port's data register and then
writes back what it read there. Without --port, and for "ports", lpttest's
start-up probe runs once more to choose the port: the same writes again.
set and toggle read the pin's register and write it back with only that pin
changed; when the read fails nothing is written.

Exit codes: 0 done; 1 the device or a transfer failed (the system's error
number and text on standard error); 2 bad usage; 3 watch --until reached
its time limit.
)";

namespace {

using lpt::LPT_CONTROL;
using lpt::LPT_DATA;
using lpt::LPT_STATE;

// The longest --for: its milliseconds still fit 32 bits.
constexpr std::uint64_t MAX_SECONDS = 0xFFFFFFFFull / 1000;

// Ends the parse by throwing. Being noreturn, it lets Level close without a return value, and the
// checks below can rely on their condition once they are passed.
[[noreturn]] void Usage(const std::string& message) {
    throw TCtlUsageError{message};
}

// The limit 99 keeps the value well inside an int; the pin table then decides. Hexadecimal counts
// too, so "0x10" names pin 16, while "10" is a number but a status input and is refused.
int OutputPin(const std::string& word) {
    const auto pin = static_cast<int>(ParseCtlNumber(word, 99));
    if (lpt::PinIndex(pin) < 0)
        Usage("\"" + word + "\": no output pin (1 to 9, 14, 16, 17)");
    return pin;
}

// The match is exact and in lower case: "HIGH", "1" and an empty word are all refused.
bool Level(const std::string& word) {
    if (word == "high")
        return true;
    if (word == "low")
        return false;
    Usage("\"" + word + "\": a level is high or low");
}

// The result points into the table, so the caller frees nothing; null means the pin is no status
// input.
const lpt::TPinInfo* StatusPin(int pin) {
    for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
        if (info.Pin == pin)
            return &info;
    return nullptr;
}

// Zero is refused because a ForSeconds of 0 means "no time limit" to Watch. The largest value is
// 4294967, so the cast to 32 bits loses nothing.
std::uint32_t Seconds(const std::string& word) {
    const auto seconds = static_cast<std::uint32_t>(ParseCtlNumber(word, MAX_SECONDS));
    if (seconds == 0)
        Usage("\"" + word + "\": --for takes at least 1 second");
    return seconds;
}

// The options and words of one command line, taken apart before the
// command reads its words.
struct TWords {
    // Words that are neither options nor option values, in their order; the first is the command.
    std::vector<std::string> Plain;
    // An empty optional is an option not given, which differs from one given with an empty value.
    // That difference is what catches repeated options and options of the wrong command.
    std::optional<std::string> Count, For, Every, Until;
};

} // namespace

// Reads a whole word as a number from 0 to limit, or throws. The limit must be at least 9 for
// decimal and 15 for hexadecimal words, since the range check subtracts a digit from it without a
// sign.
std::uint64_t ParseCtlNumber(const std::string& word, std::uint64_t limit) {
    std::string digits = word;
    int base = 10;
    // One prefix at most is removed: "0x$10" leaves "$10", which then fails the digit test.
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
        digits.erase(0, 2);
        base = 16;
    } else if (digits.rfind("$", 0) == 0) {
        digits.erase(0, 1);
        base = 16;
    }
    const auto isDigit = [base](char c) {
        // The character functions take no negative values, and a plain char above 127 may be one,
        // hence the cast.
        const auto u = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    };
    // The test for emptiness is needed on its own: "$" or "0x" leaves no digits, and all_of is
    // true for an empty range. Signs and spaces fail here as well.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        Usage("\"" + word + "\": not a number (decimal digits, or hexadecimal ones after one 0x or $)");
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        // Letters count from 10 in either case, so "0x1F" gives 1, then 1 * 16 + 15 = 31.
        const unsigned d = std::isdigit(u) ? unsigned(c - '0') : unsigned(std::tolower(u) - 'a' + 10);
        // Checked before it could wrap: a long string of digits is no small number.
        if (value > (limit - d) / unsigned(base))
            Usage("\"" + word + "\": out of range (at most " + std::to_string(limit) + ")");
        // Within the limit after the check above. With limit 255, "255" arrives at value 25 and
        // digit 5, and 25 is not above (255 - 5) / 10 = 25; "256" has 25 above (255 - 6) / 10 = 24
        // and is refused.
        value = value * unsigned(base) + d;
    }
    return value;
}

// Works in two passes: the loop sorts options from plain words wherever they stand, then the
// command word decides how the rest is read. It touches neither the port nor the log file; it only
// fills in the command.
TCtlCommand ParseCtlCommandLine(const std::vector<std::string>& args) {
    TCtlCommand c;
    TWords w;
    std::optional<std::string> port, logPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help wins over everything after it and skips the checks below, so "set --help" is no
        // error. A mistake earlier on the line still throws first, and a "--help" standing where
        // an option's value belongs is taken as that value.
        if (a == "--help" || a == "-h" || a == "/?") {
            c.Kind = TCtlCommandKind::Help;
            return c;
        }
        if (a == "--json") {
            if (c.Json)
                Usage("\"--json\" given twice");
            c.Json = true;
            continue;
        }
        // Options with a value share one path: the slot is where the value goes, and null means
        // the word is none of them.
        std::optional<std::string>* slot = a == "--port"    ? &port
                                           : a == "--log"   ? &logPath
                                           : a == "--count" ? &w.Count
                                           : a == "--for"   ? &w.For
                                           : a == "--every" ? &w.Every
                                           : a == "--until" ? &w.Until
                                                            : nullptr;
        if (slot != nullptr) {
            // The next word is taken as the value whatever it looks like, even with a leading
            // dash, so only the end of the line counts as a missing value.
            if (i + 1 >= args.size())
                Usage("\"" + a + "\" needs a value");
            if (slot->has_value())
                Usage("\"" + a + "\" given twice");
            *slot = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // Negative numbers end here too: "-5" is an unknown option. A single "-" is too short
            // for this branch and becomes a plain word.
            Usage("\"" + a + "\": no such option");
        } else {
            w.Plain.push_back(a);
        }
    }
    if (w.Plain.empty())
        Usage("no command (ports, get, set, toggle, write, wave, watch)");

    if (port) {
        // Compared as a number and not as text, so "$378", "0x378" and "888" all name the same
        // port. Only the base address matches, not the addresses after it.
        const std::uint64_t base = ParseCtlNumber(*port, 0xFFFF);
        const auto entry =
            std::find_if(lpt::PORT_TEXTS.begin(), lpt::PORT_TEXTS.end(), [base](const auto& e) {
                return ::LptIoAddressOf(std::uint8_t(e.Port | LPT_DATA)) == base;
            });
        if (entry == lpt::PORT_TEXTS.end())
            Usage("\"" + *port + "\": no port base ($3BC, $378, $278)");
        c.HasPort = true;
        c.Port = entry->Port;
    }
    if (logPath) {
        if (logPath->empty())
            Usage("\"--log\" needs a file name");
        c.LogPath = *logPath;
    }

    // A reference into Plain, which must not change from here on.
    const std::string& command = w.Plain[0];
    const std::vector<std::string> words(w.Plain.begin() + 1, w.Plain.end());
    // Low and high count the words after the command. The surplus is tested first, so that the
    // message can quote the first word too many, words[high].
    auto want = [&](std::size_t low, std::size_t high) {
        if (words.size() > high)
            Usage("\"" + words[high] + "\": " + command + " takes no more words");
        if (words.size() < low)
            Usage(command + " needs more words (lptctl --help)");
    };
    // Each option belongs to the commands that read it.
    auto only = [&](const std::optional<std::string>& option, const char* name, bool allowed) {
        // An option that the command would ignore is refused instead of dropped silently. The
        // options --port, --log and --json are not tested here and go with any command.
        if (option && !allowed)
            Usage("\"" + std::string(name) + "\" is no option of " + command);
    };
    const bool wave = command == "wave", watch = command == "watch";
    only(w.Count, "--count", wave);
    only(w.For, "--for", wave || watch);
    only(w.Every, "--every", watch);
    only(w.Until, "--until", watch);

    if (command == "ports") {
        want(0, 0);
        c.Kind = TCtlCommandKind::Ports;
    } else if (command == "get") {
        want(0, 1);
        c.Kind = TCtlCommandKind::Get;
        if (!words.empty()) {
            const std::string& what = words[0];
            // The last branch pairs Usage with a value only to give the expression its type; Usage
            // throws before that value is reached.
            c.What =
                what == "pins"     ? TCtlGetWhat::Pins
                : what == "data"   ? TCtlGetWhat::Data
                : what == "status" ? TCtlGetWhat::Status
                : what == "control"
                    ? TCtlGetWhat::Control
                    : (Usage("\"" + what + "\": get takes pins, data, status or control"), TCtlGetWhat::All);
        }
    } else if (command == "set") {
        want(2, 2);
        c.Kind = TCtlCommandKind::Set;
        c.Pin = OutputPin(words[0]);
        c.High = Level(words[1]);
    } else if (command == "toggle") {
        want(1, 1);
        c.Kind = TCtlCommandKind::Toggle;
        c.Pin = OutputPin(words[0]);
    } else if (command == "write") {
        want(2, 2);
        c.Kind = TCtlCommandKind::Write;
        if (words[0] == "data")
            c.Register = LPT_DATA;
        else if (words[0] == "control")
            c.Register = LPT_CONTROL;
        else
            Usage("\"" + words[0] + "\": write takes data or control (status is an input)");
        c.Value = static_cast<std::uint8_t>(ParseCtlNumber(words[1], 0xFF));
    } else if (wave) {
        want(2, 2);
        c.Kind = TCtlCommandKind::Wave;
        c.Pin = OutputPin(words[0]);
        // Zero is accepted: the toggles then follow each other without a pause between them.
        c.HalfMs = static_cast<std::uint16_t>(ParseCtlNumber(words[1], 0xFFFF));
        // Equal means both or neither were given; just one may end the wave.
        if (w.Count.has_value() == w.For.has_value())
            Usage("wave needs one of --count N and --for SECONDS");
        if (w.Count) {
            c.HasCount = true;
            c.Count = static_cast<std::uint32_t>(ParseCtlNumber(*w.Count, 0xFFFFFFFFull));
            // A count of 0 would be a wave that never toggles, so it is refused like a time of 0.
            if (c.Count == 0)
                Usage("\"" + *w.Count + "\": --count takes at least 1 toggle");
        } else {
            c.ForSeconds = Seconds(*w.For);
        }
    } else if (watch) {
        want(0, 0);
        c.Kind = TCtlCommandKind::Watch;
        if (w.Every)
            c.EveryMs = static_cast<std::uint16_t>(ParseCtlNumber(*w.Every, 0xFFFF));
        if (w.For)
            c.ForSeconds = Seconds(*w.For);
        if (w.Until) {
            const std::string& until = *w.Until;
            // Splits at the first equals sign. "=high" leaves an empty pin word, which is no
            // number, and "12=high=low" leaves the level "high=low", which Level refuses.
            const std::size_t equals = until.find('=');
            if (equals == std::string::npos)
                Usage("\"" + until + "\": --until takes PIN=high or PIN=low");
            const std::string pinWord = until.substr(0, equals);
            c.UntilPin = static_cast<int>(ParseCtlNumber(pinWord, 99));
            if (StatusPin(c.UntilPin) == nullptr)
                Usage("\"" + pinWord + "\": no status input (10, 11, 12, 13, 15)");
            c.UntilHigh = Level(until.substr(equals + 1));
            // Set last, once both the pin and the level have been accepted.
            c.HasUntil = true;
        }
    } else {
        Usage("\"" + command + "\": no such command (ports, get, set, toggle, write, wave, watch)");
    }
    return c;
}

namespace {

// The same two words that Level reads, so printed levels can be given back as arguments.
const char* LevelWord(bool high) {
    return high ? "high" : "low";
}

// Any value other than the data or status register is named "control", so pass only the three
// register constants.
const char* RegisterName(std::uint8_t reg) {
    return reg == LPT_DATA ? "data" : reg == LPT_STATE ? "status" : "control";
}

// The question mark is for a value outside the table. Ports chosen by the parser or by the probe
// come from table entries and always have a text.
std::string PortText(std::uint8_t port) {
    for (const lpt::TPortText& entry : lpt::PORT_TEXTS)
        if (entry.Port == port)
            return std::string(entry.Text);
    return "?";
}

// Seconds with milliseconds, "12.345".
std::string SecondsText(std::uint64_t us) {
    // Room enough for any 64-bit count: at most 14 digits of seconds, the point, three digits and
    // the ending zero. The milliseconds are cut, not rounded: 12345678 us gives "12.345".
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us / 1000 % 1000));
    return text;
}

// One run: the connection, the port, the commands.
class TCtlRun {
public:
    // Keeps references to everything but the log, so the caller's objects must outlive the run.
    // Nothing is opened until Run.
    TCtlRun(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log,
            std::ostream& out, std::ostream& err)
        : C(command), Os(os), Host(host), Log(log), Out(out), Err(err) {}

    // Meant to be called once. The order matters: open the connection, give it to the pin control,
    // choose the port, and only then run the command, since the commands use all three.
    int Run() {
        Connection = std::make_unique<lpt::TLptPortConnection>(Os, Log);
        if (!Connection->IsOpen()) {
            // Nothing may reach the system between the failed open and this read.
            const std::uint32_t error = Os.GetLastError();
            return Failed("the port driver's device \\\\.\\LptAccessAgent cannot be opened", error);
        }
        // Must come before any pin change, which reaches the port through this connection. "ports"
        // returns right after it, because it needs no chosen port; a --port given with it has no
        // effect.
        Pins.SetConnection(Connection.get());
        if (C.Kind == TCtlCommandKind::Ports)
            return Ports();
        if (C.HasPort) {
            Port = C.Port;
        } else {
            const std::vector<lpt::TPortText> present = lpt::PresentPorts(*Connection);
            if (present.empty()) {
                Err << "lptctl: no parallel port answers the probe ($3BC, $378, $278); name one with "
                       "--port\n";
                return CTL_FAILED;
            }
            Port = present.front().Port;
        }
        // The pin control takes its port as text while Read and Write pass Port itself; both have
        // to name the same one, or a toggle would go to another port than a register write.
        Pins.SetSelectorText(PortText(Port));
        Note("ctl: port " + PortText(Port));
        switch (C.Kind) {
        case TCtlCommandKind::Get:
            return Get();
        case TCtlCommandKind::Set:
        case TCtlCommandKind::Toggle:
            return ChangePin();
        case TCtlCommandKind::Write:
            return Write();
        case TCtlCommandKind::Wave:
            return Wave();
        case TCtlCommandKind::Watch:
            return Watch();
        // Help and Ports have been handled before this switch.
        default:
            return CTL_USAGE;
        }
    }

    // Shutdown has to come first because the pin control still refers to the connection. Left to
    // the members' own order, the connection would go first, as it is declared last.
    ~TCtlRun() {
        // No transfer after the connection goes.
        Pins.Shutdown();
        Connection.reset();
    }

private:
    void Note(const std::string& line) {
        if (Log != nullptr)
            Log->Write(line);
    }

    // Writes the message to the error stream and the log, and returns the exit code so that a
    // caller can report and leave in one statement. The error number is passed in, fetched by the
    // caller before further calls could change it.
    int Failed(const std::string& what, std::uint32_t error) {
        Err << "lptctl: " << what << ": error " << error << ": " << Host.ErrorText(error) << '\n';
        Note("ctl: " + what + ", error " + std::to_string(error));
        return CTL_FAILED;
    }

    // On false the failure has already been reported; the caller only has to return CTL_FAILED and
    // must not report again.
    bool Read(std::uint8_t reg, std::uint8_t& value) {
        if (Connection->ReadPort(Port, reg, value))
            return true;
        Failed(std::string("reading the ") + RegisterName(reg) + " register of " + PortText(Port),
               Connection->LastError());
        return false;
    }

    int Ports() {
        for (const lpt::TPortText& entry : lpt::PresentPorts(*Connection)) {
            if (C.Json)
                Out << "{\"port\":\"" << entry.Text << "\"}\n";
            else
                Out << entry.Text << '\n';
        }
        return CTL_DONE;
    }

    // JSON carries the value as a decimal number, the plain line as hexadecimal: $55 is 85 in
    // JSON. The cast to unsigned keeps the stream from printing the byte as a character.
    void PrintRegister(std::uint8_t reg, std::uint8_t value) {
        if (C.Json)
            Out << "{\"port\":\"" << PortText(Port) << "\",\"register\":\"" << RegisterName(reg)
                << "\",\"value\":" << unsigned(value) << "}\n";
        else
            Out << RegisterName(reg) << ' ' << lpt::LogHex(value, 2) << '\n';
    }

    int Get() {
        if (C.What == TCtlGetWhat::Data || C.What == TCtlGetWhat::Status || C.What == TCtlGetWhat::Control) {
            const std::uint8_t reg = C.What == TCtlGetWhat::Data     ? LPT_DATA
                                     : C.What == TCtlGetWhat::Status ? LPT_STATE
                                                                     : LPT_CONTROL;
            std::uint8_t value = 0;
            if (!Read(reg, value))
                return CTL_FAILED;
            PrintRegister(reg, value);
            return CTL_DONE;
        }
        // Each register read once, so the pins' levels are of one moment each.
        std::uint8_t values[3] = {};
        // The register constants serve as indexes into values, as does each pin's Register below,
        // so they must stay within 0 to 2. A failed read returns before anything is printed, so
        // the output is never half a picture.
        for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL})
            if (!Read(reg, values[reg]))
                return CTL_FAILED;
        if (C.What == TCtlGetWhat::All)
            for (std::uint8_t reg : {LPT_DATA, LPT_STATE, LPT_CONTROL})
                PrintRegister(reg, values[reg]);
        std::vector<std::pair<const lpt::TPinInfo*, bool>> pins; // the pin, and whether it is an output
        for (const lpt::TPinInfo& info : lpt::PIN_TABLE)
            pins.emplace_back(&info, true);
        for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
            pins.emplace_back(&info, false);
        // Puts the status inputs between the outputs by pin number: 10 to 13 follow output 9, and
        // 15 stands between outputs 14 and 16.
        std::sort(pins.begin(), pins.end(),
                  [](const auto& a, const auto& b) { return a.first->Pin < b.first->Pin; });
        for (const auto& [info, output] : pins) {
            const bool high = lpt::PinHighIn(*info, values[info->Register]);
            if (C.Json)
                Out << "{\"port\":\"" << PortText(Port) << "\",\"pin\":" << info->Pin << ",\"direction\":\""
                    << (output ? "out" : "in") << "\",\"level\":\"" << LevelWord(high) << "\"}\n";
            else
                Out << "pin " << info->Pin << ' ' << (output ? "out" : "in") << ' ' << LevelWord(high)
                    << '\n';
        }
        return CTL_DONE;
    }

    int ChangePin() {
        // Filled in by the pin operation when it fails, and passed on to the message.
        std::uint32_t error = 0;
        const bool done = C.Kind == TCtlCommandKind::Toggle ? Pins.TogglePin(C.Pin, &error)
                                                            : Pins.SetPin(C.Pin, C.High, &error);
        if (!done)
            return Failed("pin " + std::to_string(C.Pin) + " of " + PortText(Port) + " not changed", error);
        return CTL_DONE;
    }

    int Write() {
        if (!Connection->WritePort(Port, C.Register, C.Value))
            return Failed(std::string("writing the ") + RegisterName(C.Register) + " register of " +
                              PortText(Port),
                          Connection->LastError());
        return CTL_DONE;
    }

    // The window's cycle, on this thread: wait the half-period, toggle, until
    // the count is done, the time is up, Ctrl+C, or a toggle fails.
    int Wave() {
        // Runs on the calling thread and blocks until the wave ends. Each round waits first and
        // toggles after, so the first toggle comes one half-period after the start.
        lpt::TInterruptibleWait& wait = Host.Wait();
        const std::uint64_t start = Host.NowUs();
        // Needs 64 bits: the longest time, 4294967 seconds, is about 4.3 million million
        // microseconds.
        const std::uint64_t limitUs = std::uint64_t(C.ForSeconds) * 1000000;
        std::uint64_t toggles = 0;
        std::uint32_t error = 0;
        bool failed = false;
        bool cut = false; // the wait said stop
        {
            // A 1 ms half-period lasts about 1 ms only while the system timer
            // ticks that fine, as in the window's cycles.
            const lpt::TFineTimer fineTimer;
            while (!C.HasCount || toggles < C.Count) {
                std::uint32_t ms = C.HalfMs;
                bool last = false;
                if (!C.HasCount) {
                    const std::uint64_t elapsed = Host.NowUs() - start;
                    // Held at 0 once the time has passed, since the unsigned difference would
                    // otherwise wrap to a huge rest.
                    const std::uint64_t left = elapsed >= limitUs ? 0 : limitUs - elapsed;
                    // No toggle after the time: the rest of it is waited out.
                    if (left == 0 || left < std::uint64_t(ms) * 1000) {
                        // With --for 1 and a half-period of 300 ms the toggles come at about 300,
                        // 600 and 900 ms; the last 100 ms are only waited. The test for 0 above is
                        // what ends a wave with a half-period of 0, where no rest is ever smaller
                        // than the period.
                        ms = static_cast<std::uint32_t>(left / 1000);
                        last = true;
                    }
                }
                if (!wait.Wait(ms)) {
                    cut = true;
                    break;
                }
                if (last)
                    break;
                if (!Pins.TogglePin(C.Pin, &error)) {
                    failed = true;
                    break;
                }
                // Counted only after a toggle that worked, so the number reported is what really
                // ran.
                ++toggles;
            }
        }
        wait.ThreadEnds();
        // Both are needed: the wait was cut short, and Ctrl+C was the cause. A Ctrl+C that comes
        // after the last wait does not mark a finished wave as stopped.
        const bool stopped = cut && Host.Interrupted();
        Note("ctl: wave of pin " + std::to_string(C.Pin) + ": " + std::to_string(toggles) + " toggles" +
             (stopped ? ", stopped by Ctrl+C" : ""));
        if (C.Json)
            Out << "{\"port\":\"" << PortText(Port) << "\",\"pin\":" << C.Pin << ",\"half_ms\":" << C.HalfMs
                << ",\"toggles\":" << toggles << ",\"stopped\":" << (stopped ? "true" : "false") << "}\n";
        else
            Out << "wave: pin " << C.Pin << ", " << toggles << " toggles"
                << (stopped ? ", stopped by Ctrl+C" : "") << '\n';
        // The summary goes out before a failure is reported, so a wave that broke off still tells
        // its toggles. A wave stopped by Ctrl+C counts as done.
        Out.flush();
        if (failed)
            return Failed("pin " + std::to_string(C.Pin) + " of " + PortText(Port) + " not toggled", error);
        return CTL_DONE;
    }

    void PrintInput(std::uint64_t us, const lpt::TPinInfo& info, bool high, bool start) {
        if (C.Json)
            Out << "{\"time\":" << SecondsText(us) << ",\"port\":\"" << PortText(Port)
                << "\",\"pin\":" << info.Pin << ",\"level\":\"" << LevelWord(high) << "\""
                << (start ? ",\"start\":true" : "") << "}\n";
        else
            Out << SecondsText(us) << " pin " << info.Pin << ' ' << LevelWord(high) << (start ? " start" : "")
                << '\n';
    }

    // Polls the status register; the first read gives one line per input
    // marked start, every later change one line.
    int Watch() {
        lpt::TInterruptibleWait& wait = Host.Wait();
        // Stays null without --until, and below null also decides whether running out of time is a
        // failure or the normal end.
        const lpt::TPinInfo* until = nullptr;
        for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
            if (C.HasUntil && info.Pin == C.UntilPin)
                until = &info;
        const std::uint64_t start = Host.NowUs();
        const std::uint64_t limitUs = std::uint64_t(C.ForSeconds) * 1000000;
        std::optional<std::uint8_t> previous;
        int code = CTL_DONE;
        for (;;) {
            std::uint8_t status = 0;
            if (!Read(LPT_STATE, status)) {
                code = CTL_FAILED;
                break;
            }
            // Taken after the read and counted from the start, so the printed time is when the
            // change was seen. A pulse shorter than the polling interval can pass unnoticed.
            const std::uint64_t now = Host.NowUs() - start;
            for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE) {
                const bool high = lpt::PinHighIn(info, status);
                if (!previous || high != lpt::PinHighIn(info, *previous))
                    PrintInput(now, info, high, !previous);
            }
            // Flushed in each round, so that a script reading through a pipe gets a change at once
            // and not when a buffer fills.
            Out.flush();
            previous = status;
            // Tested after the line is printed and before the time limit: the change that ends the
            // watch is always shown, and a level seen in the last read still counts as reached. An
            // input already at that level ends the watch after the first read.
            if (until != nullptr && lpt::PinHighIn(*until, status) == C.UntilHigh)
                break;
            std::uint32_t ms = C.EveryMs;
            if (C.ForSeconds != 0) {
                if (now >= limitUs) {
                    code = until != nullptr ? CTL_TIME_LIMIT : CTL_DONE;
                    break;
                }
                // Rounded up, so the final wait does not end short of the limit: 1500 us left
                // gives 2 ms, and 400 us gives 1 ms where rounding down would give 0 and poll
                // without a pause. One more read follows that wait.
                ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, (limitUs - now + 999) / 1000));
            }
            if (!wait.Wait(ms)) {
                // Stopped before the level came: no pass.
                code = until != nullptr ? CTL_TIME_LIMIT : CTL_DONE;
                break;
            }
        }
        wait.ThreadEnds();
        // Only a watch with --until can get this code, so UntilPin and UntilHigh are set here.
        if (code == CTL_TIME_LIMIT)
            Err << "lptctl: pin " << C.UntilPin << " not " << LevelWord(C.UntilHigh)
                << (Host.Interrupted() ? " before Ctrl+C" : " within " + std::to_string(C.ForSeconds) + " s")
                << '\n';
        return code;
    }

    const TCtlCommand& C;
    lpt::TOsApi& Os;
    TCtlHost& Host;
    // May be null, which means no log; Note tests for it.
    lpt::TDiagLog* Log;
    std::ostream& Out;
    std::ostream& Err;
    // Holds a placeholder until Run has chosen the port; nothing may be transferred before that.
    std::uint8_t Port = lpt::LPT3;
    // The window's pin operations, here without workers: the same toggle
    // and its lock, on the port the run chose.
    lpt::TPinControl Pins{lpt::PortableWait()};
    std::unique_ptr<lpt::TLptPortConnection> Connection;
};

} // namespace

// Expects a command that ParseCtlCommandLine has accepted; the ranges are not checked again. Help
// returns before a run exists, so it works without the driver.
int RunCtl(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log, std::ostream& out,
           std::ostream& err) {
    if (command.Kind == TCtlCommandKind::Help) {
        out << CTL_HELP;
        return CTL_DONE;
    }
    int code = CTL_FAILED;
    {
        // Lives in its own block so that the connection is closed before the output is flushed and
        // the exit code returned.
        TCtlRun run(command, os, host, log, out, err);
        code = run.Run();
    }
    out.flush();
    return code;
}

} // namespace ctl
