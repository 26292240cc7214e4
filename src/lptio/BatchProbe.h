// How the driver serves a batch of several read records: the connection
// itself sends one record a call, and what a driver does with more is its
// own (all of them, in order; only the first; some; refused). Told by
// reading the three registers of one port one record a call, then twice as
// one batch whose value bytes are set to bytes none of the registers holds:
// a record the driver leaves undone comes back with its byte as sent, a
// record answered from the wrong register comes back with that register's
// value. Reads only, so it may run on a port whatever is attached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LPTIO.h"

namespace lpt {

enum class TBatchService {
    Whole,     // every record done, each with its own register's value
    FirstOnly, // only the first record done, the others left as sent
    Partly,    // the first Done records done, the rest left as sent
    Mixed,     // records answered with another register's value, or undone between done ones
    Refused,   // the batch call failed
    Unsteady,  // the single reads or the two batches disagree: no verdict
    Unjudged,  // single reads fail, or give back their value byte as sent
};

struct TBatchProbe {
    TBatchService Service = TBatchService::Unjudged;
    std::uint32_t Records = 0;  // in the batch
    std::uint32_t Done = 0;     // records done, in the first of the two batches
    std::uint32_t Returned = 0; // the byte count the first batch call gave back
    std::uint32_t Error = 0;    // the system's error of a refused batch or failed read
    // One line on what was seen, for a report.
    std::string Text;
};

// Records in the probe's batch: each register of the port twice.
inline constexpr std::uint32_t BATCH_PROBE_RECORDS = 6;

// The probe on one port (LPT1..LPT3), through the connection's raw call.
TBatchProbe ProbeBatchReads(TLptPortConnection& connection, std::uint8_t port);

// "all done, in order", "only the first record done", ...: the verdict's words.
const char* BatchServiceText(TBatchService service);

} // namespace lpt
