#include "LptVcd.h"

#include <algorithm>
#include <cstdio>

#include "lptproto.h"

namespace lptsim {

// Data lines are not inverted; the port inverts the control lines of pins 1,
// 14 and 17 (not pin 16) and the busy line, pin 11, of the status inputs.
const std::array<TVcdPin, 17> VCD_PINS = {{
    {1, VCD_CONTROL, 0x01, false},
    {2, VCD_DATA, 0x01, true},
    {3, VCD_DATA, 0x02, true},
    {4, VCD_DATA, 0x04, true},
    {5, VCD_DATA, 0x08, true},
    {6, VCD_DATA, 0x10, true},
    {7, VCD_DATA, 0x20, true},
    {8, VCD_DATA, 0x40, true},
    {9, VCD_DATA, 0x80, true},
    {10, VCD_STATUS, 0x40, true},  // acknowledge
    {11, VCD_STATUS, 0x80, false}, // busy
    {12, VCD_STATUS, 0x20, true},  // paper end
    {13, VCD_STATUS, 0x10, true},  // select
    {14, VCD_CONTROL, 0x02, false},
    {15, VCD_STATUS, 0x08, true}, // error
    {16, VCD_CONTROL, 0x04, true},
    {17, VCD_CONTROL, 0x08, false},
}};

const std::array<const char*, LPTSIM_PORT_COUNT> VCD_SCOPES = {"lpt3bc", "lpt378", "lpt278"};

namespace {

constexpr int REGISTERS = 3;
constexpr int UNKNOWN = -1;
constexpr unsigned short BASES[LPTSIM_PORT_COUNT] = {BASE_LPT1, BASE_LPT2, BASE_LPT3};

using TRegisterFile = std::array<std::array<int, REGISTERS>, LPTSIM_PORT_COUNT>;

// The register an entry changed or showed, or false for one that did
// nothing on a port: a failed call, an absent port, no record, a register
// the model lacks.
bool RegisterOf(const LPTSIM_LOG_ENTRY& e, int& port, int& reg) {
    if (e.Status < 0 || (e.Flags & (LPTSIM_FLAG_NO_RECORD | LPTSIM_FLAG_ABSENT)) ||
        (e.Kind != LPTSIM_KIND_READ && e.Kind != LPTSIM_KIND_WRITE))
        return false;
    const unsigned short io = LptIoAddressOf(e.Address);
    for (port = 0; port < LPTSIM_PORT_COUNT; ++port) {
        if (io >= BASES[port] && io < BASES[port] + REGISTERS) {
            reg = io - BASES[port];
            // A write to the status inputs is lost on the port.
            return !(e.Kind == LPTSIM_KIND_WRITE && reg == VCD_STATUS);
        }
    }
    return false;
}

// A char is a level: '0', '1' or 'x'.
char LevelOf(const TVcdPin& pin, int value) {
    if (value == UNKNOWN)
        return 'x';
    const bool set = (value & pin.Mask) != 0;
    return set == pin.HighWhenSet ? '1' : '0';
}

// One printable character per wire, '!' upwards.
char CodeOf(int port, std::size_t pin) {
    return static_cast<char>('!' + port * VCD_PINS.size() + pin);
}

// Whole microseconds from the count `start` to the count `now`, 0 for a
// count at or before start. The counts come over the control channel as
// they are: their difference is taken unsigned, where it always fits,
// and the product is never formed whole.
unsigned long long Microseconds(long long start, long long now, long long frequency) {
    if (now <= start || frequency <= 0)
        return 0;
    const auto t = static_cast<unsigned long long>(now) - static_cast<unsigned long long>(start);
    const auto f = static_cast<unsigned long long>(frequency);
    return t / f * 1000000ull + t % f * 1000000ull / f;
}

void Append(std::string& out, const char* format, auto... args) {
    char line[256];
    std::snprintf(line, sizeof(line), format, args...);
    out += line;
}

} // namespace

void TVcdLog::Add(const LPTSIM_LOG_HEADER& header, const LPTSIM_LOG_ENTRY* entries, unsigned count) {
    if (Entries.empty()) {
        First = header.First;
        Frequency = header.Frequency;
    }
    Entries.insert(Entries.end(), entries, entries + count);
}

std::string WriteVcd(const std::vector<LPTSIM_LOG_ENTRY>& log, std::size_t first, long long frequency,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current) {
    TVcdLog numbered;
    numbered.Entries = log;
    numbered.Frequency = frequency;
    return WriteVcd(numbered, first, current);
}

std::string WriteVcd(const TVcdLog& numbered, unsigned long long from,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current) {
    const std::vector<LPTSIM_LOG_ENTRY>& log = numbered.Entries;
    const long long frequency = numbered.Frequency;
    // Entry numbers count every transfer since the last clear and outgrow
    // 32 bits in a long run: the distance from the oldest kept entry is
    // narrowed to a position only once it is known to lie inside the log.
    std::size_t first = 0;
    if (from > numbered.First)
        first =
            from - numbered.First < log.size() ? static_cast<std::size_t>(from - numbered.First) : log.size();

    TRegisterFile value;
    for (auto& port : value)
        port.fill(UNKNOWN);
    int port = 0, reg = 0;
    for (std::size_t i = 0; i < first; ++i)
        if (RegisterOf(log[i], port, reg))
            value[port][reg] = log[i].Value;
    // What the first dumped entry of a register shows: a read, the value
    // it had all along; a write, nothing of the value before.
    TRegisterFile seen{};
    for (std::size_t i = first; i < log.size(); ++i) {
        if (!RegisterOf(log[i], port, reg) || seen[port][reg])
            continue;
        seen[port][reg] = 1;
        if (value[port][reg] == UNKNOWN && log[i].Kind == LPTSIM_KIND_READ)
            value[port][reg] = log[i].Value;
    }
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p) {
        const int now[REGISTERS] = {current[p].Data, current[p].Status, current[p].Control};
        for (int r = 0; r < REGISTERS; ++r)
            if (value[p][r] == UNKNOWN && !seen[p][r])
                value[p][r] = now[r];
    }

