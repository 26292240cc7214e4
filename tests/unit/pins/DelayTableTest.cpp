// The delay table as the operator's clicks change it, from program start on.
#include <gtest/gtest.h>

#include <vector>

#include "Pins.h"

namespace lpt {
namespace {

enum class TOp { Tick, Preset, Inc, Dec };

struct TStep {
    TOp Op;
    // Tick carries no argument and leaves this at 0, which the test loop never reads for that
    // operation.
    int Arg = 0; // the pin, or the preset's value
};

TStep Tick() {
    return {TOp::Tick};
}
TStep Preset(int value) {
    return {TOp::Preset, value};
}
TStep Inc(int pin) {
    return {TOp::Inc, pin};
}
TStep Dec(int pin) {
    return {TOp::Dec, pin};
}
// Repeats one click, so that a row can say "ten decrements" without listing them.
std::vector<TStep> Times(int count, TStep step) {
    return std::vector<TStep>(count, step);
}

struct TDelayCase {
    const char* Name;
    std::vector<TStep> Steps;
    int Pin;
    std::uint16_t Delay;
    std::uint16_t Step;
};

// Puts the parts one after another in the order given, which is the order the clicks are replayed
// in.
std::vector<TStep> Join(std::initializer_list<std::vector<TStep>> parts) {
    std::vector<TStep> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Delays are 16-bit and wrap in both directions. From 1000, ten decrements of 100 give 0 and the
// eleventh gives 65536 - 100 = 65436. From 65500, one increment gives 65600 - 65536 = 64. Before
// the first tick the step is 0, so a click adds or subtracts nothing and the delay stays 0.
const TDelayCase DELAY_CASES[] = {
    {"TenDecrementsReachZero", Join({{Tick()}, Times(10, Dec(2))}), 2, 0, 100},
    {"EleventhDecrementWrapsToTheTop", Join({{Tick()}, Times(11, Dec(2))}), 2, 65436, 100},
    {"IncrementWrapsToTheBottom", {Tick(), Preset(65500), Inc(5)}, 5, 64, 100},
    {"IncrementBeforeFirstTickLeavesZero", {Inc(3)}, 3, 0, 0},
    {"Pin1DecrementBeforeFirstTickLeavesZero", {Dec(1)}, 1, 0, 0},
    {"Pin1DecrementKeepsTheStep", {Tick(), Dec(1)}, 1, 900, 100},
    {"OtherPinsStillStepBy100AfterPin1", {Tick(), Dec(1), Inc(2), Dec(3)}, 3, 900, 100},
    {"IncrementAfterPin1Decrement", {Tick(), Dec(1), Inc(2)}, 2, 1100, 100},
    {"PresetAfterChangesSetsAllAndKeepsStep", {Tick(), Dec(1), Inc(17), Preset(250)}, 17, 250, 100},
    {"FirstTickOverwritesAnEarlierPreset", {Preset(500), Tick()}, 9, 1000, 100},
    {"SecondPresetClickSetsAgain", {Tick(), Preset(2000), Inc(14), Preset(2000)}, 14, 2000, 100},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TDelayCase& c, std::ostream* os) {
    *os << c.Name;
}

class DelayTable : public testing::TestWithParam<TDelayCase> {};

TEST_P(DelayTable, ClicksGiveDelayAndStep) {
    // Each row gets a fresh table, so its steps start from the state before the first tick.
    TPinControl pins;
    for (const TStep& step : GetParam().Steps) {
        switch (step.Op) {
        case TOp::Tick:
            pins.InitDelays();
            break;
        case TOp::Preset:
            pins.SetAllDelays(static_cast<std::uint16_t>(step.Arg));
            break;
        case TOp::Inc:
        case TOp::Dec: {
            // The value returned is what the pin's display shows.
            const std::uint16_t shown =
                step.Op == TOp::Inc ? pins.IncDelay(step.Arg) : pins.DecDelay(step.Arg);
            // Compared after every click, not just at the end, so a returned value that differs
            // from the stored one is caught at the step where it happens.
            EXPECT_EQ(shown, pins.PinDelay(step.Arg));
            break;
        }
        }
    }
    EXPECT_EQ(pins.PinDelay(GetParam().Pin), GetParam().Delay);
    EXPECT_EQ(pins.DelayStep(), GetParam().Step);
}

// The row's name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Clicks, DelayTable, testing::ValuesIn(DELAY_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DelayTableLifecycle, ZeroUntilFirstTickThenEveryPin1000AndReady) {
    TPinControl pins;
    EXPECT_FALSE(pins.DelaysReady());
    EXPECT_EQ(pins.DelayStep(), 0);
    for (const TPinInfo& info : PIN_TABLE) {
        // Asked of each pin in the table before the tick, since a delay of 0 is a valid value and
        // DelaysReady is what tells "not set yet" apart from it.
        EXPECT_EQ(pins.PinDelay(info.Pin), 0) << "pin " << info.Pin;
    }
    pins.InitDelays();
    EXPECT_TRUE(pins.DelaysReady());
    EXPECT_EQ(pins.DelayStep(), 100);
    for (const TPinInfo& info : PIN_TABLE) {
        EXPECT_EQ(pins.PinDelay(info.Pin), 1000) << "pin " << info.Pin;
    }
}

TEST(DelayTableLifecycle, ClicksChangeOnlyTheirOwnPin) {
    TPinControl pins;
    pins.InitDelays();
    pins.DecDelay(1);
    pins.IncDelay(16);
    for (const TPinInfo& info : PIN_TABLE) {
        // Pin 1 and pin 16 are moved in opposite directions, so a click that reached a neighbour
        // would show as 900 or 1100 where 1000 belongs.
        const std::uint16_t expected = info.Pin == 1 ? 900 : info.Pin == 16 ? 1100 : 1000;
        EXPECT_EQ(pins.PinDelay(info.Pin), expected) << "pin " << info.Pin;
    }
}

TEST(DelayText, UnsignedDecimalDigitsOnly) {
    // The values from 65436 up would come out negative if the text were made through a signed
    // 16-bit type: 65436 would read as -100.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "0"}, {64, "64"}, {1000, "1000"}, {65436, "65436"}, {65486, "65486"}, {65535, "65535"}};
    for (const auto& [delay, text] : cases) {
        EXPECT_EQ(DelayText(delay), text);
    }
}

} // namespace
} // namespace lpt
