// lptctl's command line: the words taken apart by the options table, the
// command found in the commands table, and --help made from both.
#include <algorithm>
#include <cctype>

#include "LPTIO.h"
#include "LptCtl.h"
#include "LptCtlWords.h"
#include "Pins.h"

namespace ctl {

// Turns words into a checked TCtlCommand, or throws TCtlUsageError. Parse sorts them into option
// values and plain words, finds the command's row in CTL_COMMANDS, holds options and word counts
// against that row, and then hands over to the row's reader. The readers come back here for pins,
// levels and times, whose digits all go through ParseCtlNumber. The command line and a line of a
// run share Parse: a pointer to the run's command, null for the command line, switches on the
// rules for a line. CtlHelp is built from the same tables.
const std::array<TCtlOptionRow, CTL_OPTION_COUNT> CTL_OPTIONS = {{
    {CTL_OPT_PORT, "--port", "$3BC|$378|$278", true, false,
     "the port (default: the first the start-up probe\nfinds, in this order, as lpttest lists them)"},
    {CTL_OPT_LOG, "--log", "FILE", true, false, "append the diagnostic log to FILE"},
    {CTL_OPT_JSON, "--json", nullptr, true, false, "one JSON object a line"},
    {CTL_OPT_COUNT, "--count", "N", false, true, "wave: the toggles"},
    {CTL_OPT_FOR, "--for", "SECONDS", false, true, "wave, watch: the time"},
    {CTL_OPT_EVERY, "--every", "MS", false, true,
     "watch: the poll period; run --vcd: the inputs'\nsample period in a pulse or a sleep"},
    {CTL_OPT_UNTIL, "--until", "PIN=high|low", false, true, "watch: the level that ends it"},
    {CTL_OPT_KEEP_GOING, "--keep-going", nullptr, false, false, "run: on past a line that fails"},
    {CTL_OPT_PLUG, "--plug", "data|control|auto|none", false, true, "check: the loopback plug"},
    {CTL_OPT_ODD_REQUESTS, "--odd-requests", nullptr, false, true,
     "check: requests a naive driver may not survive"},
    {CTL_OPT_VCD, "--vcd", "FILE", false, false, "watch, run: record every pin to FILE (VCD)"},
}};

// Printed by --help in this order, a line break in a meaning starting a new line in its column.
// CtlWorseCode ranks the codes on its own: one without a case there counts no worse than done.
const std::array<TCtlExitCode, 6> CTL_EXIT_CODES = {{
    {CTL_DONE, "done"},
    {CTL_FAILED, "the device, a transfer, a wait or standard output failed\n(the system's error number and "
                 "text on standard error)"},
    {CTL_USAGE, "bad usage, or a bad line of a run"},
    {CTL_TIME_LIMIT, "watch --until reached its time limit"},
    {CTL_CHECK_FAILED, "check: a check of the driver or of a line failed"},
    {CTL_INTERRUPTED,
     "Ctrl+C or Ctrl+Break ended a run before its last line,\nor cut a pulse or a sleep short"},
}};

// Compares by rank because the numbers don't follow gravity: a failed transfer is exit 1 and
// outranks a failed check, exit 4. CTL_INTERRUPTED has no case and so ranks 0, level with
// CTL_DONE.
int CtlWorseCode(int a, int b) {
    const auto rank = [](int code) {
        switch (code) {
        case CTL_FAILED:
            return 4;
        case CTL_CHECK_FAILED:
            return 3;
        case CTL_TIME_LIMIT:
            return 2;
        case CTL_USAGE:
            return 1;
        default:
            return 0;
        }
    };
    // On equal ranks a is kept, so the order of the arguments matters for two codes of the same
    // rank, such as done and interrupted.
    return rank(b) > rank(a) ? b : a;
}

namespace {

// The longest --for in whole seconds: its milliseconds still fit 32 bits.
constexpr std::uint64_t MAX_SECONDS = 0xFFFFFFFFull / 1000;

// The position of the option's bit, 3 for a value of 8, is its place in TCtlWords::Values. The
// option must be exactly one bit: for zero or a mask of several no shift matches, and the loop
// would run past the width of the type.
std::size_t OptionIndex(TCtlOption option) {
    std::size_t index = 0;
    while ((1u << index) != option)
        ++index;
    return index;
}

// Matches whole words only, so --port=$378 finds no row and Parse refuses it: a value has to be
// the next word.
const TCtlOptionRow* FindOption(const std::string& word) {
    for (const TCtlOptionRow& row : CTL_OPTIONS)
        if (word == row.Name)
            return &row;
    return nullptr;
}

// Help has no row in CTL_OPTIONS, so Parse asks this before it looks there; /? would otherwise
// pass for a plain word.
bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h" || word == "/?";
}

// "ports, get, set, ...": every command, for the messages that list them.
std::string CommandNames() {
    // The first name finds the string empty and gets no comma before it.
    std::string names;
    for (const TCtlCommandRow& row : CTL_COMMANDS)
        names += (names.empty() ? "" : ", ") + std::string(row.Name);
    return names;
}

// Null for an unknown name, which Parse must rule out before it reads the row. Case counts: Get is
// no command.
const TCtlCommandRow* FindCommand(const std::string& name) {
    for (const TCtlCommandRow& row : CTL_COMMANDS)
        if (name == row.Name)
            return &row;
    return nullptr;
}

// One entry of --help: left in the indent, the lines of help from column.
void AddEntry(std::string& text, const std::string& left, const std::string& help, std::size_t column) {
    text += left;
    std::size_t at = left.size();
    std::size_t begin = 0;
    for (;;) {
        // At least one space has to part left from its help. With column 26, a left of 25
        // characters gets one space and one of 26 sends the help to the next line. The break also
        // keeps the unsigned column - at below from wrapping.
        if (at + 1 > column) {
            text += '\n';
            at = 0;
        }
        text.append(column - at, ' ');
        const std::size_t end = help.find('\n', begin);
        text += help.substr(begin, end == std::string::npos ? std::string::npos : end - begin) + '\n';
        if (end == std::string::npos)
            return;
        // From the second line on nothing stands to the left, so the padding is the full column.
        begin = end + 1;
        at = 0;
    }
}

} // namespace

