// The pin map on the registers of the fake port at $378: which port the
// selector names, the level of every pin, and toggles that change exactly one
// bit, also when several threads toggle one register at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Pins.h"
#include "TFakeOs.h"

namespace lpt {
namespace {

struct TPortCase {
    const char* Text;
    std::uint8_t Port;
};

TEST(CurrentPort, FollowsTheSelectorTextExactly) {
    // Just two texts select a port other than LPT3. Anything else falls to LPT3, including the
    // empty text, lower-case hex digits and a stray space on either side, so the text is neither
    // trimmed nor case-folded.
    const TPortCase cases[] = {
        {"$3BC", LPT1},  {"$378", LPT2}, {"$278", LPT3},  {"", LPT3},
        {"<...>", LPT3}, {"$3bc", LPT3}, {"$378 ", LPT3}, {" $3BC", LPT3},
    };
    TPinControl pins;
    EXPECT_EQ(pins.CurrentPort(), LPT3) << "before the selector says anything";
    for (const auto& c : cases) {
        pins.SetSelectorText(c.Text);
        EXPECT_EQ(pins.CurrentPort(), c.Port) << '"' << c.Text << '"';
    }
}

class PinMap : public testing::Test {
protected:
    PinMap() {
        Pins.SetConnection(Lpt.Connection.get());
        Pins.SetSelectorText("$378");
    }

    // Asks for each pin separately, so one call costs one register read per pin. The test of
    // failed reads depends on that number.
    std::set<int> HighPins() {
        std::set<int> high;
        for (const TPinInfo& info : PIN_TABLE) {
            if (Pins.IsPinHigh(info.Pin)) {
                high.insert(info.Pin);
            }
        }
        return high;
    }

    // Declared before Pins because Pins is given a raw pointer to this object's connection.
    // Members are destroyed in reverse order, so Pins goes first and the connection outlives it.
    TFakeLpt Lpt;
    TPinControl Pins;
};

struct TLevelCase {
    std::uint8_t Data;
    std::uint8_t Control;
    std::set<int> High;
};

TEST_F(PinMap, LevelsFollowRegisterAndPolarity) {
    // Pins 1, 14 and 17 are inverted and read high while their control bit is 0; pin 16 is not. So
    // control 0x0B, with bits 0, 1 and 3 set and bit 2 clear, leaves all four low. Data 0xA5 has
    // bits 0, 2, 5 and 7 set, which are pins 2, 4, 7 and 9.
    const TLevelCase cases[] = {
        {0x00, 0x00, {1, 14, 17}},
        {0xFF, 0x00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 17}},
        {0x00, 0x0F, {16}},
        {0x00, 0x04, {1, 14, 16, 17}},
        {0x00, 0x0B, {}},
        {0xA5, 0xF0, {1, 2, 4, 7, 9, 14, 17}}, // bits 4 to 7 of control carry no pin
    };
    for (const auto& c : cases) {
        Lpt.Os.Poke(LPT2, LPT_DATA, c.Data);
        Lpt.Os.Poke(LPT2, LPT_CONTROL, c.Control);
        EXPECT_EQ(HighPins(), c.High) << "data " << int(c.Data) << ", control " << int(c.Control);
    }
}

TEST_F(PinMap, EachLevelIsOneReadOfThePinsRegisterOnTheSelectedPort) {
    const std::size_t before = Lpt.Os.Transfers().size();
    Pins.SetSelectorText("$3BC");
    Pins.IsPinHigh(16);
    Pins.SetSelectorText("$278");
    Pins.IsPinHigh(5);
    const auto transfers = Lpt.Os.Transfers();
    // Two level queries may add just two transfers. This is an ASSERT because the lines below
    // index into the list.
    ASSERT_EQ(transfers.size(), before + 2);
    // The control register lies at the port's base address plus 2 and the data register at the
    // base itself.
    EXPECT_EQ(transfers[before].IoAddress, 0x3BC + 2);
    EXPECT_EQ(transfers[before + 1].IoAddress, 0x278 + 0);
    EXPECT_FALSE(transfers[before].Write || transfers[before + 1].Write);
}

TEST_F(PinMap, WithoutConnectionOrWithAFailedReadPins1And14And17ReadHigh) {
    // With this value a read that worked would show pin 16 alone as high. The expected set is
    // instead what a register of 0 gives, so a failed read counts as 0 before polarity is applied.
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0x0F);
    // One failure for each pin that HighPins asks about, so no read in that round succeeds.
    Lpt.Os.FailNextDeviceCalls(PIN_COUNT, WIN_ERROR_GEN_FAILURE);
    EXPECT_EQ(HighPins(), (std::set<int>{1, 14, 17}));
    TPinControl unconnected;
    std::set<int> high;
    for (const TPinInfo& info : PIN_TABLE) {
        if (unconnected.IsPinHigh(info.Pin)) {
            high.insert(info.Pin);
        }
    }
    EXPECT_EQ(high, (std::set<int>{1, 14, 17}));
}

