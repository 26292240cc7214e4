/*
 * Measures how a driver treats several read records sent in one call, and turns that into a
 * verdict with one line of text. Single reads give a reference value for each register; marker
 * bytes are then chosen apart from those values, so an answered record and an untouched one can be
 * told apart. Two identical batches follow, and the first is judged record by record against the
 * references, the markers and the second batch. The order matters: without steady references there
 * are no usable markers, so the probe returns early when a stage fails.
 */
#include "BatchProbe.h"

#include <array>

#include "TDiagLog.h"
#include "lptproto.h"

namespace lpt {

namespace {

// The order here ties the stages together: index r in the single reads and record i of a batch,
// through i % REGISTER_COUNT, must mean the same register.
constexpr std::uint8_t REGISTERS[] = {LPT_DATA, LPT_STATE, LPT_CONTROL};
constexpr int REGISTER_COUNT = 3;

const char* RegisterWord(std::uint8_t reg) {
    return reg == LPT_DATA ? "data" : reg == LPT_STATE ? "status" : "control";
}

// One read record in a call of its own, through the raw call.
bool ReadOne(TLptPortConnection& connection, std::uint8_t address, std::uint8_t sent, std::uint8_t& value,
             std::uint32_t& error) {
    // The value byte goes in as sent and the answer comes back in the same record, so a record the
    // driver leaves alone still holds the sent byte.
    TPortTransfer record{address, sent};
    std::uint32_t returned = 0;
    if (!connection.DeviceCall(IOCTL_LPT_READ, &record, sizeof record, sizeof record, returned)) {
        error = connection.LastError();
        return false;
    }
    value = record.Value;
    return true;
}

std::string Plural(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

const char* BatchServiceText(TBatchService service) {
    switch (service) {
    case TBatchService::Whole:
        return "all done, in order";
    case TBatchService::FirstOnly:
        return "only the first record done";
    case TBatchService::Partly:
        return "done in part";
    case TBatchService::Mixed:
        return "records answered out of place";
    case TBatchService::Refused:
        return "refused";
    case TBatchService::Unsteady:
        return "not told: the registers changed meanwhile";
    case TBatchService::Unjudged:
    default:
        return "not told: single reads give no register's value";
    }
}

TBatchProbe ProbeBatchReads(TLptPortConnection& connection, std::uint8_t port) {
    TBatchProbe probe;
    probe.Records = BATCH_PROBE_RECORDS;
    const std::string head = "a batch of " + std::to_string(BATCH_PROBE_RECORDS) + " read records: ";

    // Each register alone, twice, with two value bytes that differ in every
    // bit: a driver that answers with the byte as sent gives both back.
    std::array<std::uint8_t, REGISTER_COUNT> single{};
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        // Port and register share one address byte by OR, so port must have the register bits
        // clear.
        const std::uint8_t address = port | REGISTERS[r];
        std::uint8_t first = 0, second = 0;
        if (!ReadOne(connection, address, 0x5A, first, probe.Error) ||
            !ReadOne(connection, address, 0xA5, second, probe.Error)) {
            probe.Service = TBatchService::Unjudged;
            probe.Text = head + "not told: a single read of the " + RegisterWord(REGISTERS[r]) +
                         " register failed (error " + std::to_string(probe.Error) + ")";
            return probe;
        }
        // Tested before the plain inequality, which an echo would also meet and be called
        // Unsteady. Both bytes must match: a register that really holds 0x5A reads 0x5A twice and
        // passes.
        if (first == 0x5A && second == 0xA5) {
            probe.Service = TBatchService::Unjudged;
            probe.Text = head + "not told: a single read of the " + RegisterWord(REGISTERS[r]) +
                         " register gives back the value byte as sent";
            return probe;
        }
        if (first != second) {
            probe.Service = TBatchService::Unsteady;
            probe.Text = head + "not told: the " + std::string(RegisterWord(REGISTERS[r])) +
                         " register read " + LogHex(first, 2) + ", then " + LogHex(second, 2);
            return probe;
        }
        single[r] = first;
    }

    // Value bytes that no register holds, a different one for each record.
    std::array<std::uint8_t, BATCH_PROBE_RECORDS> marker{};
    {
        std::uint32_t n = 0;
        // The step 0x35 is odd, so the candidates run through all 256 byte values before
        // repeating, and the few taken ones cannot stall the loop. With none taken the markers are
        // C3, F8, 2D, 62, 97, CC; if a register reads F8, that one is skipped and the sixth
        // becomes 01.
        for (unsigned candidate = 0xC3; n < BATCH_PROBE_RECORDS; candidate = (candidate + 0x35) & 0xFF) {
            bool taken = false;
            for (std::uint8_t v : single)
                taken = taken || v == candidate;
            for (std::uint32_t i = 0; i < n; ++i)
                taken = taken || marker[i] == candidate;
            if (!taken)
                marker[n++] = static_cast<std::uint8_t>(candidate);
        }
    }

    std::array<std::array<TPortTransfer, BATCH_PROBE_RECORDS>, 2> batches{};
    for (int round = 0; round < 2; ++round) {
        auto& batch = batches[round];
        for (std::uint32_t i = 0; i < BATCH_PROBE_RECORDS; ++i)
            batch[i] = {static_cast<std::uint8_t>(port | REGISTERS[i % REGISTER_COUNT]), marker[i]};
        std::uint32_t returned = 0;
        // The answers overwrite the batch, hence a separate array for each round. A failure in
        // either round gives Refused.
        if (!connection.DeviceCall(IOCTL_LPT_READ, batch.data(), sizeof batch, sizeof batch, returned)) {
            probe.Service = TBatchService::Refused;
            probe.Error = connection.LastError();
            probe.Text = head + "refused (error " + std::to_string(probe.Error) + ")";
            return probe;
        }
        if (round == 0)
            probe.Returned = returned;
    }
    const std::string bytes = "; " + Plural(probe.Returned, "byte", "bytes") + " returned";

    std::array<bool, BATCH_PROBE_RECORDS> done{}, undone{};
    std::string outOfPlace;
    for (std::uint32_t i = 0; i < BATCH_PROBE_RECORDS; ++i) {
        const TPortTransfer& got = batches[0][i];
        const std::uint8_t address = port | REGISTERS[i % REGISTER_COUNT];
        if (got.Address != address || got.Value != batches[1][i].Value ||
            got.Address != batches[1][i].Address) {
            // A value that differs between the rounds under the expected address means the
            // register moved, so no verdict is given; a wrong address byte counts as out of place
            // instead.
            if (got.Value != batches[1][i].Value && got.Address == address) {
                probe.Service = TBatchService::Unsteady;
                probe.Text = head + "not told: record " + std::to_string(i + 1) + " read " +
                             LogHex(got.Value, 2) + ", then " + LogHex(batches[1][i].Value, 2);
                return probe;
            }
            outOfPlace += (outOfPlace.empty() ? "" : ", ") + std::string("record ") + std::to_string(i + 1) +
                          " came back with address byte " + LogHex(got.Address, 2);
            continue;
        }
        // Never both true, since no marker equals a single value. Neither true means the value
        // came from somewhere else, which is noted as out of place.
        done[i] = got.Value == single[i % REGISTER_COUNT];
        undone[i] = got.Value == marker[i];
        if (done[i])
            ++probe.Done;
        else if (!undone[i])
            outOfPlace += (outOfPlace.empty() ? "" : ", ") + std::string("record ") + std::to_string(i + 1) +
                          " (" + RegisterWord(REGISTERS[i % REGISTER_COUNT]) + ") read " +
                          LogHex(got.Value, 2) + " where it reads " + LogHex(single[i % REGISTER_COUNT], 2) +
                          " alone";
    }

    // Counts the unbroken run of done records from the start. Done at records 1 and 3 gives prefix
    // 1, but record 3 is not undone, so restUndone turns false and the verdict is Mixed, not
    // FirstOnly.
    std::uint32_t prefix = 0;
    while (prefix < BATCH_PROBE_RECORDS && done[prefix])
        ++prefix;
    bool restUndone = true;
    for (std::uint32_t i = prefix; i < BATCH_PROBE_RECORDS; ++i)
        restUndone = restUndone && undone[i];

    // Mixed is ruled out first, so in the branches below prefix equals probe.Done and describes
    // the whole batch.
    if (!outOfPlace.empty() || !restUndone) {
        probe.Service = TBatchService::Mixed;
        probe.Text =
            head +
            (outOfPlace.empty() ? std::string("records done and undone between each other") : outOfPlace) +
            bytes;
    } else if (prefix == BATCH_PROBE_RECORDS) {
        probe.Service = TBatchService::Whole;
        probe.Text = head + "all done, in order, alike twice" + bytes;
    } else if (prefix == 1) {
        probe.Service = TBatchService::FirstOnly;
        probe.Text = head + "only the first done, the other " + std::to_string(BATCH_PROBE_RECORDS - 1) +
                     " came back as sent" + bytes;
    } else {
        // Takes prefix 0 as well as 2 to 5, so Partly with Done at 0 means the call succeeded but
        // no record was served.
        probe.Service = TBatchService::Partly;
        probe.Text = head +
                     (prefix == 0 ? std::string("none done, all came back as sent")
                                  : "the first " + std::to_string(prefix) + " done, the other " +
                                        std::to_string(BATCH_PROBE_RECORDS - prefix) + " came back as sent") +
                     bytes;
    }
    return probe;
}

} // namespace lpt