    std::string out;
    out += "$version lptsim vcd $end\n";
    out += "$comment the LPT simulator's logged transfers; every wire is a connector pin at its "
           "electrical level, 1 for +5 V $end\n";
    if (first < log.size())
        Append(out, "$comment time 0 is the performance counter at %.1f us $end\n",
               frequency > 0 ? static_cast<double>(log[first].Ticks) * 1e6 / static_cast<double>(frequency)
                             : 0.0);
    else
        Append(out,
               "$comment no entry from %llu on: %llu logged since the last clear; the levels are those at "
               "the end of the log $end\n",
               from, numbered.First + log.size());
    out += "$timescale 1 us $end\n";
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p) {
        Append(out, "$scope module %s $end\n", VCD_SCOPES[p]);
        for (std::size_t i = 0; i < VCD_PINS.size(); ++i)
            Append(out, "$var wire 1 %c pin%d $end\n", CodeOf(p, i), VCD_PINS[i].Pin);
        out += "$upscope $end\n";
    }
    out += "$enddefinitions $end\n#0\n$dumpvars\n";
    std::array<std::array<char, VCD_PINS.size()>, LPTSIM_PORT_COUNT> level;
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p) {
        for (std::size_t i = 0; i < VCD_PINS.size(); ++i) {
            level[p][i] = LevelOf(VCD_PINS[i], value[p][VCD_PINS[i].Register]);
            Append(out, "%c%c\n", level[p][i], CodeOf(p, i));
        }
    }
    out += "$end\n";

    // Entries carry the counter as each call began, but are logged in the
    // order the calls took the simulator's lock; a later call can come first.
    // Time never runs backwards in a dump, so such an entry shares the time
    // before it.
    unsigned long long written = 0, last = 0;
    for (std::size_t i = first; i < log.size(); ++i) {
        if (!RegisterOf(log[i], port, reg))
            continue;
        value[port][reg] = log[i].Value;
        const unsigned long long time =
            std::max(last, Microseconds(log[first].Ticks, log[i].Ticks, frequency));
        last = time;
        for (std::size_t k = 0; k < VCD_PINS.size(); ++k) {
            if (VCD_PINS[k].Register != reg)
                continue;
            const char now = LevelOf(VCD_PINS[k], value[port][reg]);
            if (now == level[port][k])
                continue;
            if (time > written) {
                Append(out, "#%llu\n", time);
                written = time;
            }
            level[port][k] = now;
            Append(out, "%c%c\n", now, CodeOf(port, k));
        }
    }
    // The dump ends just after its last entry: a viewer draws a level up to
    // the next time stamp, and would drop a change made at the very end.
    if (first < log.size())
        Append(out, "#%llu\n", last + 1);
    return out;
}

} // namespace lptsim
