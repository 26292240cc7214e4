// The simulator's log of transfers as text, one line per entry:
//
//   time_us call kind address io value status flags
//
// lptsim log prints it for people, e2ewatch streams it for the end-to-end
// checks, and tests/e2e/simlog.awk is its one reader. Lines starting with #
// are notes: the header of a read, the column heads, and "# lost N ..." where
// the ring overwrote N entries before they were read.
#pragma once

#include <string>

#include "lptsimctl.h"

namespace lpt {

// Prints the log page by page, as the control channel hands it out. Between
// two pages, and before the first, the ring may have overwritten entries
// that were asked for: a line tells how many.
class TLogPrinter {
public:
    explicit TLogPrinter(unsigned long long from) : FNext(from) {}
    // The lines of one page, each ending in a newline.
    std::string Page(const LPTSIM_LOG_HEADER& header, const LPTSIM_LOG_ENTRY* entries, unsigned count);
    // Entries the ring overwrote before they were read, over every page.
    unsigned long long Lost() const { return FLost; }

private:
    unsigned long long FNext;
    unsigned long long FLost = 0;
    bool FFirst = true;
};

} // namespace lpt
