// lptctl's capture: the seventeen pins of the port as a VCD file, as the
// transfers of the run see them. The session's seam hands over every read
// and write of the port's registers as it is made (Saw), so no command
// writes past it; the samples between are the session's own reads. The
// file is written as it goes, so the capture keeps no history in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "LptCtl.h"
#include "LptVcdWriter.h"

namespace ctl {

class TCtlCapture {
public:
    // Changes are handed to the file at least this often, so that a process
    // killed meanwhile leaves all but the last second of them.
    static constexpr std::uint64_t WRITE_EVERY_US = 1'000'000;
    // And as soon as this many bytes wait: --every 0 makes them fast.
    static constexpr std::size_t WRITE_AT_BYTES = 64 * 1024;

    // base: the port's I/O base; steps: a run's, with the wires step and
    // line; how: the header's word on how a sample reads the registers.
    TCtlCapture(TCtlHost& host, std::unique_ptr<TCtlOutputFile> file, unsigned base, bool steps,
                const std::string& how);

    unsigned Base() const { return FBase; }
    // A call of the port's registers has just succeeded: its time, taken
    // once for all its records, which the driver served at one moment.
    void CallEnded();
    // One of its records (register 0 data, 1 status, 2 control): the value
    // a read found or a write put there, at the call's time. Before Begin it
    // only tells the levels at time 0.
    void Saw(int reg, std::uint8_t value);
    // Time 0: the header and the levels the first sample found, handed to
    // the file at once (a failure shows at the next WriteOut or End).
    void Begin();
    bool Begun() const { return FBegun; }
    // A run's line begins: the step wire toggles, the line wire shows its
    // number.
    void Step(std::size_t line);
    // Hands the changes so far to the file when they would otherwise wait
    // past WRITE_EVERY_US: the next chance comes after `waitUs`. False, with
    // the system's error, when the file takes no more; nothing is written
    // after that.
    bool WriteOut(std::uint64_t waitUs, std::uint32_t& error);
    // The end: a time mark just after the last change, everything written.
    bool End(std::uint32_t& error);

    // The value last seen of a register; VCD_UNKNOWN for none.
    int Value(int reg) const { return FValues[reg]; }

    // The time of the last transfer seen, in microseconds since time 0.
    std::uint64_t LastSeen() const { return FNow; }

private:
    bool Write(std::uint32_t& error);
    // Microseconds since time 0, never falling; FNow.
    std::uint64_t Elapsed();

    TCtlHost& FHost;
    std::unique_ptr<TCtlOutputFile> FFile;
    const unsigned FBase;
    const bool FSteps;
    const std::string FHow;
    lptvcd::TVcdWriter FWriter;
    lptvcd::TVcdPins FPins{FWriter, '!'};
    std::array<int, lptvcd::VCD_REGISTERS> FValues{lptvcd::VCD_UNKNOWN, lptvcd::VCD_UNKNOWN,
                                                   lptvcd::VCD_UNKNOWN};
    bool FBegun = false;
    bool FStepLevel = false;
    std::uint64_t FStepCount = 0;
    std::uint64_t FLastStep = 0; // the time of the last step's toggle
    std::uint64_t FStart = 0;    // the host's clock at time 0
    std::uint64_t FNow = 0;      // the latest time seen, never falling
    std::uint64_t FWrittenAt = 0;
    bool FFailed = false;
    std::uint32_t FError = 0;
};

} // namespace ctl
