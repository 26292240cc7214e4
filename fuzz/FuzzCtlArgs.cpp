// lptctl's command line: the input is the arguments, separated by NUL
// bytes. Any command line is either refused as bad usage, with a message,
// or read into a command that names an output pin, a port, a register and
// numbers in the ranges the commands act on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzArgs.h"
#include "LptCtl.h"
#include "Pins.h"

namespace {

using ctl::TCtlCommand;
using fuzzargs::Check;

bool IsStatusPin(int pin) {
    for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
        if (info.Pin == pin)
            return true;
    return false;
}

bool IsOutputPin(int pin) {
    return lpt::PinIndex(pin) >= 0;
}

void Nothing(const TCtlCommand&) {}

// What each command promises of what it read, by the command's name: one
// row for every row of ctl::CTL_COMMANDS, which the fuzzer's start checks.
struct TCommandCheck {
    const char* Name;
    void (*Check)(const TCtlCommand& c);
};
const TCommandCheck CHECKS[] = {
    {"ports", Nothing},
    {"get", Nothing},
    {"set", [](const TCtlCommand& c) { Check(IsOutputPin(c.Pin)); }},
    {"toggle", [](const TCtlCommand& c) { Check(IsOutputPin(c.Pin)); }},
    {"pulse", [](const TCtlCommand& c) { Check(IsOutputPin(c.Pin) && c.Ms <= ctl::CTL_MAX_MS); }},
    {"write",
     [](const TCtlCommand& c) { Check(c.Register == lpt::LPT_DATA || c.Register == lpt::LPT_CONTROL); }},
    {"wave",
     [](const TCtlCommand& c) {
         Check(IsOutputPin(c.Pin));
         // Exactly one end: a count of at least one, or a time.
         Check(c.HasCount ? c.Count >= 1 && c.ForMs == 0 : c.ForMs >= 1);
     }},
    {"watch", [](const TCtlCommand& c) { Check(!c.HasUntil || IsStatusPin(c.UntilPin)); }},
    {"sleep", [](const TCtlCommand& c) { Check(c.Ms <= ctl::CTL_MAX_MS); }},
    // "-" is standard input, as no file at all.
    {"run", [](const TCtlCommand& c) { Check(c.RunFile != "-"); }},
    // Never without a port of its own: the probe would write to them all.
    {"check", [](const TCtlCommand& c) { Check(c.HasPort); }},
};
static_assert(std::size(CHECKS) == ctl::CTL_COMMAND_COUNT, "a check for every command of lptctl");

} // namespace

// The checks in the commands' order, so a command added to lptctl without
// its check here stops the fuzzer before its first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (std::size_t i = 0; i < ctl::CTL_COMMAND_COUNT; ++i)
        if (std::strcmp(CHECKS[i].Name, ctl::CTL_COMMANDS[i].Name) != 0) {
            std::fprintf(stderr, "fuzz.ctlargs: no check for lptctl's command %s\n",
                         ctl::CTL_COMMANDS[i].Name);
            std::abort();
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzargs::Words(data, size);
    try {
        const TCtlCommand c = ctl::ParseCtlCommandLine(args);
        Check(!c.HasPort || c.Port == lpt::LPT1 || c.Port == lpt::LPT2 || c.Port == lpt::LPT3);
        // Only a watch or a run records, and always to a named file.
        Check(c.VcdPath.empty() || c.Kind == ctl::TCtlCommandKind::Watch ||
              c.Kind == ctl::TCtlCommandKind::Run);
        if (c.Kind != ctl::TCtlCommandKind::Help)
            CHECKS[static_cast<std::size_t>(c.Kind)].Check(c);
    } catch (const ctl::TCtlUsageError& e) {
        Check(!e.Message.empty());
    }
    return 0;
}
