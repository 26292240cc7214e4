// The simulator log's waveform dump: the exact text of a short cycle, the
// levels every register bit gives its pin, where the levels before the first
// dumped entry come from, and which entries change nothing.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LptVcd.h"
#include "Pins.h"
#include "TSigrokRead.h"

namespace lptsim {
namespace {

constexpr long long FREQUENCY = 10'000'000; // 10 MHz: ticks of 0.1 us
constexpr long long MS = FREQUENCY / 1000;

constexpr unsigned char P378 = 0x20, P3BC = 0x10, P278 = 0x30;
constexpr unsigned char DATA = 0, STATUS = 1, CONTROL = 2;

constexpr int FAILED = static_cast<int>(0xC0070000u | 1117u);

LPTSIM_LOG_ENTRY Read(long long ticks, unsigned char address, unsigned char value, int status = 0,
                      unsigned char flags = 0) {
    return {ticks, 0, status, 1, address, value, LPTSIM_KIND_READ, flags};
}
LPTSIM_LOG_ENTRY Write(long long ticks, unsigned char address, unsigned char value, int status = 0,
                       unsigned char flags = 0) {
    return {ticks, 0, status, 1, address, value, LPTSIM_KIND_WRITE, flags};
}

const std::array<TVcdRegisters, LPTSIM_PORT_COUNT> POWER_ON{};

// Wires of the header: identifier -> "scope.pinN", in order.
std::vector<std::pair<char, std::string>> HeaderWires() {
    std::vector<std::pair<char, std::string>> wires;
    char code = '!';
    for (const char* scope : {"lpt3bc", "lpt378", "lpt278"})
        for (int pin = 1; pin <= 17; ++pin)
            wires.push_back({code++, std::string(scope) + ".pin" + std::to_string(pin)});
    return wires;
}

// The header every dump has, up to $enddefinitions; timeZero is the
// counter's time of the first entry in us, empty for an empty log.
std::string Header(const std::string& timeZero) {
    std::string text = "$version lptsim vcd $end\n"
                       "$comment the LPT simulator's logged transfers; every wire is a connector pin at "
                       "its electrical level, 1 for +5 V $end\n";
    if (!timeZero.empty())
        text += "$comment time 0 is the performance counter at " + timeZero + " us $end\n";
    text += "$timescale 1 us $end\n";
    const auto wires = HeaderWires();
    for (int p = 0; p < 3; ++p) {
        const std::string scope = wires[p * 17].second.substr(0, 6);
        text += "$scope module " + scope + " $end\n";
        for (int i = 0; i < 17; ++i)
            text += std::string("$var wire 1 ") + wires[p * 17 + i].first + " pin" + std::to_string(i + 1) +
                    " $end\n";
        text += "$upscope $end\n";
    }
    return text + "$enddefinitions $end\n";
}

// A dump read back: the levels at time 0 and the changes after it.
struct TDump {
    std::map<std::string, char> Initial;
    std::vector<std::string> Changes; // "time scope.pinN level"
};

TDump Parse(const std::string& text) {
    TDump dump;
    std::map<char, std::string> names;
    std::istringstream in(text);
    std::string line;
    std::string time = "0";
    bool initial = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "$var") {
            std::string kind, size, code, name;
            words >> kind >> size >> code >> name;
            names[code[0]] = name; // scope added below, from the code's place
        } else if (first == "$dumpvars") {
            initial = true;
        } else if (first == "$end") {
            initial = false;
        } else if (!first.empty() && first[0] == '#') {
            time = first.substr(1);
        } else if (line.size() == 2 && names.count(line[1])) {
            const int place = line[1] - '!';
            const std::string name = std::string(VCD_SCOPES[place / 17]) + "." + names[line[1]];
            if (initial)
                dump.Initial[name] = line[0];
            else
                dump.Changes.push_back(time + " " + name + " " + line[0]);
        }
    }
    return dump;
}

