// The log's lines: see LptLogLines.h.
#include "LptLogLines.h"

#include <cstdio>

#include "lptproto.h"

namespace lpt {

namespace {

const char* KindName(unsigned kind) {
    switch (kind) {
    case LPTSIM_KIND_READ:
        return "R";
    case LPTSIM_KIND_WRITE:
        return "W";
    default:
        return "?";
    }
}

} // namespace

// The header line and the column heads come out once, with the first page, even if that page has
// no entries. Pages must reach one printer in log order: FNext, the number expected next, carries
// over from call to call, and gaps are measured against it.
std::string TLogPrinter::Page(const LPTSIM_LOG_HEADER& h, const LPTSIM_LOG_ENTRY* entries, unsigned count) {
    std::string text;
    char line[400]; // room for any double in %.1f
    if (FFirst) {
        std::snprintf(line, sizeof(line), "# total %llu first %llu frequency %lld\n", h.Total, h.First,
                      h.Frequency);
        text += line;
        text += "# time_us call kind address io value status flags\n";
        FFirst = false;
    }
    // The channel starts a page at the oldest entry the ring still holds
    // when the one asked for is gone.
    if (h.First > FNext) {
        // With entry 100 expected and a page starting at 130, the note says 30, and Lost() grows
        // by 30.
        std::snprintf(line, sizeof(line), "# lost %llu entries to the ring\n", h.First - FNext);
        text += line;
        FLost += h.First - FNext;
    }
    for (unsigned i = 0; i < count; ++i) {
        const LPTSIM_LOG_ENTRY& e = entries[i];
        // The ticks become a double before the multiplication, so a large count cannot overflow an
        // integer: 25000 ticks at 10000000 a second print as 2500.0. A zero frequency prints 0.0.
        double us = h.Frequency ? static_cast<double>(e.Ticks) * 1e6 / static_cast<double>(h.Frequency) : 0.0;
        // Only one word is printed, so the order of the tests decides when several flags are set.
        const char* flags = e.Flags & LPTSIM_FLAG_NO_RECORD  ? "norecord"
                            : e.Flags & LPTSIM_FLAG_ABSENT   ? "absent"
                            : e.Flags & LPTSIM_FLAG_UNSERVED ? "unserved"
                                                             : "-";
        char io[8] = "-";
        if (!(e.Flags & LPTSIM_FLAG_NO_RECORD))
            std::snprintf(io, sizeof(io), "0x%03X", LptIoAddressOf(e.Address));
        std::snprintf(line, sizeof(line), "%.1f %u %s 0x%02X %s 0x%02X 0x%08X %s\n", us, e.Call,
                      KindName(e.Kind), e.Address, io, e.Value, static_cast<unsigned>(e.Status), flags);
        text += line;
    }
    FNext = h.First + count;
    return text;
}

} // namespace lpt
