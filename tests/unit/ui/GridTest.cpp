// The pin control grid at work on the headless backend, over the scripted
// OS and its port model: the refresh tick, the switch cells, the delay
// cells and presets, the selector, and the colours of the cycle and sweep
// panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Headless.h"
#include "TFakeOs.h"
#include "TMemoryLog.h"
#include "Unit1.h"

using namespace ui;

namespace {

using TChange = std::pair<std::string, TProperty>;

// One indicator panel: red while its pin is high, Low while it is low. The table holds three
// groups of twelve in pin order, so each pin has three panels, one in each group. Only the first
// group, the switch cells, uses aqua.
struct TIndicatorRow {
    const char* Panel;
    int Pin;
    TColor Low;
};

// The indicator table in step order.
const TIndicatorRow INDICATORS[] = {
    {"Panel9", 1, clAqua},    {"Panel10", 2, clAqua},    {"Panel11", 3, clAqua},    {"Panel12", 4, clAqua},
    {"Panel15", 5, clAqua},   {"Panel16", 6, clAqua},    {"Panel17", 7, clAqua},    {"Panel18", 8, clAqua},
    {"Panel19", 9, clAqua},   {"Panel20", 14, clAqua},   {"Panel21", 16, clAqua},   {"Panel22", 17, clAqua},
    {"Panel24", 1, clYellow}, {"Panel25", 2, clYellow},  {"Panel26", 3, clYellow},  {"Panel27", 4, clYellow},
    {"Panel3", 5, clYellow},  {"Panel5", 6, clYellow},   {"Panel7", 7, clYellow},   {"Panel8", 8, clYellow},
    {"Panel32", 9, clYellow}, {"Panel33", 14, clYellow}, {"Panel34", 16, clYellow}, {"Panel35", 17, clYellow},
    {"Panel57", 1, clYellow}, {"Panel58", 2, clYellow},  {"Panel59", 3, clYellow},  {"Panel60", 4, clYellow},
    {"Panel28", 5, clYellow}, {"Panel29", 6, clYellow},  {"Panel30", 7, clYellow},  {"Panel31", 8, clYellow},
    {"Panel85", 9, clYellow}, {"Panel86", 14, clYellow}, {"Panel87", 16, clYellow}, {"Panel88", 17, clYellow},
};

// Per pin in pin order: switch, cycle, increment, decrement, display, stop.
struct TPinRow {
    int Pin;
    const char* Switch;
    const char* Cycle;
    const char* Increment;
    const char* Decrement;
    const char* Display;
    const char* Stop;
};

// The panel numbers are irregular (pin 8 increments with Panel41, not Panel40), so tests go
// through this table. Its index is not the pin number either: PIN_ROWS[1] is pin 2 and PIN_ROWS[9]
// is pin 14.
const TPinRow PIN_ROWS[] = {
    {1, "Panel9", "Panel57", "Panel62", "Panel67", "Panel76", "Panel72"},
    {2, "Panel10", "Panel58", "Panel63", "Panel68", "Panel77", "Panel73"},
    {3, "Panel11", "Panel59", "Panel64", "Panel69", "Panel78", "Panel74"},
    {4, "Panel12", "Panel60", "Panel65", "Panel70", "Panel79", "Panel75"},
    {5, "Panel15", "Panel3", "Panel37", "Panel43", "Panel52", "Panel48"},
    {6, "Panel16", "Panel5", "Panel38", "Panel44", "Panel53", "Panel49"},
    {7, "Panel17", "Panel7", "Panel39", "Panel45", "Panel54", "Panel50"},
    {8, "Panel18", "Panel8", "Panel41", "Panel46", "Panel55", "Panel51"},
    {9, "Panel19", "Panel85", "Panel90", "Panel95", "Panel81", "Panel100"},
    {14, "Panel20", "Panel86", "Panel91", "Panel96", "Panel82", "Panel101"},
    {16, "Panel21", "Panel87", "Panel92", "Panel97", "Panel83", "Panel102"},
    {17, "Panel22", "Panel88", "Panel93", "Panel98", "Panel84", "Panel103"},
};

// The order pairs with the values 250, 500, 1000 and 2000 in the preset test, and is also the
// order in which the unselected presets are repainted.
const char* const PRESETS[] = {"Panel108", "Panel109", "Panel110", "Panel111"};

// The pin numbers have gaps (9, 14, 16, 17), so PinIndex turns one into its place in the table.
const lpt::TPinInfo& InfoOf(int pin) {
    return lpt::PIN_TABLE[lpt::PinIndex(pin)];
}

// The address that a transfer should show: the port's base for the data register, base + 2 for
// control. LPT2's control register is 0x378 + 2 = 0x37A. A port that is neither LPT1 nor LPT2
// counts as the one at 0x278.
std::uint16_t IoAddress(std::uint8_t port, std::uint8_t reg) {
    const std::uint16_t base = port == lpt::LPT1 ? 0x3BC : port == lpt::LPT2 ? 0x378 : 0x278;
    return static_cast<std::uint16_t>(base + (reg == lpt::LPT_CONTROL ? 2 : 0));
}

// Holds the window together with the scripted OS and the backend's record of changes. A test
// clicks or ticks, then compares colours, captions and the exact order of the changes. The OS and
// the backend are declared before the application, so they outlive the window.
class Form1Grid : public testing::Test {
protected:
    lpt::TFakeOs Os;
    THeadlessBackend Backend;
    std::optional<TApplication> App{std::in_place, Backend};
    // Null until Start, or a test that creates the window itself, sets it. The helpers below use
    // it without a check, so they come after that.
    TForm1* Form = nullptr;

