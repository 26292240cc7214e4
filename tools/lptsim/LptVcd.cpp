#include "LptVcd.h"

#include <algorithm>
#include <cstdio>

#include "lptpins.h"
#include "lptproto.h"

namespace lptsim {

static_assert(VCD_DATA == LPT_PIN_DATA && VCD_STATUS == LPT_PIN_STATUS && VCD_CONTROL == LPT_PIN_CONTROL,
              "the dump names registers as the pin table does");

namespace {

// Every pin of the port's table, in its order (pin order), inversions and
// all: the dump shows each at its electrical level.
constexpr std::array<TVcdPin, LPT_PIN_COUNT> VcdPins() {
    std::array<TVcdPin, LPT_PIN_COUNT> pins{};
    for (int i = 0; i < LPT_PIN_COUNT; ++i)
        pins[i] = {LPT_PINS[i].Pin, LPT_PINS[i].Register, LPT_PINS[i].Mask, LPT_PINS[i].Inverted == 0};
    return pins;
}

} // namespace

const std::array<TVcdPin, 17> VCD_PINS = VcdPins();

const std::array<const char*, LPTSIM_PORT_COUNT> VCD_SCOPES = {"lpt3bc", "lpt378", "lpt278"};

namespace {

constexpr int REGISTERS = 3;
constexpr int UNKNOWN = -1;
constexpr unsigned short BASES[LPTSIM_PORT_COUNT] = {BASE_LPT1, BASE_LPT2, BASE_LPT3};

using TRegisterFile = std::array<std::array<int, REGISTERS>, LPTSIM_PORT_COUNT>;

// The register an entry changed or showed, or false for one that did
// nothing on a port: a failed call, an absent port, no record, a record a
// quirk left undone, a register the model lacks.
bool RegisterOf(const LPTSIM_LOG_ENTRY& e, int& port, int& reg) {
    if (e.Status < 0 || (e.Flags & (LPTSIM_FLAG_NO_RECORD | LPTSIM_FLAG_ABSENT | LPTSIM_FLAG_UNSERVED)) ||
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
    Frequency = header.Frequency;
    if (count == 0) {
        if (Runs.empty())
            End = header.First;
        return;
    }
    if (Runs.empty() || header.First > End)
        Runs.push_back({Entries.size(), header.First});
    Entries.insert(Entries.end(), entries, entries + count);
    End = header.First + count;
}

namespace {

std::size_t RunEnd(const TVcdLog& log, std::size_t run) {
    return run + 1 < log.Runs.size() ? log.Runs[run + 1].Start : log.Entries.size();
}

// What a run of entries, log[begin..end), tells of the registers that value
// leaves unknown at its start: a register's first entry there that reads
// it shows the value it had all along; a first entry that writes it tells
// nothing of the value before. After the last run nothing was lost, so a
// register no entry of it touches has had its value now (current) since.
void LevelsAtStart(const std::vector<LPTSIM_LOG_ENTRY>& log, std::size_t begin, std::size_t end, bool lastRun,
                   const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current, TRegisterFile& value) {
    TRegisterFile seen{};
    int port = 0, reg = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!RegisterOf(log[i], port, reg) || seen[port][reg])
            continue;
        seen[port][reg] = 1;
        if (value[port][reg] == UNKNOWN && log[i].Kind == LPTSIM_KIND_READ)
            value[port][reg] = log[i].Value;
    }
    if (!lastRun)
        return;
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p) {
        const int now[REGISTERS] = {current[p].Data, current[p].Status, current[p].Control};
        for (int r = 0; r < REGISTERS; ++r)
            if (value[p][r] == UNKNOWN && !seen[p][r])
                value[p][r] = now[r];
    }
}

TRegisterFile AllUnknown() {
    TRegisterFile value;
    for (auto& port : value)
        port.fill(UNKNOWN);
    return value;
}

} // namespace

std::string WriteVcd(const std::vector<LPTSIM_LOG_ENTRY>& log, std::size_t first, long long frequency,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current) {
    TVcdLog numbered;
    numbered.Entries = log;
    if (!log.empty())
        numbered.Runs.push_back({0, 0});
    numbered.End = log.size();
    numbered.Frequency = frequency;
    return WriteVcd(numbered, first, current);
}

