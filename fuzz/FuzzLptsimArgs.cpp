// lptsim's command line: the input is the arguments, separated by NUL
// bytes. Any command line is either refused as bad usage or read into a
// command whose numbers are in the ranges the control channel takes.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzArgs.h"
#include "LptsimCli.h"

using fuzzargs::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzargs::Words(data, size);
    try {
        const lpt::TSimCommand c = lpt::ParseCommandLine(args);
        switch (c.Kind) {
        case lpt::TSimCommandKind::Ports:
            Check(c.Mask <= LPTSIM_PORTS_ALL && (c.HasMask || (!c.Save && c.Mask == 0)));
            break;
        case lpt::TSimCommandKind::Peek:
            Check(c.Address <= 0xFFFF);
            break;
        case lpt::TSimCommandKind::Poke:
            Check(c.Address <= 0xFFFF && c.Value <= 0xFF);
            break;
        case lpt::TSimCommandKind::Fail:
            // Error 0 would look like success to the caller.
            Check(c.Failure.Status != 0);
            break;
        case lpt::TSimCommandKind::Plug:
            // What the control channel takes: a plug of the table, and a
            // fault on pins that carry a signal, two different ones for a short.
            Check(c.Plug.Plug <= LPT_PLUG_COUNT && c.Plug.Fault <= LPT_FAULT_SHORT);
            Check(c.Plug.Fault == LPT_FAULT_NONE || LptPinOf(c.Plug.Pin) != nullptr);
            Check(c.Plug.Fault != LPT_FAULT_SHORT ||
                  (LptPinOf(c.Plug.Other) != nullptr && c.Plug.Pin != c.Plug.Other));
            break;
        case lpt::TSimCommandKind::Quirk:
            Check(c.Quirk <= LPTSIM_QUIRK_LAST);
            break;
        default:
            break;
        }
    } catch (const lpt::TUsageError& e) {
        Check(!e.Message.empty());
    }
    return 0;
}
