// The simulator's log of transfers as a Value Change Dump: what the pins of
// the three simulated ports did, at their electrical levels, for waveform
// viewers (GTKWave, PulseView, sigrok). Portable: lptsim.exe feeds it what it
// read from the control channel, the native tests feed it records of their
// own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LptVcdWriter.h"
#include "lptsimctl.h"

namespace lptsim {

// The pins and registers as the shared writer names them.
using lptvcd::TVcdPin;
using lptvcd::VCD_CONTROL;
using lptvcd::VCD_DATA;
using lptvcd::VCD_PINS;
using lptvcd::VCD_STATUS;

// The registers of one simulated port, as the control channel's peek or
// state shows them.
struct TVcdRegisters {
    std::uint8_t Data = LPTSIM_POWER_ON_DATA;
    std::uint8_t Status = LPTSIM_POWER_ON_STATUS;
    std::uint8_t Control = LPTSIM_POWER_ON_CONTROL;
};

// Scope names, in the order of the state's ports: $3BC, $378, $278.
extern const std::array<const char*, LPTSIM_PORT_COUNT> VCD_SCOPES;

// The kept log as lptsim vcd reads it from the control channel, one page
// at a time (TSimControl::ReadLog). The ring goes on logging meanwhile, and
// may overwrite entries before their page is asked for: the channel then
// starts the page at the oldest entry it still holds, later than asked.
struct TVcdLog {
    // One page: header.First is the number of its first entry, counted
    // since the last clear.
    void Add(const LPTSIM_LOG_HEADER& header, const LPTSIM_LOG_ENTRY* entries, unsigned count);

    // A stretch of entries the ring kept whole: Entries[Start] is numbered
    // Number, the ones after it follow on up to the next run's Start.
    // Between two runs the ring overwrote entries before they were read.
    struct TRun {
        std::size_t Start;
        unsigned long long Number;
    };

    std::vector<LPTSIM_LOG_ENTRY> Entries; // oldest first
    std::vector<TRun> Runs;
    unsigned long long End = 0; // the number after the newest entry read
    long long Frequency = 0;    // counter ticks a second
};

// The dump of the log from the entry numbered `from` on.
//
// Time 0 is the first dumped entry; times are whole microseconds of the
// performance counter (frequency ticks a second). A register's level before
// the first dumped entry is what the log knew of it then: the last value an
// earlier kept entry read or wrote; failing that, the value the register's
// first dumped entry read; and for a register the log never touches, its
// value now (current). A register whose first entry writes it, with no read
// before, is unknown (x) until that write. Failed and absent-port entries
// changed nothing on the port and are skipped. A level is written only when
// it changes. A `from` past the newest entry gives the levels at the end of
// the log, no change, and a comment that says so.
//
// Entries lost to the ring inside the dump may have changed any register:
// just after the last entry before them every pin is unknown (x), for a
// microsecond at least, until the log shows its register again; a comment
// in the header says how many were lost and where (sigrok stops reading at
// a comment among the changes, and reads past an x). A
// register is known again from the first entry after the loss when its
// first entry there reads it, or, after the last loss, when no entry
// touches it any more (its value now). Entries lost before the first dumped
// one only move the start, which a comment says.
std::string WriteVcd(const TVcdLog& log, unsigned long long from,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current);

// The same for a log whose entries are numbered from 0: log[first..].
std::string WriteVcd(const std::vector<LPTSIM_LOG_ENTRY>& log, std::size_t first, long long frequency,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current);

} // namespace lptsim