// No value means the option wasn't given. A flag that was given holds an empty string, so test
// has_value and not the text.
const std::optional<std::string>& TCtlWords::Value(TCtlOption option) const {
    return Values[OptionIndex(option)];
}

// Doesn't return, and callers count on that: CtlLevel has no level to give after it, and Parse
// goes on to use a row it has just tested for null.
void CtlUsage(const std::string& message) {
    throw TCtlUsageError{message};
}

std::string CtlQuoted(const std::string& word) {
    return "\"" + word + "\"";
}

// The limit of 99 makes the cast to int lossless and lets a wrong pin such as 10 reach the message
// that lists the right ones; 100 is told as out of range instead. Hexadecimal works too: $11 is
// pin 17.
int CtlOutputPin(const std::string& word) {
    const auto pin = static_cast<int>(ParseCtlNumber(word, 99));
    if (lpt::PinIndex(pin) < 0)
        CtlUsage(CtlQuoted(word) + ": no output pin (1 to 9, 14, 16, 17)");
    return pin;
}

// Exact lower-case words only; High, 1 or an empty word is a usage error.
bool CtlLevel(const std::string& word) {
    if (word == "high")
        return true;
    if (word == "low")
        return false;
    CtlUsage(CtlQuoted(word) + ": a level is high or low");
}

// Null for a pin that is no status input. ReadWatch refuses such a pin, so that ActWatch can look
// it up again and use the result.
const lpt::TPinInfo* CtlStatusPin(int pin) {
    for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
        if (info.Pin == pin)
            return &info;
    return nullptr;
}