    // The device opens; by default only $378 answers, as on the simulator.
    void Start(bool lpt1 = false, bool lpt2 = true, bool lpt3 = false) {
        Os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
        Os.SetPortPresent(lpt::LPT1, lpt1);
        Os.SetPortPresent(lpt::LPT2, lpt2);
        Os.SetPortPresent(lpt::LPT3, lpt3);
        App->CreateForm(Form1, Os);
        Form = Form1;
        // Drops what the start-up itself painted, so a test sees only the changes it causes.
        Backend.ChangeLog.clear();
    }

    TPanel& Panel(std::string_view name) {
        auto* panel = dynamic_cast<TPanel*>(Form->FindComponent(name));
        EXPECT_NE(panel, nullptr) << name;
        return *panel;
    }
    void Click(std::string_view name) { Backend.Click(Panel(name)); }
    // The assertion leaves only this helper; the test that called it goes on.
    void Tick() { ASSERT_TRUE(Backend.Tick(*Form->Timer1)); }

    // The changes since the last call.
    std::vector<TChange> Changes() {
        // The swap hands over the record and leaves it empty in one step. Tests also call this
        // without using the result, just to forget earlier changes.
        std::vector<TChange> changes;
        changes.swap(Backend.ChangeLog);
        return changes;
    }

    // Writes both registers straight into the port model, without a click, so the window learns of
    // the new levels only at its next tick.
    void SetRegisters(std::uint8_t port, std::uint8_t data, std::uint8_t control) {
        Os.Poke(port, lpt::LPT_DATA, data);
        Os.Poke(port, lpt::LPT_CONTROL, control);
    }

