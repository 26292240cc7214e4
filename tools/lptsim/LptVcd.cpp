#include "LptVcd.h"

#include <algorithm>
#include <cstdio>

#include "lptproto.h"

namespace lptsim {

const std::array<const char*, LPTSIM_PORT_COUNT> VCD_SCOPES = {"lpt3bc", "lpt378", "lpt278"};

namespace {

constexpr int REGISTERS = lptvcd::VCD_REGISTERS;
constexpr int UNKNOWN = lptvcd::VCD_UNKNOWN;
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

    lptvcd::TVcdWriter out;
    out.Version("lptsim vcd");
    out.Comment("the LPT simulator's logged transfers; every wire is a connector pin at its electrical "
                "level, 1 for +5 V");
    char line[256];
    if (first < log.size())
        std::snprintf(line, sizeof line, "time 0 is the performance counter at %.1f us",
                      frequency > 0
                          ? static_cast<double>(log[first].Ticks) * 1e6 / static_cast<double>(frequency)
                          : 0.0);
    else
        std::snprintf(line, sizeof line,
                      "no entry from %llu on: %llu logged since the last clear; the levels are those at the "
                      "end of the log",
                      from, numbered.End);
    out.Comment(line);
    if (first < log.size() && from < firstNumber) {
        std::snprintf(line, sizeof line,
                      "entries %llu to %llu were lost to the ring; the dump starts at entry %llu", from,
                      firstNumber - 1, firstNumber);
        out.Comment(line);
    }
    // Where the note of the gaps goes once the body has found them: sigrok
    // stops reading at a comment among the changes.
    const std::size_t gapsAt = out.Text().size();
    out.TimescaleMicroseconds();
    std::vector<lptvcd::TVcdPins> pins;
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p) {
        pins.emplace_back(out, static_cast<char>('!' + p * VCD_PINS.size()));
        out.Scope(VCD_SCOPES[p]);
        out.PinWires(pins[p].Code(0));
        out.UpScope();
    }
    out.EndDefinitions();
    for (int p = 0; p < LPTSIM_PORT_COUNT; ++p)
        pins[p].Initial(value[p]);
    out.EndInitial();

    std::string gaps;
    auto showAll = [&](unsigned long long time, const TRegisterFile& registers) {
        for (int p = 0; p < LPTSIM_PORT_COUNT; ++p)
            pins[p].ShowAll(time, registers[p]);
    };
    // Entries carry the counter as each call began, but are logged in the
    // order the calls took the simulator's lock; a later call can come first.
    // Time never runs backwards in a dump, so such an entry shares the time
    // before it.
    const long long zero = first < log.size() ? log[first].Ticks : 0;
    unsigned long long last = 0;
    std::size_t nextRun = run + 1;
    for (std::size_t i = first; i < log.size(); ++i) {
        if (nextRun < runs.size() && i == runs[nextRun].Start) {
            // The lost entries came after the last one before them, in the
            // order of the lock, and before this one. Every pin is unknown
            // from just after that last one, for a microsecond at least.
            const TVcdLog::TRun& before = runs[nextRun - 1];
            const unsigned long long lost =
                runs[nextRun].Number - (before.Number + (runs[nextRun].Start - before.Start));
            const unsigned long long gap = last + 1;
            std::snprintf(line, sizeof line, "%s%llu at #%llu", gaps.empty() ? "" : ", ", lost, gap);
            gaps += line;
            out.Mark(gap);
            showAll(gap, AllUnknown());
            const unsigned long long resume = std::max(gap + 1, Microseconds(zero, log[i].Ticks, frequency));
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
        pins[port].Show(time, reg, value[port][reg]);
    }
    // The dump ends just after its last entry: a viewer draws a level up to
    // the next time stamp, and would drop a change made at the very end.
    if (first < log.size())
        out.Mark(last + 1);

    std::string text = out.TakeText();
    if (!gaps.empty())
        text.insert(gapsAt, "$comment entries lost to the ring inside the dump, how many and where: " + gaps +
                                "; every pin is unknown (x) from there until the log shows its level again "
                                "$end\n");
    return text;
}

} // namespace lptsim