struct TToggleCase {
    int Pin;
    std::uint8_t Register;
    std::uint8_t Before;
    std::uint8_t After;
};

TEST_F(PinMap, ToggleInvertsOnlyThePinsBitAndTwiceRestores) {
    // Pin 14 flips bit 1 of control, 0xE4 to 0xE6, and pin 5 flips bit 3 of data, 0x5A to 0x52.
    // The other bits start out mixed, so a write that cleared or set them would show.
    const TToggleCase cases[] = {
        {16, LPT_CONTROL, 0x00, 0x04}, {1, LPT_CONTROL, 0x00, 0x01}, {14, LPT_CONTROL, 0xE4, 0xE6},
        {17, LPT_CONTROL, 0xF7, 0xFF}, {5, LPT_DATA, 0x5A, 0x52},    {9, LPT_DATA, 0x00, 0x80},
    };
    for (const auto& c : cases) {
        const std::uint8_t other = c.Register == LPT_DATA ? LPT_CONTROL : LPT_DATA;
        Lpt.Os.Poke(LPT2, c.Register, c.Before);
        // A known pattern in the register the pin does not belong to, checked after both toggles.
        Lpt.Os.Poke(LPT2, other, 0x3C);
        Pins.TogglePin(c.Pin);
        EXPECT_EQ(Lpt.Os.Peek(LPT2, c.Register), c.After) << "pin " << c.Pin;
        Pins.TogglePin(c.Pin);
        EXPECT_EQ(Lpt.Os.Peek(LPT2, c.Register), c.Before) << "pin " << c.Pin << " toggled twice";
        EXPECT_EQ(Lpt.Os.Peek(LPT2, other), 0x3C) << "pin " << c.Pin << " touched the other register";
    }
}

TEST_F(PinMap, ToggleWithAFailedReadWritesNothing) {
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0xE4);
    const std::uint64_t before = Lpt.Os.DeviceCallCount();
    Lpt.Os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
    Pins.TogglePin(14);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), 0xE4);
    // Without a byte from the read there is nothing to base a write on; writing a guess would
    // change the register's other pins as well.
    EXPECT_EQ(Lpt.Os.DeviceCallCount(), before + 1) << "only the failed read reached the driver";
    Pins.TogglePin(14);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), 0xE6) << "the next toggle works again";
}

// A level set the same way as a toggle: only the pin's bit changes, to the
// value its polarity asks for, and the byte goes back even when it already
// gave that level.
TEST_F(PinMap, SetGivesThePinTheLevelThroughItsPolarity) {
    // For an inverted pin, high means a cleared bit: pin 1 high turns 0xE1 into 0xE0, and pin 17
    // low turns 0x00 into 0x08. Pin 9 at 0x80 already is high, yet the transfer count below still
    // expects its write.
    const struct {
        int Pin;
        bool High;
        std::uint8_t Register, Before, After;
    } cases[] = {
        {2, true, LPT_DATA, 0x00, 0x01},      {2, false, LPT_DATA, 0xFF, 0xFE},
        {9, true, LPT_DATA, 0x80, 0x80},      {1, true, LPT_CONTROL, 0xE1, 0xE0},
        {1, false, LPT_CONTROL, 0xE0, 0xE1},  {14, true, LPT_CONTROL, 0x0F, 0x0D},
        {16, true, LPT_CONTROL, 0xF0, 0xF4},  {16, false, LPT_CONTROL, 0x0F, 0x0B},
        {17, false, LPT_CONTROL, 0x00, 0x08},
    };
    for (const auto& c : cases) {
        Lpt.Os.Poke(LPT2, c.Register, c.Before);
        const std::size_t before = Lpt.Os.Transfers().size();
        EXPECT_TRUE(Pins.SetPin(c.Pin, c.High));
        EXPECT_EQ(Lpt.Os.Peek(LPT2, c.Register), c.After) << "pin " << c.Pin;
        EXPECT_EQ(Pins.IsPinHigh(c.Pin), c.High) << "pin " << c.Pin;
        const auto transfers = Lpt.Os.Transfers();
        ASSERT_EQ(transfers.size(), before + 3) << "a read and a write, then IsPinHigh's read";
        EXPECT_TRUE(!transfers[before].Write && transfers[before + 1].Write);
    }
}

