// lptctl's command line: the input is the arguments, separated by NUL
// bytes. Any command line is either refused as bad usage, with a message,
// or read into a command that names an output pin, a port, a register and
// numbers in the ranges the commands act on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzArgs.h"
#include "LptCtl.h"
#include "Pins.h"

namespace {

using fuzzargs::Check;

bool IsStatusPin(int pin) {
    for (const lpt::TPinInfo& info : lpt::STATUS_PIN_TABLE)
        if (info.Pin == pin)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzargs::Words(data, size);
    try {
        const ctl::TCtlCommand c = ctl::ParseCtlCommandLine(args);
        using K = ctl::TCtlCommandKind;
        Check(!c.HasPort || c.Port == lpt::LPT1 || c.Port == lpt::LPT2 || c.Port == lpt::LPT3);
        switch (c.Kind) {
        case K::Set:
        case K::Toggle:
            Check(lpt::PinIndex(c.Pin) >= 0);
            break;
        case K::Write:
            Check(c.Register == lpt::LPT_DATA || c.Register == lpt::LPT_CONTROL);
            break;
        case K::Wave:
            Check(lpt::PinIndex(c.Pin) >= 0);
            // Exactly one end: a count of at least one, or a time.
            Check(c.HasCount ? c.Count >= 1 && c.ForSeconds == 0 : c.ForSeconds >= 1);
            Check(c.ForSeconds <= 0xFFFFFFFFu / 1000);
            break;
        case K::Watch:
            Check(!c.HasUntil || IsStatusPin(c.UntilPin));
            Check(c.ForSeconds <= 0xFFFFFFFFu / 1000);
            break;
        default:
            break;
        }
    } catch (const ctl::TCtlUsageError& e) {
        Check(!e.Message.empty());
    }
    return 0;
}
