// lptctl: the port from a script. Its command line, read into what the run
// is to do, and the commands themselves over the port unit and the pin
// control the window uses, so a script gets the window's driver handling
// (register, start, delete only what this run made) and its guarantees (a
// toggle reads and writes one port, no write after a failed read).
// Portable: lptctl.cpp gives it the console, the clock and Ctrl+C.
//
// The vocabulary stands in three tables: the commands (CTL_COMMANDS), the
// options (CTL_OPTIONS) and the exit codes (CTL_EXIT_CODES). The parser,
// its messages and --help are made from them; a new command is a kind, a
// row with its handler (LptCtlCommands.cpp), and its test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TDiagLog.h"
#include "TInterruptibleWait.h"
#include "TOsApi.h"

namespace ctl {

// Exit codes; CTL_EXIT_CODES tells each one's meaning.
inline constexpr int CTL_DONE = 0;
inline constexpr int CTL_FAILED = 1;       // the device or a transfer failed
inline constexpr int CTL_USAGE = 2;        // the command line cannot be acted on
inline constexpr int CTL_TIME_LIMIT = 3;   // watch --until: the level did not come in time
inline constexpr int CTL_CHECK_FAILED = 4; // lptctl check: a check failed
inline constexpr int CTL_INTERRUPTED = 5;  // Ctrl+C or Ctrl+Break cut a run, a pulse or a sleep short

// A run that goes on past failed lines (--keep-going) exits with the worst
// of their codes: a failed device or transfer, then a failed check, then a
// time limit, then a bad line.
int CtlWorseCode(int a, int b);

struct TCtlExitCode {
    int Code;
    const char* Meaning; // as --help tells it
};
extern const std::array<TCtlExitCode, 6> CTL_EXIT_CODES;

// A command line lptctl cannot act on; the message names the word.
struct TCtlUsageError {
    std::string Message;
};

// The commands in the order of CTL_COMMANDS and of --help. Help is no
// command of the table: --help, -h or /? anywhere on the line.
enum class TCtlCommandKind { Ports, Get, Set, Toggle, Pulse, Write, Wave, Watch, Sleep, Run, Check, Help };
inline constexpr std::size_t CTL_COMMAND_COUNT = static_cast<std::size_t>(TCtlCommandKind::Help);

enum class TCtlGetWhat { All, Pins, Data, Status, Control };

// check --plug: the loopback plug on the port, or find which.
enum class TCtlPlug { None, Data, Control, Auto };

// The options, one bit each, in the order of CTL_OPTIONS.
enum TCtlOption : unsigned {
    CTL_OPT_PORT = 1u << 0,
    CTL_OPT_LOG = 1u << 1,
    CTL_OPT_JSON = 1u << 2,
    CTL_OPT_COUNT = 1u << 3,
    CTL_OPT_FOR = 1u << 4,
    CTL_OPT_EVERY = 1u << 5,
    CTL_OPT_UNTIL = 1u << 6,
    CTL_OPT_KEEP_GOING = 1u << 7,
    CTL_OPT_PLUG = 1u << 8,
    CTL_OPT_ODD_REQUESTS = 1u << 9,
    CTL_OPT_VCD = 1u << 10,
};
inline constexpr std::size_t CTL_OPTION_COUNT = 11;

// What a log or capture file refused because its name leads to a device
// (error 222) is told as, in place of the system's text, which has none
// that fits.
inline constexpr const char* CTL_NOT_A_DISK_FILE_TEXT = "it names a device or a pipe, not a file on a disk";
// What every command that reaches the port takes.
inline constexpr unsigned CTL_OPTS_COMMON = CTL_OPT_PORT | CTL_OPT_LOG | CTL_OPT_JSON;

struct TCtlCommand {
    TCtlCommandKind Kind = TCtlCommandKind::Help;
    // --port: the port constant (LPT1..LPT3); without it the first port the
    // start-up probe finds.
    bool HasPort = false;
    std::uint8_t Port = 0;
    std::string LogPath; // --log, empty for none
    bool Json = false;   // --json
    // get
    TCtlGetWhat What = TCtlGetWhat::All;
    // set, toggle, pulse, wave: the output pin; set: the level.
    int Pin = 0;
    bool High = false;
    // write: LPT_DATA or LPT_CONTROL and the byte.
    std::uint8_t Register = 0;
    std::uint8_t Value = 0;
    // wave: the half-period; one of --count and --for.
    std::uint16_t HalfMs = 0;
    bool HasCount = false;
    std::uint32_t Count = 0;
    // wave, watch: --for, in milliseconds (0: none).
    std::uint32_t ForMs = 0;
    // pulse, sleep: how long.
    std::uint32_t Ms = 0;
    // run: the file of its lines, empty for standard input; --keep-going.
    std::string RunFile;
    bool KeepGoing = false;
    // watch: the poll period and --until; run --vcd: the inputs' sample
    // period while a pulse or a sleep waits.
    std::uint16_t EveryMs = 10;
    bool HasUntil = false;
    int UntilPin = 0;
    bool UntilHigh = false;
    // check: the plug, and --odd-requests.
    TCtlPlug Plug = TCtlPlug::None;
    bool OddRequests = false;
    // watch, run: --vcd, the file the capture of the port's pins goes to;
    // empty for none.
    std::string VcdPath;
};

// The longest pulse and sleep, in milliseconds: a day.
inline constexpr std::uint32_t CTL_MAX_MS = 86'400'000;

// One command line taken apart: the command's name, the words after it,
// and the value of each option given (a switch's is empty).
struct TCtlWords {
    std::string Command;
    std::vector<std::string> Plain;
    std::array<std::optional<std::string>, CTL_OPTION_COUNT> Values;