    // Every indicator shows red for the pins in high, its other colour for
    // the rest.
    void ExpectIndicators(const std::set<int>& high) {
        for (const auto& row : INDICATORS)
            EXPECT_EQ(Panel(row.Panel).Color(), high.count(row.Pin) ? clRed : row.Low)
                << row.Panel << " (pin " << row.Pin << ")";
    }
};

// ---- the refresh tick -------------------------------------------------------

TEST_F(Form1Grid, EachRowIsPaintedFromItsOwnReadInStepOrder) {
    Start();
    // Every pin reads the opposite of what a failed read (0) gives, so the
    // one failed read of a tick shows on exactly one panel: its row's.
    SetRegisters(lpt::LPT2, 0xFF, 0x0F);
    // Pins 1, 14 and 17 are inverted: a set bit makes them low, a zero makes them high. With every
    // bit set the other nine are therefore high, and a read of 0 turns each set into the other.
    const std::set<int> real = {2, 3, 4, 5, 6, 7, 8, 9, 16};
    const std::set<int> failed = {1, 14, 17};
    for (std::size_t k = 0; k < std::size(INDICATORS); ++k) {
        SCOPED_TRACE(testing::Message() << "read " << k << " fails");
        // Lets the first k reads through, so that the failure queued next meets read number k.
        for (std::size_t i = 0; i < k; ++i)
            Os.ScriptDeviceCalls({{}});
        Os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
        const auto calls = Os.DeviceCallCount();
        Tick();
        // A failed read does not end the tick: all 36 rows are still read, one call each. That is
        // also why call k belongs to row k.
        EXPECT_EQ(Os.DeviceCallCount() - calls, std::size(INDICATORS));
        for (std::size_t i = 0; i < std::size(INDICATORS); ++i) {
            const auto& row = INDICATORS[i];
            // With k = 0 the read for Panel9 gives 0, so pin 1 looks high and Panel9 turns red,
            // while Panel24 and Panel57, also on pin 1, stay yellow from their own good reads.
            const bool high = (i == k ? failed : real).count(row.Pin) > 0;
            EXPECT_EQ(Panel(row.Panel).Color(), high ? clRed : row.Low) << row.Panel;
        }
    }
}

TEST_F(Form1Grid, ATickReadsOneRegisterPerRowOfTheSelectedPort) {
    Start();
    // The start-up may have made transfers of its own, so the rows are counted from here.
    const auto before = Os.Transfers().size();
    Tick();
    const auto transfers = Os.Transfers();
    // ASSERT, because the loop indexes one transfer per row.
    ASSERT_EQ(transfers.size() - before, std::size(INDICATORS));
    for (std::size_t i = 0; i < std::size(INDICATORS); ++i) {
        const auto& t = transfers[before + i];
        EXPECT_FALSE(t.Write);
        // Pin 2 is read from the data register at 0x378, pin 1 from the control register at 0x37A.
        EXPECT_EQ(t.IoAddress, IoAddress(lpt::LPT2, InfoOf(INDICATORS[i].Pin).Register)) << "row " << i;
    }
}

TEST_F(Form1Grid, AHighPinIsRedOnAllThreeIndicators) {
    Start();
    struct TCase {
        std::uint8_t Data, Control;
        std::set<int> High;
    };
    // In the last case 0x21 sets data bits 0 and 5: pins 2 and 7. In 0xF9 bits 0 and 3 are set, so
    // the inverted pins 1 and 17 are low; bit 1 is clear, so 14 is high; bit 2 is clear, so 16 is
    // low. The upper four bits have no effect.
    const TCase cases[] = {
        {0x00, 0x00, {1, 14, 17}}, {0xFF, 0x0F, {2, 3, 4, 5, 6, 7, 8, 9, 16}},
        {0x00, 0x0B, {}},          {0xFF, 0x04, {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17}},
        {0x21, 0xF9, {2, 7, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "data " << int(c.Data) << ", control " << int(c.Control));
        SetRegisters(lpt::LPT2, c.Data, c.Control);
        Tick();
        ExpectIndicators(c.High);
    }
}

// Reads without a device give 0, which the inverted pins show as high. The tick still runs and
// paints every indicator.
TEST_F(Form1Grid, WithTheConnectionClosedPins1And14And17ShowHigh) {
    Os.Opens.Default = {lpt::INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND};
    App->CreateForm(Form1, Os);
    Form = Form1;
    Tick();
    ExpectIndicators({1, 14, 17});
}

TEST_F(Form1Grid, UnchangedLevelsRepaintNothing) {
    Start();
    Tick();
    // Forgets the first tick's painting; only the second tick, with the same levels, is judged.
    Changes();
    Tick();
    EXPECT_TRUE(Changes().empty());
    Os.Poke(lpt::LPT2, lpt::LPT_DATA, 0x10); // pin 6
    Tick();
    // One data bit changes one pin, and its three panels follow in table order: the switch cell,
    // then one from each of the two later groups.
    EXPECT_EQ(Changes(), (std::vector<TChange>{{"Panel16", TProperty::Color},
                                               {"Panel5", TProperty::Color},
                                               {"Panel29", TProperty::Color}}));
}

TEST_F(Form1Grid, TheRefreshTouchesNoOtherPanel) {
    Start();
    Tick();
    std::set<std::string> indicators;
    for (const auto& row : INDICATORS)
        indicators.insert(row.Panel);
    // Stop cells, sweep and preset panels, delay cells and displays,
    // containers: whatever they show stays.
    std::vector<TPanel*> others;
    for (std::size_t i = 0; i < Form->ComponentCount(); ++i)
        if (auto* panel = dynamic_cast<TPanel*>(Form->Components(i));
            panel && !indicators.count(panel->Name()))
            others.push_back(panel);
    // 111 panels less the 36 indicators leaves 75. The count makes sure that the checks below do
    // not run over an empty or shortened list.
    ASSERT_EQ(others.size(), 111u - 36u);
    for (TPanel* panel : others) {
        // A marker colour and caption that the end of the test looks for. The record of setting
        // them is dropped before the tick.
        panel->SetColor(clNavy);
        panel->SetCaption("x");
    }
    SetRegisters(lpt::LPT2, 0xFF, 0x0F);
    Changes();
    Tick();
    const auto changes = Changes();
    // One change for each of the 36 indicators, so the new register values must flip every pin
    // from its level at the first tick.
    EXPECT_EQ(changes.size(), std::size(INDICATORS));
    for (const auto& [name, property] : changes) {
        EXPECT_TRUE(indicators.count(name)) << name;
        EXPECT_EQ(property, TProperty::Color) << name;
    }
    for (TPanel* panel : others) {
        EXPECT_EQ(panel->Color(), clNavy) << panel->Name();
        EXPECT_EQ(panel->Caption(), "x") << panel->Name();
    }
}

TEST_F(Form1Grid, TheFirstTickShowsTheDelaysAfterTheIndicatorsAndOnlyOnce) {
    Start();
    for (const auto& row : PIN_ROWS)
        EXPECT_EQ(Panel(row.Display).Caption(), " ");
    EXPECT_FALSE(Form->Pins().DelaysReady());
    Tick();
    // The layout colours give way to the levels first.
    std::vector<TChange> expected;
    // No indicator is designed in red, aqua or yellow, so the first tick changes all 36 whatever
    // the levels are.
    for (const auto& row : INDICATORS)
        expected.emplace_back(row.Panel, TProperty::Color);
    for (const auto& row : PIN_ROWS)
        expected.emplace_back(row.Display, TProperty::Caption);
    EXPECT_EQ(Changes(), expected);
    for (const auto& row : PIN_ROWS)
        EXPECT_EQ(Panel(row.Display).Caption(), "1000");
    EXPECT_EQ(Form->Pins().DelayStep(), 100);

    // Takes pin 2 from 1000 to 1100; the preset that follows puts every pin back at 1000.
    Click("Panel63");
    Click("Panel110");
    Changes();
    Tick();
    EXPECT_TRUE(Changes().empty()) << "later ticks leave the delay table alone";
    EXPECT_EQ(Form->Pins().PinDelay(2), 1000);
}

// ---- switch cells -----------------------------------------------------------

TEST_F(Form1Grid, ASwitchCellInvertsItsPinAtOnceAndItsColoursAtTheNextTick) {
    Start();
    Tick();
    // The pins are switched one after another without a reset, so each round starts from the
    // levels the earlier ones left. The level and register are therefore read anew before each
    // click.
    for (const auto& row : PIN_ROWS) {
        SCOPED_TRACE(row.Switch);
        const auto& info = InfoOf(row.Pin);
        const std::uint8_t before = Os.Peek(lpt::LPT2, info.Register);
        const bool wasHigh = Form->Pins().IsPinHigh(row.Pin);
        Changes();
        Click(row.Switch);
        // The exclusive or flips the pin's own bit and requires the rest of the register to stay
        // as it was, which matters because pins share registers.
        EXPECT_EQ(Os.Peek(lpt::LPT2, info.Register), before ^ info.Mask);
        EXPECT_TRUE(Changes().empty()) << "the click paints nothing";
        Tick();
        std::vector<TChange> expected;
        for (const auto& indicator : INDICATORS)
            if (indicator.Pin == row.Pin) {
                expected.emplace_back(indicator.Panel, TProperty::Color);
                // The colour is the opposite of the level before the click: a pin that was high
                // now shows the row's low colour, one that was low shows red.
                EXPECT_EQ(Panel(indicator.Panel).Color(), wasHigh ? indicator.Low : clRed);
            }
        EXPECT_EQ(Changes(), expected);
    }
}

// ---- delays -----------------------------------------------------------------

TEST_F(Form1Grid, EachDelayCellShowsItsPinsNewDelayAndNothingElse) {
    Start();
    Tick();
    for (const auto& row : PIN_ROWS) {
        SCOPED_TRACE(row.Pin);
        Changes();
        Click(row.Increment);
        EXPECT_EQ(Panel(row.Display).Caption(), "1100");
        Click(row.Decrement);
        Click(row.Decrement);
        EXPECT_EQ(Panel(row.Display).Caption(), "900");
        // The path is 1000, 1100, 1000, 900: three clicks, three caption changes on one display.
        // The round brackets select the constructor that repeats one element three times.
        EXPECT_EQ(Changes(), (std::vector<TChange>(3, {row.Display, TProperty::Caption})));
        EXPECT_EQ(Form->Pins().PinDelay(row.Pin), 900);
    }
    EXPECT_EQ(Form->Pins().DelayStep(), 100) << "pin 1's decrement keeps the step";
}

// Delays are unsigned 16-bit numbers and wrap without a limit check: 0 - 100 becomes 65536 - 100 =
// 65436, and 65436 + 100 = 65536 becomes 0 again. The panels used are those of pin 9.
TEST_F(Form1Grid, DelaysWrapAtBothEndsOfTheirRange) {
    Start();
    Tick();
    const char* const shown[] = {"900", "800", "700", "600", "500", "400", "300", "200", "100", "0", "65436"};
    for (const char* caption : shown) {
        Click("Panel95");
        EXPECT_EQ(Panel("Panel81").Caption(), caption);
    }
    Click("Panel90");
    EXPECT_EQ(Panel("Panel81").Caption(), "0");
}

TEST_F(Form1Grid, APresetSetsEveryDelayAndHighlightsItselfAlone) {
    Start();
    Tick();
    const std::uint16_t values[] = {250, 500, 1000, 2000};
    for (std::size_t p = 0; p < std::size(PRESETS); ++p) {
        SCOPED_TRACE(PRESETS[p]);
        // Setting a colour that a panel already has leaves no record, so all four are first
        // painted in a colour that no preset uses. Each repaint then shows up, and its order can
        // be checked.
        for (const char* preset : PRESETS)
            Panel(preset).SetColor(clNavy);
        Changes();
        Click(PRESETS[p]);
        // Displays first, then the clicked panel, then the others in order.
        std::vector<TChange> expected;
        for (const auto& row : PIN_ROWS)
            expected.emplace_back(row.Display, TProperty::Caption);
        expected.emplace_back(PRESETS[p], TProperty::Color);
        // The clicked panel comes first, so it is left out here. For Panel110 the order is 110,
        // 108, 109, 111.
        for (const char* preset : PRESETS)
            if (preset != PRESETS[p])
                expected.emplace_back(preset, TProperty::Color);
        EXPECT_EQ(Changes(), expected);
        for (const auto& row : PIN_ROWS) {
            EXPECT_EQ(Panel(row.Display).Caption(), std::to_string(values[p]));
            EXPECT_EQ(Form->Pins().PinDelay(row.Pin), values[p]);
        }
        for (const char* preset : PRESETS)
            EXPECT_EQ(Panel(preset).Color(), preset == PRESETS[p] ? clYellow : clBtnFace) << preset;
    }
}

TEST_F(Form1Grid, TheHighlightStaysAfterIncrementsAndASecondClick) {
    Start();
    Tick();
    Click("Panel109");
    // Panel62 raises pin 1 from 500 to 600; Panel98 lowers pin 17 from 500 to 400.
    Click("Panel62");
    Click("Panel98");
    EXPECT_EQ(Panel("Panel76").Caption(), "600");
    EXPECT_EQ(Panel("Panel84").Caption(), "400");
    EXPECT_EQ(Panel("Panel109").Color(), clYellow);
    Changes();
    Click("Panel109");
    EXPECT_EQ(Panel("Panel76").Caption(), "500");
    EXPECT_EQ(Panel("Panel84").Caption(), "500");
    // The other ten displays already show 500 and the preset is already yellow, so setting them
    // again records nothing.
    EXPECT_EQ(Changes(),
              (std::vector<TChange>{{"Panel76", TProperty::Caption}, {"Panel84", TProperty::Caption}}))
        << "the highlight is not repainted";
}

// The first tick fills the delay table and the step. Before it both are 0, so an increment or
// decrement moves nothing and only replaces the blank caption with "0". A preset works already,
// but the first tick then overwrites its value with 1000.
TEST_F(Form1Grid, ClicksBeforeTheFirstTickWorkOnTheZeroTable) {
    Start();
    Click("Panel63");
    EXPECT_EQ(Panel("Panel77").Caption(), "0");
    Click("Panel67");
    EXPECT_EQ(Panel("Panel76").Caption(), "0") << "the step is 0 until the first tick";
    Click("Panel111");
    for (const auto& row : PIN_ROWS)
        EXPECT_EQ(Panel(row.Display).Caption(), "2000");
    EXPECT_EQ(Form->Pins().DelayStep(), 0);
    Tick();
    for (const auto& row : PIN_ROWS)
        EXPECT_EQ(Panel(row.Display).Caption(), "1000");
    EXPECT_EQ(Form->Pins().DelayStep(), 100);
    EXPECT_EQ(Panel("Panel111").Color(), clYellow) << "the first tick keeps the highlight";
}

// ---- the selector -----------------------------------------------------------

TEST_F(Form1Grid, TheIndicatorsFollowTheSelectorsText) {
    Start(true, true, true);
    SetRegisters(lpt::LPT1, 0xFF, 0x0F);
    SetRegisters(lpt::LPT2, 0x00, 0x0B);
    SetRegisters(lpt::LPT3, 0x0F, 0x00);
    // The pins that are high on each port, in the order LPT1, LPT2, LPT3. The register values
    // above give three different sets, so reading the wrong port cannot pass. LPT3's 0x0F with
    // control 0 means pins 2 to 5 and the inverted 1, 14 and 17.
    const std::set<int> highOn[] = {{2, 3, 4, 5, 6, 7, 8, 9, 16}, {}, {1, 2, 3, 4, 5, 14, 17}};
    struct TCase {
        const char* Typed; // null: the list item Chosen
        int Chosen;
        std::uint8_t Port;
    };
    // The text names the port exactly as the list writes it; anything else,
    // the empty text too, names the port at $278.
    const TCase cases[] = {
        {nullptr, 1, lpt::LPT2}, {"$3BC", 0, lpt::LPT1},  {"$378", 0, lpt::LPT2},
        {"$3bc", 0, lpt::LPT3},  {nullptr, 0, lpt::LPT1}, {"$378 ", 0, lpt::LPT3},
        {"$378", 0, lpt::LPT2},  {"", 0, lpt::LPT3},      {nullptr, 2, lpt::LPT3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed ? c.Typed : Form->ComboBox1->Items()[c.Chosen].c_str());
        if (c.Typed)
            Backend.Type(*Form->ComboBox1, c.Typed);
        else
            Backend.Choose(*Form->ComboBox1, c.Chosen);
        // Checked before the tick: the change of text alone has to switch the port.
        EXPECT_EQ(Form->Pins().CurrentPort(), c.Port) << "the pins take the port at once";
        const auto before = Os.Transfers().size();
        Tick();
        const auto transfers = Os.Transfers();
        // Dropping the low three bits makes the data and control registers of one port equal:
        // 0x378 and 0x37A both give 0x378. Both sides are masked because 0x3BC itself becomes
        // 0x3B8.
        for (std::size_t i = before; i < transfers.size(); ++i)
            EXPECT_EQ(transfers[i].IoAddress & 0xFFF8, IoAddress(c.Port, lpt::LPT_DATA) & 0xFFF8);
        // Turns the port's code into an index 0 to 2, which relies on the codes of LPT1, LPT2 and
        // LPT3 having 1, 2 and 3 as their upper hex digit.
        ExpectIndicators(highOn[c.Port / 0x10 - 1]);
    }
}

// ---- cycle and sweep panels -------------------------------------------------

// Every worker creation fails, as when the system has no thread left or
// no memory for one.
class TNoThreads final : public lpt::TPinEvents {
public:
    // Keeps the failure as an exception_ptr, so one object can stand for any exception type and
    // throw it again at each click.
    explicit TNoThreads(std::exception_ptr failure) : FFailure(std::move(failure)) {}
    void WorkerCreating(int) override { std::rethrow_exception(FFailure); }

private:
    std::exception_ptr FFailure;
};

TEST_F(Form1Grid, ACycleCellShowsTheStartOnItsStopCell) {
    Start();
    Tick();
    for (const auto& row : PIN_ROWS) {
        SCOPED_TRACE(row.Cycle);
        Changes();
        Click(row.Cycle);
        // The click changes the stop cell alone. The cycle cell is also an indicator, so its
        // colour follows the pin's level at a tick, not the click.
        EXPECT_EQ(Changes(), (std::vector<TChange>{{row.Stop, TProperty::Color}}))
            << "the cycle cell waits for the tick";
        EXPECT_EQ(Panel(row.Stop).Color(), clYellow);
        Click(row.Stop);
        EXPECT_EQ(Panel(row.Stop).Color(), clBtnFace);
    }
}

TEST_F(Form1Grid, SweepPanelsShowTheStopFirstThenTheStart) {
    Start();
    Tick();
    struct TCase {
        const char* Start;
        const char* Stop;
    };
    for (const auto& c : {TCase{"Panel104", "Panel106"}, TCase{"Panel105", "Panel107"}}) {
        SCOPED_TRACE(c.Start);
        Changes();
        Click(c.Start);
        // The stop panel is painted before the start panel, and the same order holds when the
        // sweep is stopped.
        EXPECT_EQ(Changes(), (std::vector<TChange>{{c.Stop, TProperty::Color}, {c.Start, TProperty::Color}}));
        EXPECT_EQ(Panel(c.Stop).Color(), clYellow);
        EXPECT_EQ(Panel(c.Start).Color(), clLime);
        Click(c.Stop);
        EXPECT_EQ(Changes(), (std::vector<TChange>{{c.Stop, TProperty::Color}, {c.Start, TProperty::Color}}));
        EXPECT_EQ(Panel(c.Stop).Color(), clBtnFace);
        EXPECT_EQ(Panel(c.Start).Color(), clBtnFace);
    }
}

TEST_F(Form1Grid, AWorkerThatCannotBeMadeIsNotShown) {
    Start();
    Tick();
    // The two ways in which making a thread fails: std::system_error when the system refuses one,
    // std::bad_alloc when memory runs out. The window has to handle both.
    for (const auto& failure : {std::make_exception_ptr(std::system_error(
                                    std::make_error_code(std::errc::resource_unavailable_try_again))),
                                std::make_exception_ptr(std::bad_alloc())}) {
        TNoThreads noThreads(failure);
        Form->Pins().SetEvents(&noThreads);
        Changes();
        for (const auto& row : PIN_ROWS)
            Click(row.Cycle);
        Click("Panel104");
        Click("Panel105");
        // Covers all 14 clicks at once: no stop cell turns yellow and no sweep panel lights up.
        EXPECT_TRUE(Changes().empty());
        EXPECT_EQ(Form->Pins().WorkerCount(), 0u);
        // noThreads ends with this pass of the loop while the pin control lives on, so it is
        // detached first.
        Form->Pins().SetEvents(nullptr);
    }
}

// Counts the workers that have ended.
class TEndCount final : public lpt::TPinEvents {
public:
    // Atomic because workers raise it on their own threads while the test polls it.
    std::atomic<int> Ends{0};
    void WorkerEnds(int) override { ++Ends; }
};

// A wait that cannot sleep: every wait fails at once, as when a worker
// cannot get the handle its wake-up needs.
class TBrokenWait final : public lpt::TInterruptibleWait {
public:
    bool Wait(std::uint32_t) override { return false; }
    // Nothing ever sleeps in this wait, so there is nobody to wake.
    void Interrupt() override {}
};

// A worker whose wait fails ends at once; the log says why, the next tick
// shows its cycle or sweep stopped, and a click starts it again.
TEST_F(Form1Grid, AWorkerWhoseWaitFailsIsToldAndShownStoppedAndStartsAgain) {
    Start();
    Tick();
    lpt::TMemoryLog log;
    TEndCount ends;
    Form->Pins().SetLog(&log);
    Form->Pins().SetEvents(&ends);
    Form->Pins().UseWait(std::make_unique<TBrokenWait>());
    const auto& row = PIN_ROWS[1];
    // The second round shows that a failed worker leaves nothing behind that blocks a new start.
    for (int round = 1; round <= 2; ++round) {
        Click(row.Cycle);
        Click("Panel105");
        // No race with the workers: even if they have ended by now, the panels keep the colours of
        // the click until the next tick.
        EXPECT_EQ(Panel(row.Stop).Color(), clYellow);
        EXPECT_EQ(Panel("Panel107").Color(), clYellow);
        EXPECT_EQ(Panel("Panel105").Color(), clLime);
        // Waits up to about 10 s. The counter runs on over the rounds, two workers in each, hence
        // 2 and then 4.
        for (int i = 0; i < 1000 && ends.Ends < 2 * round; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ends.Ends, 2 * round);
        Tick();
        EXPECT_EQ(Panel(row.Stop).Color(), clBtnFace) << "round " << round;
        EXPECT_EQ(Panel("Panel107").Color(), clBtnFace) << "round " << round;
        EXPECT_EQ(Panel("Panel105").Color(), clBtnFace) << "round " << round;
        EXPECT_EQ(Form->Pins().WorkerCount(), 0u);
    }
    std::size_t told = 0;
    for (const std::string& line : log.Lines())
        told += line.find(": ends, its wait failed; shown as stopped") != std::string::npos;
    // Two workers in each of two rounds, and each failure is told exactly once.
    EXPECT_EQ(told, 4u);
    // The events and the log are locals of this test, while the window lives until the fixture
    // goes, so both are detached here.
    Form->Pins().SetEvents(nullptr);
    Form->Pins().SetLog(nullptr);
}

// A wait that sleeps as usual until it is broken, then fails every wait.
class TBreakableWait final : public lpt::TInterruptibleWait {
public:
    std::atomic<bool> Broken{false};
    // The flag is looked at only on entry: a wait already asleep goes on sleeping, and only those
    // begun afterwards fail. The test needs exactly this difference between its two cycles.
    bool Wait(std::uint32_t ms) override { return !Broken && FWait->Wait(ms); }
    void Interrupt() override { FWait->Interrupt(); }

private:
    std::unique_ptr<lpt::TInterruptibleWait> FWait = lpt::PortableWait();
};

// A cycle of the pin still running beside the one whose wait failed keeps
// the stop cell yellow.
TEST_F(Form1Grid, AFailedWaitRepaintsNothingThatStillRuns) {
    Start();
    Tick();
    struct TEvents final : lpt::TPinEvents {
        std::atomic<int> Waits{0};
        std::atomic<int> Ends{0};
        void WaitBegins(int, std::uint16_t) override { ++Waits; }
        void WorkerEnds(int) override { ++Ends; }
    } ends;
    // The pin control takes ownership of the wait. The reference is taken before the move, so the
    // test can still break the wait later.
    auto owned = std::make_unique<TBreakableWait>();
    TBreakableWait& wait = *owned;
    Form->Pins().UseWait(std::move(owned));
    Form->Pins().SetEvents(&ends);
    // Close to the largest delay that 16 bits hold, and far longer than the test runs, so the
    // first cycle cannot finish its wait by itself.
    Form->Pins().SetAllDelays(65000);
    const auto& row = PIN_ROWS[2];
    Click(row.Cycle); // sleeps its 65 s
    for (int i = 0; i < 1000 && ends.Waits < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ends.Waits, 1);
    // WaitBegins comes just before the wait: let it get inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wait.Broken = true;
    Click(row.Cycle); // fails at once
    for (int i = 0; i < 1000 && ends.Ends < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ends.Ends, 1);
    Tick();
    // Both cycles belong to pin 3 and share this stop cell, so the end of one must not paint it as
    // stopped.
    EXPECT_EQ(Panel(row.Stop).Color(), clYellow) << "the first cycle still runs";
    EXPECT_EQ(Form->Pins().WorkerCount(), 1u);
    // The sleeper holds the events it began with: end it while they exist.
    Form->Pins().Shutdown();
}

// The usual wait, but a worker cannot end until the gate opens: what ends
// after a given click is the test's choice, not the scheduler's.
class TGatedEndWait final : public lpt::TInterruptibleWait {
public:
    std::atomic<bool> Open{false};
    bool Wait(std::uint32_t ms) override { return FWait->Wait(ms); }
    void Interrupt() override { FWait->Interrupt(); }
    // Holds the ending worker here, asking every millisecond, and passes the call on to the real
    // wait once the gate is open.
    void ThreadEnds() override {
        while (!Open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FWait->ThreadEnds();
    }

private:
    std::unique_ptr<lpt::TInterruptibleWait> FWait = lpt::PortableWait();
};

TEST_F(Form1Grid, ATickJoinsTheWorkersThatEndedAfterTheLastClick) {
    Start();
    Tick();
    TEndCount ends;
    auto owned = std::make_unique<TGatedEndWait>();
    TGatedEndWait& gate = *owned;
    Form->Pins().UseWait(std::move(owned));
    Form->Pins().SetEvents(&ends);
    // One unit of delay, so the stopped workers reach their end soon and then wait only for the
    // gate.
    Form->Pins().SetAllDelays(1);
    // A cycle and a sweep, each stopped: they end after the clicks (the
    // second stop click would join a cycle already ended), with no click
    // left to join them.
    Click(PIN_ROWS[0].Cycle);
    Click("Panel104");
    Click(PIN_ROWS[0].Stop);
    Click("Panel106");
    // Opened only after the last click, so no click can have joined either worker.
    gate.Open = true;
    for (int i = 0; i < 1000 && ends.Ends < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ends.Ends, 2);
    // The workers have ended but are still held, because nothing has joined them yet. The tick
    // below has to bring this to 0.
    EXPECT_EQ(Form->Pins().HeldWorkers(), 2u);
    Tick();
    EXPECT_EQ(Form->Pins().HeldWorkers(), 0u) << "the tick joins what has ended";
    Form->Pins().SetEvents(nullptr);
}

// ---- closing ----------------------------------------------------------------

// Counts toggles made by workers.
class TToggleCount final : public lpt::TPinEvents {
public:
    // Atomic: up to 14 workers count here while the test thread reads.
    std::atomic<int> Toggles{0};
    void Toggled(int) override { ++Toggles; }
};

TEST_F(Form1Grid, ClosingStopsTheWorkersBeforeTheConnectionGoes) {
    // As Start, with a log that tells the order of the close.
    lpt::TMemoryLog log;
    Os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
    App->CreateForm(Form1, Os, &log);
    Form = Form1;
    TToggleCount count;
    // Not detached later, unlike in the other tests: the window is destroyed below while the
    // counter and the log still exist, and its workers are joined by then.
    Form->Pins().SetEvents(&count);
    // Before the first tick every delay is 0: the workers toggle flat out.
    for (const auto& row : PIN_ROWS)
        Click(row.Cycle);
    Click("Panel104");
    Click("Panel105");
    for (int i = 0; i < 10000 && count.Toggles < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Makes sure that the workers are really busy with the device when the window closes; with
    // idle workers the order checked below would prove little.
    ASSERT_GE(count.Toggles, 200) << "the workers do not toggle";
    // Closes the window with the workers still running. The form pointer is invalid from here on,
    // so the rest reads only the log and the OS.
    App.reset();
    // Every worker is joined before the device is closed, and nothing
    // reaches the device after it.
    const auto lines = log.Lines();
    const auto joined = std::find(lines.begin(), lines.end(), "close: every worker joined");
    const auto device = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("close: CloseHandle device");
    });
    ASSERT_NE(joined, lines.end());
    ASSERT_NE(device, lines.end());
    // The positions within one copy of the log give the order of the two steps.
    EXPECT_LT(joined - lines.begin(), device - lines.begin()) << "the connection went before the workers";
    const auto calls = Os.Calls();
    const auto closed = std::find(calls.begin(), calls.end(), "CloseHandle(DEV)");
    ASSERT_NE(closed, calls.end());
    // Counts from the closing call to the end of the record. A worker still alive after the close
    // would show up as one more DeviceIoControl.
    EXPECT_EQ(std::count_if(closed, calls.end(),
                            [](const std::string& call) { return call.starts_with("DeviceIoControl"); }),
              0);
}

} // namespace