TEST_F(PinMap, AChangeThatFailsTellsTheErrorOfTheTransferThatFailed) {
    // Starts at a value none of the calls report, so the first check proves that the error was
    // really stored.
    std::uint32_t error = 99;
    Lpt.Os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
    EXPECT_FALSE(Pins.SetPin(2, true, &error));
    EXPECT_EQ(error, WIN_ERROR_GEN_FAILURE) << "the read's";
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA), 0x00);

    // The first scripted call, the read, goes through and the second, the write, is refused. The
    // error must therefore come from the second transfer.
    Lpt.Os.ScriptDeviceCalls({{}, {false, WIN_ERROR_ACCESS_DENIED, false}});
    EXPECT_FALSE(Pins.TogglePin(2, &error));
    EXPECT_EQ(error, WIN_ERROR_ACCESS_DENIED) << "the write's";

    EXPECT_TRUE(Pins.TogglePin(2, &error));
    EXPECT_EQ(error, 0u);
    // A false result does not imply a transfer error: for a pin that cannot be driven the error is
    // 0, so callers have to look at the result and not at the error alone.
    EXPECT_FALSE(Pins.TogglePin(10, &error)) << "no output pin";
    EXPECT_EQ(error, 0u);
}

TEST(StatusPins, LevelsOfTheInputsWithBusyInverted) {
    // Pin 11 is the inverted one, on bit 7, so it is high in each row whose status is below 0x80.
    // Status 0x48 has bits 3 and 6 set, which gives pins 15 and 10, with 11 added by the clear bit
    // 7.
    const struct {
        std::uint8_t Status;
        std::set<int> High;
    } cases[] = {
        {0x00, {11}},         {0x78, {10, 11, 12, 13, 15}}, {0x80, {}}, {0xFF, {10, 12, 13, 15}},
        {0x07, {11}}, // bits 0 to 2 carry no pin
        {0x48, {10, 11, 15}},
    };
    for (const auto& c : cases) {
        std::set<int> high;
        for (const TPinInfo& info : STATUS_PIN_TABLE) {
            EXPECT_EQ(info.Register, LPT_STATE);
            if (PinHighIn(info, c.Status))
                high.insert(info.Pin);
        }
        EXPECT_EQ(high, c.High) << "status " << int(c.Status);
    }
}

// The end-to-end scripts read the simulator's log with awk, which has the
// pins of the data and the control register's bits in two lists of its own:
// they must be the pin table's.
TEST(PinTable, TheLogReaderOfTheScriptsNamesEachBitAsTheTableDoes) {
    std::ifstream file(LPT_SOURCE_DIR "/tests/e2e/workers/pinwrites.awk");
    ASSERT_TRUE(file) << "pinwrites.awk not found";
    std::map<std::string, std::vector<int>> lists; // its array's name, its pins bit 0 first
    std::string line;
    const std::regex split(R"re(split\("([0-9 ]+)", *([A-Z]+), *" "\))re");
    while (std::getline(file, line)) {
        std::smatch m;
        if (std::regex_search(line, m, split)) {
            std::istringstream pins(m[1].str());
            for (int pin; pins >> pin;)
                lists[m[2].str()].push_back(pin);
        }
    }
    const std::pair<const char*, std::uint8_t> registers[] = {{"DATA", LPT_DATA}, {"CONTROL", LPT_CONTROL}};
    for (const auto& [name, reg] : registers) {
        std::vector<int> fromTable(8, 0);
        std::size_t bits = 0;
        for (const TPinInfo& info : PIN_TABLE)
            if (info.Register == reg) {
                const int bit = __builtin_ctz(info.Mask);
                fromTable[bit] = info.Pin;
                bits = std::max<std::size_t>(bits, bit + 1);
            }
        fromTable.resize(bits);
        EXPECT_EQ(lists[name], fromTable) << name;
    }
}

// Each wire of a plug brings an output back to an input, and no input has
// two wires.
TEST(PinTable, EveryPlugWiresOutputsToInputsOnce) {
    for (const TLptPlug& plug : LPT_PLUGS) {
        std::set<int> inputs;
        for (const TLptWire& wire : plug.Wires) {
            ASSERT_NE(LptPinOf(wire.Output), nullptr) << plug.Name;
            ASSERT_NE(LptPinOf(wire.Input), nullptr) << plug.Name;
            EXPECT_EQ(LptPinOf(wire.Output)->Direction, LPT_PIN_OUT)
                << plug.Name << " pin " << int(wire.Output);
            EXPECT_EQ(LptPinOf(wire.Input)->Direction, LPT_PIN_IN) << plug.Name << " pin " << int(wire.Input);
            EXPECT_TRUE(inputs.insert(wire.Input).second) << plug.Name << " pin " << int(wire.Input);
        }
    }
}