// Works in 64 bits so that a time just over the limit can be seen and refused before the cast to
// 32 bits. Without a point the word may be hexadecimal, $10 being 16 seconds; with one both parts
// must be decimal.
std::uint32_t CtlForMs(const std::string& word) {
    const std::size_t point = word.find('.');
    const std::string whole = word.substr(0, point);
    std::uint64_t ms = 0;
    if (point == std::string::npos) {
        // One second over the maximum is let through here, 4294968 seconds, so that the range test
        // further down refuses it with a message in seconds.
        ms = ParseCtlNumber(whole, MAX_SECONDS + 1) * 1000;
    } else {
        const std::string decimals = word.substr(point + 1);
        const auto isDecimal = [](const std::string& digits) {
            return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
        };
        // Both sides of the point need a digit, so .5 and 2. are refused, and a fourth decimal is
        // refused rather than rounded.
        if (!isDecimal(whole) || !isDecimal(decimals) || decimals.size() > 3)
            CtlUsage(CtlQuoted(word) + ": --for takes seconds, to the millisecond at most (2, 0.5, 1.25)");
        // The decimals are padded to three digits to count as milliseconds: 1.25 gives 25, then
        // 2500, cut to 250, and so 1000 + 250 = 1250.
        ms = ParseCtlNumber(whole, MAX_SECONDS + 1) * 1000 +
             ParseCtlNumber((decimals + "00").substr(0, 3), 999);
    }
    // The largest time accepted is 4294967.295 seconds; 4294967.296 is one millisecond too many.
    if (ms > 0xFFFFFFFFull)
        CtlUsage(CtlQuoted(word) + ": out of range (at most " + CtlSecondsWord(0xFFFFFFFFu) + " seconds)");
    // Zero can't be passed on as a time: ActWatch takes a ForMs of 0 to mean no limit, so --for 0
    // would watch without end.
    if (ms == 0)
        CtlUsage(CtlQuoted(word) + ": --for takes at least 0.001 seconds");
    return static_cast<std::uint32_t>(ms);
}

// Unlike CtlForMs this takes whole milliseconds and lets 0 through, for a pulse or a sleep with no
// wait in it.
std::uint32_t CtlMs(const std::string& word) {
    return static_cast<std::uint32_t>(ParseCtlNumber(word, CTL_MAX_MS));
}

// The reverse of CtlForMs, for messages: 2000 gives 2 and 1250 gives 1.25.
std::string CtlSecondsWord(std::uint32_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 and dropping the leading 1 keeps the zeros in front: 5 becomes 1005, then
        // 005. Only the zeros at the end go, and a digit is sure to remain because the remainder
        // isn't 0.
        std::string decimals = std::to_string(1000 + ms % 1000).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text;
}

// Reads an unsigned number of at most limit, or throws. The test runs before each digit is added:
// with limit 255, the word 256 stands at 25 when the 6 comes, (255 - 6) / 10 is 24, and 25 is over
// it, while 255 passes with 25 against 25. That subtraction is unsigned, so limit must be no less
// than the largest digit, 15 for hexadecimal.
std::uint64_t ParseCtlNumber(const std::string& word, std::uint64_t limit) {
    std::string digits = word;
    int base = 10;
    // One prefix is taken off and no more: 0x$10 keeps its $ and fails the digit test below.
    // Without a prefix a number is decimal, leading zeros or not.
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
        digits.erase(0, 2);
        base = 16;
    } else if (digits.rfind("$", 0) == 0) {
        digits.erase(0, 1);
        base = 16;
    }
    const auto isDigit = [base](char c) {
        const auto u = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    };
    // A bare prefix leaves nothing and is refused here, as are signs, spaces and points. Past this
    // test every character is a digit of the base, which the conversion below relies on.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        CtlUsage(CtlQuoted(word) + ": not a number (decimal digits, or hexadecimal ones after one 0x or $)");
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        const unsigned d = std::isdigit(u) ? unsigned(c - '0') : unsigned(std::tolower(u) - 'a' + 10);
        // Checked before it could wrap: a long string of digits is no small number.
        if (value > (limit - d) / unsigned(base))
            CtlUsage(CtlQuoted(word) + ": out of range (at most " + std::to_string(limit) + ")");
        value = value * unsigned(base) + d;
    }
    return value;
}