    const std::optional<std::string>& Value(TCtlOption option) const;
};

// What a command comes to: its exit code and the message for standard
// error (without "lptctl: "): why it failed, or with code 0 a note.
struct TCtlResult {
    int Code = CTL_DONE;
    std::string Message;
    // Ctrl+C or Ctrl+Break cut it short; Code is what the command alone
    // exits with then.
    bool Cut = false;
};

// What a command reaches: nothing (sleep), the connection (ports), or one
// port of it, chosen before the first such command.
enum class TCtlReach { Nothing, Connection, Port };

class TCtlSession;

struct TCtlCommandRow {
    TCtlCommandKind Kind;
    const char* Name;
    // Its words and options as --help shows them after its name.
    const char* Synopsis;
    // What it does, as --help tells it: lines of at most 70 characters.
    const char* Help;
    unsigned Options; // the TCtlOption bits it takes
    std::size_t MinWords, MaxWords;
    TCtlReach Reach;
    // It waits (a wave's half-periods, a watch's polls, a pulse, a sleep):
    // it runs at the fine timer period, taken before its first transfer.
    bool Waits;
    // Reads the words after the name into the command; throws TCtlUsageError.
    void (*Read)(const TCtlWords& words, TCtlCommand& command);
    // Acts on the session's connection.
    TCtlResult (*Act)(TCtlSession& session, const TCtlCommand& command);
    // A line it takes, as a test bench would write it.
    const char* Example;
};
extern const std::array<TCtlCommandRow, CTL_COMMAND_COUNT> CTL_COMMANDS;
const TCtlCommandRow& CtlCommandRow(TCtlCommandKind kind);

struct TCtlOptionRow {
    TCtlOption Option;
    const char* Name;
    const char* Value; // what its value is called; null for a switch
    // Told in the options of --help; the others belong to one command and
    // stand in its synopsis.
    bool General;
    // A line of a run may carry it; the others hold for the whole run and
    // stand on its command line.
    bool OnRunLine;
    const char* Help;
};
extern const std::array<TCtlOptionRow, CTL_OPTION_COUNT> CTL_OPTIONS;

// A number as lptctl takes it: decimal digits, or hexadecimal ones after
// one 0x or $; no sign, no blanks; at most limit. Throws TCtlUsageError.
std::uint64_t ParseCtlNumber(const std::string& word, std::uint64_t limit);

// The arguments after the program's name; throws TCtlUsageError.
TCtlCommand ParseCtlCommandLine(const std::vector<std::string>& args);
// The words of one line of the run read from run's command line; throws
// TCtlUsageError.
TCtlCommand ParseCtlRunLine(const std::vector<std::string>& words, const TCtlCommand& run);

// What lptctl --help prints, made from the tables.
std::string CtlHelp();

enum class TCtlInput {
    Data,        // some bytes came
    End,         // the input is over
    Interrupted, // Ctrl+C or Ctrl+Break came first
    Failed,      // it cannot be read; the system's error tells why
};

// A file made new for a capture, written to the end as the capture goes.
class TCtlOutputFile {
public:
    virtual ~TCtlOutputFile() = default;
    // The bytes handed to the system, so that a process killed afterwards
    // leaves them in the file; false, with the system's error, when they
    // cannot be written.
    virtual bool Write(const std::string& bytes, std::uint32_t& error) = 0;
};

// What a run needs beyond the OS seam.
class TCtlHost {
public:
    virtual ~TCtlHost() = default;
    // The system's text for an error number, one line.
    virtual std::string ErrorText(std::uint32_t error) = 0;
    // A steady clock in microseconds.
    virtual std::uint64_t NowUs() = 0;
    // The wave's and the watch's wait, the one the window's workers use;
    // Ctrl+C and Ctrl+Break interrupt it.
    virtual lpt::TInterruptibleWait& Wait() = 0;
    // Whether Ctrl+C or Ctrl+Break has come.
    virtual bool Interrupted() = 0;
    // The system's error of the last write to standard output that failed;
    // 0 when none is known.
    virtual std::uint32_t OutputError() { return 0; }
    // The whole of a run's file; false, with the system's error, when it
    // cannot be read.
    virtual bool ReadFile(const std::string& name, std::string& text, std::uint32_t& error) = 0;
    // The next bytes of standard input, waiting until there are some, the
    // input ends or Ctrl+C comes.
    virtual TCtlInput ReadInput(std::string& piece, std::uint32_t& error) = 0;
    // Standard input is a console, where a line that begins with Ctrl+Z
    // ends it.
    virtual bool InputIsConsole() { return false; }
    // The system timer at 1 ms, as the window's workers hold it: a wait of
    // a few milliseconds lasts that long only while the timer ticks that
    // fine, and Windows 10 2004 and later give the finer tick only to the
    // process that asks. Held around each command whose row says it waits,
    // and given back when the command ends, however it ends.
    virtual void HoldFinePeriod() = 0;
    virtual void ReleaseFinePeriod() = 0;
    // A file of that name made new, empty; null, with the system's error,
    // when it cannot be made or names a device rather than a file.
    virtual std::unique_ptr<TCtlOutputFile> CreateOutputFile(const std::string& name,
                                                             std::uint32_t& error) = 0;
};

// Runs the command: builds the connection as the window does, acts, and
// destroys the connection again; a run acts on every line over that one
// connection. Lines go to out, failures to err; a write to out that fails
// is a failure too. The exit code.
int RunCtl(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log, std::ostream& out,
           std::ostream& err);

} // namespace ctl