TEST(PresentPorts, AreTheProbedPortsInTheSelectorsOrder) {
    TFakeLpt lpt;
    // The fake starts out with a single port present; the calls below swap it for the two others.
    EXPECT_EQ(PresentPorts(*lpt.Connection).size(), 1u);
    lpt.Os.SetPortPresent(LPT1, true);
    lpt.Os.SetPortPresent(LPT3, true);
    lpt.Os.SetPortPresent(LPT2, false);
    const auto present = PresentPorts(*lpt.Connection);
    ASSERT_EQ(present.size(), 2u);
    // LPT1 comes before LPT3 whatever the order in which they were made present.
    EXPECT_EQ(present[0].Text, "$3BC");
    EXPECT_EQ(present[1].Text, "$278");
}

// The selector changes between a toggle's read and its write, as it can
// while a cycle runs at delay 0: the byte read from one port, with its seven
// other bits, must never land in the other port. The next toggle follows the
// new selection.
TEST_F(PinMap, AToggleReadsAndWritesOnePortWhateverTheSelectorDoesMeanwhile) {
    struct TCase {
        const char* From;
        std::uint8_t FromPort;
        const char* To;
        std::uint8_t ToPort;
        int Pin;
        std::uint8_t Register;
        std::uint8_t Mask;
    };
    const TCase cases[] = {
        {"$3BC", LPT1, "$378", LPT2, 2, LPT_DATA, 0x01},
        {"$378", LPT2, "$3BC", LPT1, 16, LPT_CONTROL, CTRL_INIT},
    };
    Lpt.Os.SetPortPresent(LPT1, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        Lpt.Os.Poke(c.FromPort, c.Register, 0x00);
        // Each bit but the pin's own is set here, the opposite of the source port. If the write
        // went to this port, 0xFE would become 0x01 in the first case, which cannot be missed.
        Lpt.Os.Poke(c.ToPort, c.Register, static_cast<std::uint8_t>(~c.Mask));
        Pins.SetSelectorText(c.From);
        // Runs after a device call, so the selector has already moved when the toggle comes to its
        // write. The hook captures locals by reference and is cleared right after the toggle.
        Lpt.Os.AfterDeviceCall = [&] { Pins.SetSelectorText(c.To); };
        Pins.TogglePin(c.Pin);
        Lpt.Os.AfterDeviceCall = nullptr;
        EXPECT_EQ(Lpt.Os.Peek(c.FromPort, c.Register), c.Mask);
        EXPECT_EQ(Lpt.Os.Peek(c.ToPort, c.Register), static_cast<std::uint8_t>(~c.Mask));
        Pins.TogglePin(c.Pin);
        // The second toggle reads and writes the newly selected port, so 0xFE becomes 0xFF there,
        // while the first port keeps the bit it got.
        EXPECT_EQ(Lpt.Os.Peek(c.ToPort, c.Register), 0xFF);
        EXPECT_EQ(Lpt.Os.Peek(c.FromPort, c.Register), c.Mask);
    }
}

// Every pin of a register toggled an odd number of times by a thread of its
// own: each lost read-modify-write leaves its bit wrong at the end.
TEST_F(PinMap, ConcurrentTogglesOfOneRegisterLoseNothing) {
    // Must be odd. After an even number of toggles each bit would be back at its start, and the
    // test could not tell that from no toggles at all.
    constexpr int TOGGLES = 2001;
    // Twelve threads with 2001 toggles of two transfers each would otherwise add 48024 entries to
    // the recorded list.
    Lpt.Os.SetRecording(false);
    Lpt.Os.Poke(LPT2, LPT_DATA, 0x00);
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0xE0);
    std::vector<std::thread> threads;
    for (const TPinInfo& info : PIN_TABLE) {
        // The pin number is copied into the closure, so each thread keeps its own once the loop
        // has moved on.
        threads.emplace_back([this, pin = info.Pin] {
            for (int i = 0; i < TOGGLES; ++i) {
                Pins.TogglePin(pin);
            }
        });
    }
    for (auto& thread : threads) {
        // The registers are read after all threads have finished; before that a bit could be in
        // either state.
        thread.join();
    }
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA), 0xFF);
    // The four control pins have flipped bits 0 to 3, and the upper bits, which carry no pin, are
    // still 0xE0. If two threads read the same byte before either wrote, the later write would
    // undo the other's bit.
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), 0xEF);
}

} // namespace
} // namespace lpt