namespace {

// The command line, or with run the words of one of its lines.
TCtlCommand Parse(const std::vector<std::string>& args, const TCtlCommand* run) {
    // Stays at its defaults for whatever the words don't give, and the readers fill in only what
    // they find.
    TCtlCommand c;
    TCtlWords w;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help wins over whatever follows it, but a bad option before it has already thrown. A
        // help word right after an option that takes a value is that value and isn't seen here.
        if (IsHelp(a)) {
            if (run != nullptr)
                CtlUsage(CtlQuoted(a) + ": no help on a line of a run");
            c.Kind = TCtlCommandKind::Help;
            return c;
        }
        if (const TCtlOptionRow* option = FindOption(a)) {
            // One connection, one log and one form of output for the
            // whole run.
            if (run != nullptr && !option->OnRunLine)
                CtlUsage(CtlQuoted(a) + " holds for the whole run: give it to lptctl run, not to a line");
            // The slot is shared by every mention of the option, so a second one finds it filled.
            // Repeating is an error even with the same value.
            std::optional<std::string>& slot = w.Values[OptionIndex(option->Option)];
            if (slot.has_value())
                CtlUsage(CtlQuoted(a) + " given twice");
            // A flag takes no word; the empty string only marks it as given.
            if (option->Value == nullptr) {
                slot = std::string();
                continue;
            }
            if (i + 1 >= args.size())
                CtlUsage(CtlQuoted(a) + " needs a value");
            // The next word is taken whatever it looks like: --log --json logs to a file named
            // --json. The index moves on so that the loop doesn't read the value again as a word.
            slot = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone - doesn't come here: it is a plain word, run's name for standard input. A
            // negative number does, and is refused as an option.
            CtlUsage(CtlQuoted(a) + ": no such option");
        } else {
            plain.push_back(a);
        }
    }
    if (plain.empty())
        CtlUsage("no command (" + CommandNames() + ")");

    // The base is compared as a number, so $378, 0x378 and 888 name the same port. What the
    // command keeps is the table's port code and not the address.
    if (const auto& port = w.Value(CTL_OPT_PORT)) {
        const std::uint64_t base = ParseCtlNumber(*port, 0xFFFF);
        const auto entry =
            std::find_if(lpt::PORT_TEXTS.begin(), lpt::PORT_TEXTS.end(), [base](const lpt::TPortText& e) {
                return ::LptIoAddressOf(std::uint8_t(e.Port | lpt::LPT_DATA)) == base;
            });
        if (entry == lpt::PORT_TEXTS.end())
            CtlUsage(CtlQuoted(*port) + ": no port base ($3BC, $378, $278)");
        c.HasPort = true;
        c.Port = entry->Port;
    }
    // An empty name has to be an error here, since the option counts as given but names no file.
    if (const auto& logPath = w.Value(CTL_OPT_LOG)) {
        if (logPath->empty())
            CtlUsage("\"--log\" needs a file name");
        c.LogPath = *logPath;
    }
    c.Json = w.Value(CTL_OPT_JSON).has_value();
    if (const auto& vcdPath = w.Value(CTL_OPT_VCD)) {
        if (vcdPath->empty())
            CtlUsage("\"--vcd\" needs a file name");
        c.VcdPath = *vcdPath;
    }

