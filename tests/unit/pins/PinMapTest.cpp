// The pin map on the registers of the fake port at $378: which port the
// selector names, the level of every pin, and toggles that change exactly one
// bit, also when several threads toggle one register at once.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "TFakeOs.h"
#include "pins/Pins.h"

namespace lpt {
namespace {

struct TPortCase {
    const char* Text;
    std::uint8_t Port;
};

TEST(CurrentPort, FollowsTheSelectorTextExactly) {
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

    std::set<int> HighPins() {
        std::set<int> high;
        for (const TPinInfo& info : PIN_TABLE) {
            if (Pins.IsPinHigh(info.Pin)) {
                high.insert(info.Pin);
            }
        }
        return high;
    }

    TFakeLpt Lpt;
    TPinControl Pins;
};

struct TLevelCase {
    std::uint8_t Data;
    std::uint8_t Control;
    std::set<int> High;
};

TEST_F(PinMap, LevelsFollowRegisterAndPolarity) {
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
    ASSERT_EQ(transfers.size(), before + 2);
    EXPECT_EQ(transfers[before].IoAddress, 0x3BC + 2);
    EXPECT_EQ(transfers[before + 1].IoAddress, 0x278 + 0);
    EXPECT_FALSE(transfers[before].Write || transfers[before + 1].Write);
}

TEST_F(PinMap, WithoutConnectionOrWithAFailedReadPins1And14And17ReadHigh) {
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0x0F);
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
    const TToggleCase cases[] = {
        {16, LPT_CONTROL, 0x00, 0x04}, {1, LPT_CONTROL, 0x00, 0x01}, {14, LPT_CONTROL, 0xE4, 0xE6},
        {17, LPT_CONTROL, 0xF7, 0xFF}, {5, LPT_DATA, 0x5A, 0x52},    {9, LPT_DATA, 0x00, 0x80},
    };
    for (const auto& c : cases) {
        const std::uint8_t other = c.Register == LPT_DATA ? LPT_CONTROL : LPT_DATA;
        Lpt.Os.Poke(LPT2, c.Register, c.Before);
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
    EXPECT_EQ(Lpt.Os.DeviceCallCount(), before + 1) << "only the failed read reached the driver";
    Pins.TogglePin(14);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), 0xE6) << "the next toggle works again";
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
        Lpt.Os.Poke(c.ToPort, c.Register, static_cast<std::uint8_t>(~c.Mask));
        Pins.SetSelectorText(c.From);
        Lpt.Os.AfterDeviceCall = [&] { Pins.SetSelectorText(c.To); };
        Pins.TogglePin(c.Pin);
        Lpt.Os.AfterDeviceCall = nullptr;
        EXPECT_EQ(Lpt.Os.Peek(c.FromPort, c.Register), c.Mask);
        EXPECT_EQ(Lpt.Os.Peek(c.ToPort, c.Register), static_cast<std::uint8_t>(~c.Mask));
        Pins.TogglePin(c.Pin);
        EXPECT_EQ(Lpt.Os.Peek(c.ToPort, c.Register), 0xFF);
        EXPECT_EQ(Lpt.Os.Peek(c.FromPort, c.Register), c.Mask);
    }
}

// Every pin of a register toggled an odd number of times by a thread of its
// own: each lost read-modify-write leaves its bit wrong at the end.
TEST_F(PinMap, ConcurrentTogglesOfOneRegisterLoseNothing) {
    constexpr int TOGGLES = 2001;
    Lpt.Os.SetRecording(false);
    Lpt.Os.Poke(LPT2, LPT_DATA, 0x00);
    Lpt.Os.Poke(LPT2, LPT_CONTROL, 0xE0);
    std::vector<std::thread> threads;
    for (const TPinInfo& info : PIN_TABLE) {
        threads.emplace_back([this, pin = info.Pin] {
            for (int i = 0; i < TOGGLES; ++i) {
                Pins.TogglePin(pin);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_DATA), 0xFF);
    EXPECT_EQ(Lpt.Os.Peek(LPT2, LPT_CONTROL), 0xEF);
}

} // namespace
} // namespace lpt