std::string WriteVcd(const TVcdLog& numbered, unsigned long long from,
                     const std::array<TVcdRegisters, LPTSIM_PORT_COUNT>& current) {
    const std::vector<LPTSIM_LOG_ENTRY>& log = numbered.Entries;
    const std::vector<TVcdLog::TRun>& runs = numbered.Runs;
    const long long frequency = numbered.Frequency;
    // The first kept entry numbered `from` or later, and its run. Entry
    // numbers count every transfer since the last clear and outgrow 32 bits
    // in a long run: a distance between numbers is narrowed to a position
    // only once it is known to lie inside the run.
    std::size_t first = log.size();
    std::size_t run = runs.empty() ? 0 : runs.size() - 1; // past the newest: the end of the last run
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t length = RunEnd(numbered, r) - runs[r].Start;
        if (from < runs[r].Number || from - runs[r].Number < length) {
            first =
                runs[r].Start + (from > runs[r].Number ? static_cast<std::size_t>(from - runs[r].Number) : 0);
            run = r;
            break;
        }
    }
    const std::size_t runStart = runs.empty() ? 0 : runs[run].Start;
    const std::size_t runEnd = runs.empty() ? 0 : RunEnd(numbered, run);
    const unsigned long long firstNumber =
        first < log.size() ? runs[run].Number + (first - runStart) : numbered.End;

    // The levels at time 0: the last value the entries of the start's run
    // before it left; failing that, what the run from the start on tells.
    TRegisterFile value = AllUnknown();
    int port = 0, reg = 0;
    for (std::size_t i = runStart; i < first; ++i)
        if (RegisterOf(log[i], port, reg))
            value[port][reg] = log[i].Value;
    LevelsAtStart(log, first, runEnd, run + 1 >= runs.size(), current, value);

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
               from, numbered.End);
    if (first < log.size() && from < firstNumber)
        Append(out,
               "$comment entries %llu to %llu were lost to the ring; the dump starts at entry %llu $end\n",
               from, firstNumber - 1, firstNumber);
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

    unsigned long long written = 0, last = 0;
    auto show = [&](unsigned long long time, int p, std::size_t k, char now) {
        if (now == level[p][k])
            return;
        if (time > written) {
            Append(out, "#%llu\n", time);
            written = time;
        }
        level[p][k] = now;
        Append(out, "%c%c\n", now, CodeOf(p, k));
    };
    auto showAll = [&](unsigned long long time, const TRegisterFile& registers) {
        for (int p = 0; p < LPTSIM_PORT_COUNT; ++p)
            for (std::size_t k = 0; k < VCD_PINS.size(); ++k)
                show(time, p, k, LevelOf(VCD_PINS[k], registers[p][VCD_PINS[k].Register]));
    };

    // Entries carry the counter as each call began, but are logged in the
    // order the calls took the simulator's lock; a later call can come first.
    // Time never runs backwards in a dump, so such an entry shares the time
    // before it.
    const long long zero = first < log.size() ? log[first].Ticks : 0;
    std::size_t nextRun = run + 1;
    for (std::size_t i = first; i < log.size(); ++i) {
        if (nextRun < runs.size() && i == runs[nextRun].Start) {
            // The lost entries came after the last one before them, in the
            // order of the lock, and before this one.
            const TVcdLog::TRun& before = runs[nextRun - 1];
            const unsigned long long lost =
                runs[nextRun].Number - (before.Number + (runs[nextRun].Start - before.Start));
            const unsigned long long gap = last + 1;
            Append(out,
                   "#%llu\n$comment %llu entries lost to the ring here; every pin is unknown until the log "
                   "shows its level again $end\n",
                   gap, lost);
            written = gap;
            const unsigned long long resume = std::max(gap, Microseconds(zero, log[i].Ticks, frequency));
            if (resume > gap)
                showAll(gap, AllUnknown());
            value = AllUnknown();
            LevelsAtStart(log, i, RunEnd(numbered, nextRun), nextRun + 1 == runs.size(), current, value);
            showAll(resume, value);
            last = resume;
            ++nextRun;
        }
        if (!RegisterOf(log[i], port, reg))
            continue;
        value[port][reg] = log[i].Value;
        const unsigned long long time = std::max(last, Microseconds(zero, log[i].Ticks, frequency));
        last = time;
        for (std::size_t k = 0; k < VCD_PINS.size(); ++k)
            if (VCD_PINS[k].Register == reg)
                show(time, port, k, LevelOf(VCD_PINS[k], value[port][reg]));
    }
    // The dump ends just after its last entry: a viewer draws a level up to
    // the next time stamp, and would drop a change made at the very end.
    if (first < log.size())
        Append(out, "#%llu\n", last + 1);
    return out;
}

} // namespace lptsim