    // The first plain word is the command wherever it stands, so options may come before it. The
    // test for an empty list above makes front() valid.
    w.Command = plain.front();
    w.Plain.assign(plain.begin() + 1, plain.end());
    const TCtlCommandRow* row = FindCommand(w.Command);
    // Each option belongs to the commands that read it.
    for (const TCtlOptionRow& option : CTL_OPTIONS)
        if (w.Value(option.Option) && row != nullptr && (row->Options & option.Option) == 0)
            CtlUsage(CtlQuoted(option.Name) + " is no option of " + w.Command);
    // Past this line row isn't null, and the checks below use it freely.
    if (row == nullptr)
        CtlUsage(CtlQuoted(w.Command) + ": no such command (" + CommandNames() + ")");
    // A line can't carry --port itself, so the run's is held against the command's row instead:
    // ports doesn't take the option and is refused under a run that has it.
    if (run != nullptr) {
        if (row->Kind == TCtlCommandKind::Run)
            CtlUsage("no run within a run");
        if (run->HasPort && (row->Options & CTL_OPT_PORT) == 0)
            CtlUsage("the run's \"--port\" is no option of " + w.Command);
    }
    // These two tests let the readers index Plain without looking: set has a minimum and a maximum
    // of 2, so ReadSet can take words 0 and 1. MaxWords is also the index of the first word too
    // many.
    if (w.Plain.size() > row->MaxWords)
        CtlUsage(CtlQuoted(w.Plain[row->MaxWords]) + ": " + w.Command + " takes no more words");
    if (w.Plain.size() < row->MinWords)
        CtlUsage(w.Command + " needs more words (lptctl --help)");
    // The probe that chooses a port would write to every port.
    if (row->Kind == TCtlCommandKind::Check && !c.HasPort && !(run != nullptr && run->HasPort))
        CtlUsage("check needs --port: it drives every output pin of the port it checks, and of no other");
    // The reader goes last, once options and word counts are known to fit. Every row needs one,
    // run included, though run has no handler.
    c.Kind = row->Kind;
    row->Read(w, c);
    return c;
}

} // namespace

TCtlCommand ParseCtlCommandLine(const std::vector<std::string>& args) {
    return Parse(args, nullptr);
}

// Returns only what the line itself says. Port, log, JSON and capture settings are refused on a
// line, so they stand at their defaults in the result and have to be taken from run.
TCtlCommand ParseCtlRunLine(const std::vector<std::string>& words, const TCtlCommand& run) {
    return Parse(words, &run);
}

std::string CtlHelp() {
    std::string text = "lptctl: the output pins and status inputs of a parallel port, from a script.\n\n";
    for (const TCtlCommandRow& row : CTL_COMMANDS) {
        // A command without a synopsis gets no trailing space.
        const std::string synopsis = row.Synopsis[0] != '\0' ? std::string(" ") + row.Synopsis : "";
        AddEntry(text, "  lptctl " + std::string(row.Name) + synopsis, row.Help, 40);
    }
    text += "\nOptions, anywhere on the line:\n";
    // Only the general options are listed here; the others appear in the synopses of the commands
    // that take them.
    for (const TCtlOptionRow& option : CTL_OPTIONS)
        if (option.General)
            AddEntry(text,
                     "  " + std::string(option.Name) + (option.Value ? std::string(" ") + option.Value : ""),
                     option.Help, 26);
    AddEntry(text, "  --help", "this text", 26);
    text += R"(
PIN: an output pin by its DB-25 number, 1 to 9, 14, 16 or 17 (pins 1, 14 and
17 are inverted by the port: high is their bit clear). Levels are the pins'
electrical levels, the port's inversions taken into account; status inputs
are pins 10 (Ack), 11 (Busy, inverted), 12 (Paper Out), 13 (Select) and
15 (Error). Numbers: decimal, or hexadecimal after one 0x or $ (quote the
$ in a shell: '$378'). SECONDS may have a decimal part, to the millisecond
(--for 0.5); MS is 0 to 86400000 (a day).

Every run reaches the port as lpttest does: it opens the driver's device
\\.\LptAccessAgent and, when it is missing, registers LPTWDMIO.SYS from the
folder of lptctl.exe as the service lptwdmio (administrator rights), starts
it, and deletes that registration right after the start request, so that
none is left however the run ends (the service manager drops it once the
driver stops); one registered before is left. A registration that cannot
be deleted is exit 1.
Without --port the connection's start-up probe, as lpttest's start makes
it, chooses the first port present, and "ports" lists what it found; it
runs once: each probe writes $00, $55 and $AA to the port's data register
and then writes back what it read there. With --port nothing is probed
but that port, and only when it must be: the port is there when one of its
registers reads other than $FF, as an absent port's all do; one that reads
$FF throughout is probed alone, with the same writes. A named port that
is absent is exit 1.

set and toggle read the pin's register and write it back with only that pin
changed; when the read fails nothing is written.

lptctl check --port BASE tells whether the driver keeps its protocol on
that port, and with --plug whether each of the port's lines works. It
needs --port, and writes to no other port. It first says that it drives
every output pin, and at the end writes back the data and control values
it found, after Ctrl+C too (a check killed outright leaves them changed).
One line per check, "pass", "FAIL" or "info", the check's name, what was
sent and what came back (with --json one object each), and a last line
with the counts. pass or FAIL: each register read with value bytes $5A
and $A5 gives its value both times with the address byte as sent; values
written to data and to control (bits 0 to 3) read back, the other
register unchanged; the other two ports' data and control unchanged (read
only). info: the byte count a read gives back, how a batch of several
read records is served, how an absent port reads, each call's median and
worst time over 300 calls. --plug data (pins 2 to 6 wired to 15, 13, 12,
10, 11) or control (1 to 13, 2 to 15, 16 to 10, 17 to 11, 14 to 12):
each output driven high and low, every other output at the other level,
and each wired input must follow; a line stuck or two shorted is a FAIL
naming the pins. --plug auto finds which of the two is on; an input that
follows an output as neither wires it is a FAIL, and no input following
any output says no plug is there. --odd-requests also sends reads a naive
driver may not survive (an unknown control code, 3 and 0 bytes, address
bytes of selectors 0, 4 and 15 and of registers 3, 4 and 7, which on a
real port reach the EPP registers): use it only on a test machine.