// A wire's level at a time: its level at time 0, then each change up to it.
char LevelAt(const TDump& dump, const std::string& wire, unsigned long long time) {
    char level = dump.Initial.at(wire);
    for (const std::string& change : dump.Changes) {
        std::istringstream words(change);
        unsigned long long at = 0;
        std::string name;
        char now = 0;
        words >> at >> name >> now;
        if (at > time)
            break;
        if (name == wire)
            level = now;
    }
    return level;
}

TEST(Vcd, CycleOfPin2IsExactText) {
    // After a reset: the refresh reads control and data, then a cycle of
    // pin 2 at 250 ms reads and writes the data register twice.
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Read(5 * FREQUENCY, P378 | CONTROL, 0x00),
        Read(5 * FREQUENCY + 3, P378 | DATA, 0x00),
        Read(5 * FREQUENCY + 250 * MS, P378 | DATA, 0x00),
        Write(5 * FREQUENCY + 250 * MS + 3456, P378 | DATA, 0x01),
        Read(5 * FREQUENCY + 500 * MS + 7, P378 | DATA, 0x01),
        Write(5 * FREQUENCY + 500 * MS + 9, P378 | DATA, 0x00),
    };
    std::string expected = Header("5000000.0") + "#0\n$dumpvars\n";
    for (char code = '!'; code < '!' + 51; ++code) {
        // Power-on: data $00, control $00, status $78 on every port: pins
        // 1, 14 and 17 (inverted) and the five status inputs high.
        const int pin = (code - '!') % 17 + 1;
        const bool high = pin == 1 || pin == 14 || pin == 17 || pin == 10 || pin == 11 || pin == 12 ||
                          pin == 13 || pin == 15;
        expected += std::string(1, high ? '1' : '0') + code + "\n";
    }
    // pin2 of lpt378 is the wire '!' + 17 + 1 = '3'.
    expected += "$end\n"
                "#250345\n"
                "13\n"
                "#500000\n"
                "03\n"
                "#500001\n";
    EXPECT_EQ(WriteVcd(log, 0, FREQUENCY, POWER_ON), expected);
}

TEST(Vcd, EmptyLogIsTheRegistersNowAtTimeZero) {
    auto now = POWER_ON;
    now[2] = {0xFF, 0x00, 0x0F}; // $278: data $FF, status $00, control $0F
    const TDump dump = Parse(WriteVcd({}, 0, FREQUENCY, now));
    EXPECT_TRUE(dump.Changes.empty());
    EXPECT_EQ(WriteVcd({}, 0, FREQUENCY, now).find("$comment time 0"), std::string::npos);
    ASSERT_EQ(dump.Initial.size(), 51u);
    for (int pin = 2; pin <= 9; ++pin)
        EXPECT_EQ(dump.Initial.at("lpt278.pin" + std::to_string(pin)), '1') << pin;
    // Control $0F: every bit set, so the inverted pins are low and pin 16 high.
    EXPECT_EQ(dump.Initial.at("lpt278.pin1"), '0');
    EXPECT_EQ(dump.Initial.at("lpt278.pin14"), '0');
    EXPECT_EQ(dump.Initial.at("lpt278.pin16"), '1');
    EXPECT_EQ(dump.Initial.at("lpt278.pin17"), '0');
    // Status $00: busy (inverted) high, the other inputs low.
    EXPECT_EQ(dump.Initial.at("lpt278.pin11"), '1');
    for (const char* pin : {"pin10", "pin12", "pin13", "pin15"})
        EXPECT_EQ(dump.Initial.at(std::string("lpt278.") + pin), '0') << pin;
}

