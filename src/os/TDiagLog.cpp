// The bookkeeping of lines a log could not write; see TDiagLog.h.
#include "TDiagLog.h"

#include <utility>

namespace lpt {

std::string LostLinesLine(std::uint64_t lost, std::uint32_t error) {
    return "log: " + std::to_string(lost) + " line(s) lost: could not write (error " + std::to_string(error) +
           ")";
}

TLossCountingLog::TLossCountingLog(std::unique_ptr<TLogOutput> output) : FOutput(std::move(output)) {}

TLossCountingLog::~TLossCountingLog() {
    // One try: at the close nothing later could tell of a failure.
    std::lock_guard lock(FLock);
    WriteLosses();
}

void TLossCountingLog::Write(std::string_view line) {
    std::lock_guard lock(FLock);
    // The line after a count that failed would seem to follow the lines
    // before the gap: it is lost with them.
    if (!WriteLosses()) {
        ++FLost;
        return;
    }
    std::uint32_t error = 0;
    if (!FOutput->WriteLine(line, error)) {
        ++FLost;
        FLastError = error;
    }
}

bool TLossCountingLog::WriteLosses() {
    if (FLost == 0)
        return true;
    std::uint32_t error = 0;
    if (!FOutput->WriteLine(LostLinesLine(FLost, FLastError), error)) {
        FLastError = error;
        return false;
    }
    FLost = 0;
    return true;
}

} // namespace lpt