lptctl run [FILE|-] runs the commands of FILE, or of standard input (- or
no FILE), one a line in the words of the command line, over one connection
and one start-up probe at most. Blank lines are skipped, and so is every
word from one that begins with # to the end of its line; a line may end in
CR LF, and the input may begin with a UTF-8 byte-order mark. --port, --log,
--json and --keep-going are the run's and hold for every line: a line
carries none of them, nor --help or run, and under the run's --port no
"ports". A FILE is read and checked whole first: a bad line is exit 2,
naming it, and nothing is run (each bad line has its status, and no line
0 comes). Standard input is read as it comes, each line run as it arrives.
The connection is made before the first line and told as line 0; after
each line comes the output of its command, then one status line, flushed,
in a form no command's output takes:
  @LINE CODE               done (CODE 0)
  @LINE CODE MESSAGE       failed: MESSAGE is what standard error says of
                           it after "lptctl: line LINE: " (line 0: after
                           "lptctl: "), on one line
and with --json {"line":LINE,"code":CODE} and
{"line":LINE,"code":CODE,"error":"MESSAGE"}, MESSAGE a JSON string.
LINE counts every line of the input from 1. The run stops at the first
line that fails, with its code; with --keep-going it goes on past any,
a bad line of standard input too, and exits with the worst code in the
order 1, 4, 3, 2. Ctrl+C or Ctrl+Break ends a run between or within its
lines with exit 5; a pulse still puts its pin back first. A line that Ctrl+C
cuts short has its status with code 5; between two lines none comes.

Ctrl+C, Ctrl+Break and closing the console end the command at its next
wait, and then the run as every run ends: a pulse's pin put back, the
device closed; a closed console's process is given up to 4 s for that.
A bench that starts lptctl in a new process group still has Ctrl+C.

Text: lptctl's own messages are ASCII. The system's error texts, in the
language of Windows, reach a console as Unicode (WriteConsoleW), whatever
its code page, and a file or a pipe as UTF-8; lptctl never changes the
console's code page.

Exit codes:
)";
    // The table finishes the text that the literal above leaves open at its heading. Two spaces
    // and one digit make three characters, so two more reach column 5.
    for (const TCtlExitCode& exit : CTL_EXIT_CODES)
        AddEntry(text, "  " + std::to_string(exit.Code), exit.Meaning, 5);
    return text;
}

} // namespace ctl