// Each register bit moves exactly its own pin, at the level the connector
// shows: read into a port whose registers are all $00, one bit at a time.
TEST(Vcd, EveryBitMovesItsOwnPin) {
    struct TCase {
        unsigned char Register;
        unsigned char Mask;
        const char* Pin;
        char Level; // with the bit set
    };
    const TCase cases[] = {
        {DATA, 0x01, "pin2", '1'},     {DATA, 0x02, "pin3", '1'},     {DATA, 0x04, "pin4", '1'},
        {DATA, 0x08, "pin5", '1'},     {DATA, 0x10, "pin6", '1'},     {DATA, 0x20, "pin7", '1'},
        {DATA, 0x40, "pin8", '1'},     {DATA, 0x80, "pin9", '1'},     {CONTROL, 0x01, "pin1", '0'},
        {CONTROL, 0x02, "pin14", '0'}, {CONTROL, 0x04, "pin16", '1'}, {CONTROL, 0x08, "pin17", '0'},
        {STATUS, 0x08, "pin15", '1'},  {STATUS, 0x10, "pin13", '1'},  {STATUS, 0x20, "pin12", '1'},
        {STATUS, 0x40, "pin10", '1'},  {STATUS, 0x80, "pin11", '0'},
    };
    for (const TCase& c : cases) {
        const std::vector<LPTSIM_LOG_ENTRY> log = {
            Read(0, P3BC | c.Register, 0x00),
            Read(MS, P3BC | c.Register, c.Mask),
        };
        const TDump dump = Parse(WriteVcd(log, 0, FREQUENCY, POWER_ON));
        EXPECT_EQ(dump.Changes, std::vector<std::string>{std::string("1000 lpt3bc.") + c.Pin + " " + c.Level})
            << c.Pin;
    }
}

// The twelve output pins are the program's own pin table.
TEST(Vcd, OutputPinsFollowThePinTable) {
    for (const lpt::TPinInfo& pin : lpt::PIN_TABLE) {
        const TVcdPin* vcd = nullptr;
        for (const TVcdPin& v : VCD_PINS)
            if (v.Pin == pin.Pin)
                vcd = &v;
        ASSERT_NE(vcd, nullptr) << pin.Pin;
        EXPECT_EQ(vcd->Register, pin.Register) << pin.Pin;
        EXPECT_EQ(vcd->Mask, pin.Mask) << pin.Pin;
        EXPECT_EQ(vcd->HighWhenSet, pin.HighWhenSet) << pin.Pin;
    }
}

// Where the level before the first dumped entry comes from.
TEST(Vcd, InitialLevelsComeFromWhatTheLogKnew) {
    auto now = POWER_ON;
    now[1].Data = 0x80; // $378 now: pin 9 high
    now[1].Control = 0x0B;
    now[0].Data = 0x02; // $3BC now: pin 3 high

    // The log from entry 2 on; the two before it set the data register of
    // $378 to $04 (pin 4) and read its control register as $00.
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Write(0, P378 | DATA, 0x04),         Read(1, P378 | CONTROL, 0x00),
        Read(MS, P278 | DATA, 0x10),         // $278's first: a read, so pin 6 was high all along
        Write(2 * MS, P278 | CONTROL, 0x04), // $278's control: first a write, unknown before
        Write(3 * MS, P378 | DATA, 0x80),
    };
    const TDump dump = Parse(WriteVcd(log, 2, FREQUENCY, now));
    EXPECT_EQ(dump.Initial.at("lpt378.pin4"), '1'); // from the earlier write, not from now ($80)
    EXPECT_EQ(dump.Initial.at("lpt378.pin9"), '0');
    EXPECT_EQ(dump.Initial.at("lpt378.pin1"), '1'); // control $00 read earlier, not $0B now
    EXPECT_EQ(dump.Initial.at("lpt278.pin6"), '1');
    EXPECT_EQ(dump.Initial.at("lpt278.pin2"), '0');
    EXPECT_EQ(dump.Initial.at("lpt278.pin16"), 'x');
    EXPECT_EQ(dump.Initial.at("lpt278.pin1"), 'x');
    EXPECT_EQ(dump.Initial.at("lpt3bc.pin3"), '1'); // never in the log: as it is now
    EXPECT_EQ(dump.Changes, (std::vector<std::string>{
                                "1000 lpt278.pin1 1",
                                "1000 lpt278.pin14 1",
                                "1000 lpt278.pin16 1",
                                "1000 lpt278.pin17 1",
                                "2000 lpt378.pin4 0",
                                "2000 lpt378.pin9 1",
                            }));
}

