// lptctl: the port from a script. Its command line, read into what the run
// is to do, and the commands themselves over the port unit and the pin
// control the window uses, so a script gets the window's driver handling
// (register, start, delete only what this run made) and its guarantees (a
// toggle reads and writes one port, no write after a failed read).
// Portable: lptctl.cpp gives it the console, the clock and Ctrl+C.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "TDiagLog.h"
#include "TInterruptibleWait.h"
#include "TOsApi.h"

namespace ctl {

// Exit codes.
inline constexpr int CTL_DONE = 0;
inline constexpr int CTL_FAILED = 1;     // the device or a transfer failed
inline constexpr int CTL_USAGE = 2;      // the command line cannot be acted on
inline constexpr int CTL_TIME_LIMIT = 3; // watch --until: the level did not come in time

// A command line lptctl cannot act on; the message names the word.
struct TCtlUsageError {
    std::string Message;
};

enum class TCtlCommandKind { Help, Ports, Get, Set, Toggle, Write, Wave, Watch };
enum class TCtlGetWhat { All, Pins, Data, Status, Control };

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
    // set, toggle, wave: the output pin; set: the level.
    int Pin = 0;
    bool High = false;
    // write: LPT_DATA or LPT_CONTROL and the byte.
    std::uint8_t Register = 0;
    std::uint8_t Value = 0;
    // wave: the half-period; one of --count and --for.
    std::uint16_t HalfMs = 0;
    bool HasCount = false;
    std::uint32_t Count = 0;
    // wave, watch: --for, in seconds (0: none).
    std::uint32_t ForSeconds = 0;
    // watch: the poll period and --until.
    std::uint16_t EveryMs = 10;
    bool HasUntil = false;
    int UntilPin = 0;
    bool UntilHigh = false;
};

// A number as lptctl takes it: decimal digits, or hexadecimal ones after
// one 0x or $; no sign, no blanks; at most limit. Throws TCtlUsageError.
std::uint64_t ParseCtlNumber(const std::string& word, std::uint64_t limit);

// The arguments after the program's name; throws TCtlUsageError.
TCtlCommand ParseCtlCommandLine(const std::vector<std::string>& args);

// What lptctl --help prints.
extern const char* const CTL_HELP;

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
};

// Runs the command: builds the connection as the window does, acts, and
// destroys the connection again. Lines go to out, failures to err. The exit
// code.
int RunCtl(const TCtlCommand& command, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log, std::ostream& out,
           std::ostream& err);

} // namespace ctl