// Failed calls, absent ports, refused calls, status writes and registers
// the port lacks change nothing; a read that shows a new value (a poke or
// a status input set from outside) changes the pins at that read.
TEST(Vcd, OnlyTransfersThatReachedThePortChangeIt) {
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Read(0, P378 | DATA, 0x00),
        Read(0, P378 | STATUS, 0x78),
        Write(1 * MS, P378 | DATA, 0xFF, FAILED),
        Read(2 * MS, P378 | DATA, 0x00, FAILED),
        Write(3 * MS, P378 | DATA, 0xFF, 0, LPTSIM_FLAG_ABSENT),
        Read(4 * MS, P378 | DATA, 0xFF, 0, LPTSIM_FLAG_ABSENT),
        Write(5 * MS, 0x00, 0x00, static_cast<int>(0xC000000Du), LPTSIM_FLAG_NO_RECORD),
        Write(6 * MS, P378 | STATUS, 0x00),
        Read(7 * MS, P378 | 5, 0xFF),
        {8 * MS, 0, 0, 1, P378 | DATA, 0xFF, LPTSIM_KIND_OTHER, 0},
        Read(9 * MS, P378 | STATUS, 0xF8), // busy bit set from outside: pin 11 low
        Read(10 * MS, P378 | DATA, 0x20),  // poked: pin 7 high
        Write(11 * MS, P378 | DATA, 0x20), // no change, no line
    };
    const TDump dump = Parse(WriteVcd(log, 0, FREQUENCY, POWER_ON));
    EXPECT_EQ(dump.Changes, (std::vector<std::string>{"9000 lpt378.pin11 0", "10000 lpt378.pin7 1"}));
}

// Entries are logged in the order the calls took the simulator's lock, with
// the counter each read as it began: a later call's entry may carry an
// earlier time. The dump's time stands still rather than running backwards.
TEST(Vcd, TimeNeverRunsBackwards) {
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Read(0, P378 | DATA, 0x00),
        Write(2 * MS, P378 | DATA, 0x01),
        Write(2 * MS - 5, P378 | DATA, 0x03),
        Write(3 * MS, P378 | DATA, 0x07),
    };
    const std::string text = WriteVcd(log, 0, FREQUENCY, POWER_ON);
    EXPECT_NE(text.find("#2000\n13\n14\n#3000\n15\n#3001\n"), std::string::npos) << text;
}

TEST(Vcd, TicksBecomeWholeMicrosecondsWithoutOverflow) {
    // 30 days at 10 MHz: ticks * 1e6 would not fit in 64 bits.
    const long long month = 30LL * 24 * 3600 * FREQUENCY;
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Read(month, P378 | DATA, 0x00),
        Write(2 * month + 19, P378 | DATA, 0x01),
    };
    const TDump dump = Parse(WriteVcd(log, 0, FREQUENCY, POWER_ON));
    EXPECT_EQ(dump.Changes, std::vector<std::string>{"2592000000001 lpt378.pin2 1"});
}

// The counter comes over the control channel as it is. Two entries whose
// counts lie further apart than a signed 64-bit difference holds still get
// the time between them, not a wrapped one.
TEST(Vcd, TickDifferenceBeyondSignedRangeKeepsItsTime) {
    struct TCase {
        long long Start;
        long long Later;
        const char* Change;
    };
    const TCase cases[] = {
        // 2^64 - 8 ticks at 10 MHz.
        {LLONG_MIN + 5, LLONG_MAX - 2, "1844674407370955160 lpt378.pin2 1"},
        // 2^63 + 9 ticks.
        {-10, LLONG_MAX, "922337203685477581 lpt378.pin2 1"},
        // An entry older than time 0 does not move time back.
        {LLONG_MAX, LLONG_MIN, "0 lpt378.pin2 1"},
    };
    for (const TCase& c : cases) {
        const std::vector<LPTSIM_LOG_ENTRY> log = {Read(c.Start, P378 | DATA, 0x00),
                                                   Write(c.Later, P378 | DATA, 0x01)};
        const TDump dump = Parse(WriteVcd(log, 0, FREQUENCY, POWER_ON));
        EXPECT_EQ(dump.Changes, std::vector<std::string>{c.Change}) << c.Start << " " << c.Later;
    }
}

// A start at or past the newest entry dumps the levels at the end of the
// log and no change, and says why the dump is empty.
TEST(Vcd, StartPastTheNewestEntryIsAnEmptyDumpWithANote) {
    const std::vector<LPTSIM_LOG_ENTRY> log = {
        Read(0, P378 | DATA, 0x00),
        Write(MS, P378 | DATA, 0x01),
        Write(2 * MS, P378 | CONTROL, 0x04),
    };
    for (const std::size_t first : {std::size_t{3}, std::size_t{4}, std::size_t{1000}}) {
        const std::string text = WriteVcd(log, first, FREQUENCY, POWER_ON);
        EXPECT_NE(text.find("$comment no entry from " + std::to_string(first) +
                            " on: 3 logged since the last clear"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("$comment time 0"), std::string::npos);
        const TDump dump = Parse(text);
        EXPECT_TRUE(dump.Changes.empty()) << first;
        EXPECT_EQ(dump.Initial.at("lpt378.pin2"), '1') << first;  // the write of $01
        EXPECT_EQ(dump.Initial.at("lpt378.pin16"), '1') << first; // the write of $04
    }
}

// Entry numbers count every transfer since the last clear and pass 2^32 in
// a long run: a start is found among them in 64 bits, never wrapped into a
// position of the kept log.
TEST(Vcd, StartCountsEntriesInSixtyFourBits) {
    // Entry k, at k ms, writes bit k of the data register.
    auto page = [](unsigned long long number, unsigned count, unsigned long long total) {
        std::vector<LPTSIM_LOG_ENTRY> entries;
        for (unsigned k = 0; k < count; ++k)
            entries.push_back(
                Write(static_cast<long long>(k) * MS, P378 | DATA, static_cast<unsigned char>(1u << k)));
        return std::make_pair(LPTSIM_LOG_HEADER{number, total, FREQUENCY, count, LPTSIM_LOG_CAPACITY},
                              entries);
    };
    constexpr unsigned long long HIGH = 0xFFFFFFFEull; // the oldest kept entry of a long run
    struct TCase {
        unsigned long long Oldest;
        unsigned long long From;
        std::string Expected;
    };
    const TCase cases[] = {
        {0, 2, "$comment time 0 is the performance counter at 2000.0 us $end"},
        {0, 0x100000001ull, "$comment no entry from 4294967297 on: 4 logged since the last clear"},
        {0, ~0ull, "$comment no entry from 18446744073709551615 on: 4 logged since the last clear"},
        {HIGH, 0, "$comment time 0 is the performance counter at 0.0 us $end"},
        {HIGH, HIGH + 1, "$comment time 0 is the performance counter at 1000.0 us $end"},
        {HIGH, 0x100000001ull, "$comment time 0 is the performance counter at 3000.0 us $end"},
        {HIGH, 0x100000002ull,
         "$comment no entry from 4294967298 on: 4294967298 logged since the last clear"},
        {HIGH, 0x200000001ull,
         "$comment no entry from 8589934593 on: 4294967298 logged since the last clear"},
    };
    for (const TCase& c : cases) {
        // Read in two pages, as the channel hands out a long log.
        const auto [header, entries] = page(c.Oldest, 4, c.Oldest + 4);
        LPTSIM_LOG_HEADER second = header;
        second.First += 2;
        second.Count = 2;
        TVcdLog log;
        log.Add(header, entries.data(), 2);
        log.Add(second, entries.data() + 2, 2);
        const std::string text = WriteVcd(log, c.From, POWER_ON);
        EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Oldest << " from " << c.From << "\n" << text;
    }
}

// The ring overwrote entries between two pages read: what they did is not
// known, so from the gap on every pin is unknown until the log shows its
// register again, or, after the last gap, for a register no later entry
// touches, until the level it has now.
TEST(Vcd, EntriesLostBetweenPagesMakeThePinsUnknown) {
    const LPTSIM_LOG_ENTRY before[] = {
        Read(0, P378 | DATA, 0x00),
        Read(0, P378 | STATUS, 0x78),
        Read(0, P378 | CONTROL, 0x00),
        Write(1 * MS, P378 | DATA, 0x01),
    };
    const LPTSIM_LOG_ENTRY after[] = {
        Read(4 * MS, P378 | STATUS, 0x70),   // busy (inverted) high, error low
        Read(5 * MS, P378 | CONTROL, 0x04),  // as it was since the gap
        Write(6 * MS, P378 | DATA, 0x03),    // unknown until this write
        Write(7 * MS, P278 | CONTROL, 0x01), // $278 only now
    };
    auto now = POWER_ON;
    now[0].Data = 0x80; // $3BC: never in the log
    now[2].Control = 0x01;
    TVcdLog log;
    // The second page was asked from entry 4 on; the ring had moved on to 70004.
    log.Add({0, 4, FREQUENCY, 4, LPTSIM_LOG_CAPACITY}, before, 4);
    log.Add({70004, 70008, FREQUENCY, 4, LPTSIM_LOG_CAPACITY}, after, 4);
    const std::string text = WriteVcd(log, 0, now);
    // The count and the place go into the header: a comment among the
    // changes would end sigrok's read there.
    const std::size_t body = text.find("$enddefinitions");
    EXPECT_LT(
        text.find("$comment entries lost to the ring inside the dump, how many and where: 70000 at #1001;"),
        body)
        << text;
    EXPECT_EQ(text.find("$comment", body), std::string::npos) << text;
    const TDump dump = Parse(text);

    struct TCase {
        const char* Wire;
        unsigned long long Time;
        char Level;
    };
    const TCase cases[] = {
        // Known before the gap, unknown just after its last entry.
        {"lpt378.pin2", 1000, '1'},
        {"lpt378.pin2", 1001, 'x'},
        {"lpt378.pin2", 5999, 'x'},
        {"lpt378.pin2", 6000, '1'},
        {"lpt378.pin3", 1000, '0'},
        {"lpt378.pin3", 1001, 'x'},
        {"lpt378.pin3", 6000, '1'},
        // Read first after the gap: known from the first entry after it.
        {"lpt378.pin11", 0, '1'},
        {"lpt378.pin11", 1001, 'x'},
        {"lpt378.pin11", 4000, '1'},
        {"lpt378.pin15", 0, '1'},
        {"lpt378.pin15", 3999, 'x'},
        {"lpt378.pin15", 4000, '0'},
        {"lpt378.pin16", 0, '0'},
        {"lpt378.pin16", 1001, 'x'},
        {"lpt378.pin16", 4000, '1'},
        {"lpt378.pin1", 3999, 'x'},
        {"lpt378.pin1", 4000, '1'},
        // Touched by no entry: the lost ones may have changed it before the
        // gap, none after it.
        {"lpt3bc.pin9", 0, 'x'},
        {"lpt3bc.pin9", 3999, 'x'},
        {"lpt3bc.pin9", 4000, '1'},
        {"lpt3bc.pin2", 4000, '0'},
        {"lpt278.pin12", 0, 'x'},
        {"lpt278.pin12", 4000, '1'},
        // Written first after the gap: unknown until the write.
        {"lpt278.pin1", 0, 'x'},
        {"lpt278.pin1", 6999, 'x'},
        {"lpt278.pin1", 7000, '0'},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LevelAt(dump, c.Wire, c.Time), c.Level) << c.Wire << " at " << c.Time;
    EXPECT_EQ(text.substr(text.size() - 6), "#7001\n");
}

// A gap with a microsecond of unknowns even where the entry after it has the
// time of the one before, and a reader we did not write, sigrok, reads the
// whole dump past it: the level before, the unknown (sigrok shows 0), the
// level after, and the end.
TEST(Vcd, SigrokReadsPastAGap) {
    if (!lpttest::SigrokAvailable())
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps.sh installs it)";
    const LPTSIM_LOG_ENTRY before[] = {Read(0, P378 | DATA, 0x01), Read(1 * MS, P378 | DATA, 0x01)};
    const LPTSIM_LOG_ENTRY after[] = {Read(1 * MS, P378 | DATA, 0x01), Write(3 * MS, P378 | DATA, 0x00)};
    TVcdLog log;
    log.Add({0, 2, FREQUENCY, 2, LPTSIM_LOG_CAPACITY}, before, 2);
    log.Add({50, 52, FREQUENCY, 2, LPTSIM_LOG_CAPACITY}, after, 2);
    const std::string text = WriteVcd(log, 0, POWER_ON);
    SCOPED_TRACE(text);
    const TDump dump = Parse(text);
    EXPECT_EQ(LevelAt(dump, "lpt378.pin2", 1000), '1');
    EXPECT_EQ(LevelAt(dump, "lpt378.pin2", 1001), 'x');
    EXPECT_EQ(LevelAt(dump, "lpt378.pin2", 1002), '1');
    const lpttest::TSigrokRead read = lpttest::SigrokRead(text);
    ASSERT_TRUE(read.Ran) << read.Warnings;
    // Three scopes of pin1 to pin17: sigrok names the channels without them.
    ASSERT_EQ(read.Channels.size(), 51u);
    ASSERT_EQ(read.Rows.size(), 3001u) << read.Warnings;
    // The 18th channel is lpt378.pin2.
    EXPECT_EQ(read.Rows[1000][2 * 18], '1');
    EXPECT_EQ(read.Rows[1001][2 * 18], '0');
    EXPECT_EQ(read.Rows[1002][2 * 18], '1');
    EXPECT_EQ(read.Rows[3000][2 * 18], '0');
}

// A start the ring no longer holds, or whose entries were lost between two
// pages, begins at the next entry kept, with a comment of what is missing;
// nothing lost lies inside such a dump.
TEST(Vcd, StartAmongLostEntriesIsSaid) {
    const LPTSIM_LOG_ENTRY before[] = {Write(0, P378 | DATA, 0x01)};
    const LPTSIM_LOG_ENTRY after[] = {Read(4 * MS, P378 | DATA, 0x02), Write(5 * MS, P378 | DATA, 0x04)};
    struct TCase {
        unsigned long long Oldest;
        unsigned long long From;
        const char* Comment;
    };
    const TCase cases[] = {
        {0, 1, "$comment entries 1 to 69999 were lost to the ring; the dump starts at entry 70000 $end"},
        {0, 500, "$comment entries 500 to 69999 were lost to the ring; the dump starts at entry 70000 $end"},
        {3, 0, "$comment entries 0 to 2 were lost to the ring; the dump starts at entry 3 $end"},
    };
    for (const TCase& c : cases) {
        TVcdLog log;
        log.Add({c.Oldest, c.Oldest + 1, FREQUENCY, 1, LPTSIM_LOG_CAPACITY}, before, 1);
        log.Add({70000, 70002, FREQUENCY, 2, LPTSIM_LOG_CAPACITY}, after, 2);
        const std::string text = WriteVcd(log, c.From, POWER_ON);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(c.Comment), std::string::npos);
        const TDump dump = Parse(text);
        if (c.From > c.Oldest) {
            // The write before the gap tells nothing of the levels after it.
            EXPECT_EQ(text.find("inside the dump"), std::string::npos);
            EXPECT_EQ(dump.Initial.at("lpt378.pin3"), '1');
            EXPECT_EQ(dump.Changes, (std::vector<std::string>{"1000 lpt378.pin3 0", "1000 lpt378.pin4 1"}));
        } else {
            EXPECT_EQ(dump.Initial.at("lpt378.pin2"), 'x');
            EXPECT_NE(text.find("how many and where: 69996 at #1;"), std::string::npos);
        }
    }
}

} // namespace
} // namespace lptsim
