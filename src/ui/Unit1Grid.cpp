// The pin control grid's handlers and the indicator refresh. Every binding
// is made by the window description; the pin operations behind the cells
// belong to FPins, and all painting happens here, on the UI thread.
#include "Unit1.h"

#include <iterator>

using namespace ui;

namespace {

using TPanelField = TPanel* TForm1::*;

struct TDelayDisplay {
    int Pin;
    TPanelField Display;
};

#define LPT_FORM1_DISPLAY_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) \
    {pin, &TForm1::display},
constexpr TDelayDisplay DELAY_DISPLAYS[] = {LPT_FORM1_PIN_ROWS(LPT_FORM1_DISPLAY_OF, )};
#undef LPT_FORM1_DISPLAY_OF

struct TIndicator {
    TPanelField Panel;
    int Pin;
    TColor Low; // the colour while the pin is not at +5 V; red while it is
};

// In the order a tick paints them: the switch cells; ring A, the cycle cells
// of pins 5 to 8, ring C; the cycle cells of pins 1 to 4, ring B, the cycle
// cells of pins 9 to 17. Each set holds every pin once, in pin order.
constexpr TIndicator INDICATORS[] = {
    {&TForm1::Panel9, 1, clAqua},     {&TForm1::Panel10, 2, clAqua},    {&TForm1::Panel11, 3, clAqua},
    {&TForm1::Panel12, 4, clAqua},    {&TForm1::Panel15, 5, clAqua},    {&TForm1::Panel16, 6, clAqua},
    {&TForm1::Panel17, 7, clAqua},    {&TForm1::Panel18, 8, clAqua},    {&TForm1::Panel19, 9, clAqua},
    {&TForm1::Panel20, 14, clAqua},   {&TForm1::Panel21, 16, clAqua},   {&TForm1::Panel22, 17, clAqua},

    {&TForm1::Panel24, 1, clYellow},  {&TForm1::Panel25, 2, clYellow},  {&TForm1::Panel26, 3, clYellow},
    {&TForm1::Panel27, 4, clYellow},  {&TForm1::Panel3, 5, clYellow},   {&TForm1::Panel5, 6, clYellow},
    {&TForm1::Panel7, 7, clYellow},   {&TForm1::Panel8, 8, clYellow},   {&TForm1::Panel32, 9, clYellow},
    {&TForm1::Panel33, 14, clYellow}, {&TForm1::Panel34, 16, clYellow}, {&TForm1::Panel35, 17, clYellow},

    {&TForm1::Panel57, 1, clYellow},  {&TForm1::Panel58, 2, clYellow},  {&TForm1::Panel59, 3, clYellow},
    {&TForm1::Panel60, 4, clYellow},  {&TForm1::Panel28, 5, clYellow},  {&TForm1::Panel29, 6, clYellow},
    {&TForm1::Panel30, 7, clYellow},  {&TForm1::Panel31, 8, clYellow},  {&TForm1::Panel85, 9, clYellow},
    {&TForm1::Panel86, 14, clYellow}, {&TForm1::Panel87, 16, clYellow}, {&TForm1::Panel88, 17, clYellow},
};
static_assert(std::size(INDICATORS) == 3 * lpt::PIN_COUNT);

// The preset panels, in the order the plain ones are repainted.
constexpr TPanelField PRESETS[] = {&TForm1::Panel108, &TForm1::Panel109, &TForm1::Panel110,
                                   &TForm1::Panel111};

} // namespace

// Each pin's stop cell, in pin order (PinIndex).
#define LPT_FORM1_STOP_CELL_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display,         \
                               stopCell)                                                                     \
    &TForm1::stopCell,
constexpr TPanelField STOP_CELLS[] = {LPT_FORM1_PIN_ROWS(LPT_FORM1_STOP_CELL_OF, )};
#undef LPT_FORM1_STOP_CELL_OF

void TForm1::Timer1Timer(TObject*) {
    FPins.Reap();
    // A cycle or sweep whose workers all ended on their own (their wait
    // failed) no longer runs, so it is not shown as running.
    for (int entry : FPins.TakeEndedOnTheirOwn()) {
        if (entry == lpt::StopEntry(lpt::TSweepDirection::LeftToRight)) {
            Panel106->SetColor(clBtnFace);
            Panel104->SetColor(clBtnFace);
        } else if (entry == lpt::StopEntry(lpt::TSweepDirection::RightToLeft)) {
            Panel107->SetColor(clBtnFace);
            Panel105->SetColor(clBtnFace);
        } else if (entry >= 0 && entry < static_cast<int>(std::size(STOP_CELLS))) {
            (this->*STOP_CELLS[entry])->SetColor(clBtnFace);
        }
    }
    RefreshIndicators();
}

void TForm1::RefreshIndicators() {
    // One read per row: the three indicators of a pin are three moments of
    // the port, so a worker's toggle in between shows until the next tick.
    for (const TIndicator& row : INDICATORS)
        (this->*row.Panel)->SetColor(FPins.IsPinHigh(row.Pin) ? clRed : row.Low);
    if (!FPins.DelaysReady()) {
        FPins.InitDelays();
        ShowAllDelays();
    }
}

void TForm1::ShowAllDelays() {
    for (const TDelayDisplay& row : DELAY_DISPLAYS)
        (this->*row.Display)->SetCaption(lpt::DelayText(FPins.PinDelay(row.Pin)));
}

// Per pin: the switch cell inverts the pin and paints nothing (the next tick
// does); the delay cells show the delay they leave; the stop cell shows a
// cycle as started only when its worker exists.
#define LPT_FORM1_PIN_HANDLERS(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display,         \
                               stopCell)                                                                     \
    void TForm1::switchCell##Click(TObject*) {                                                               \
        FPins.TogglePin(pin);                                                                                \
    }                                                                                                        \
    void TForm1::incrementCell##Click(TObject*) {                                                            \
        display->SetCaption(lpt::DelayText(FPins.IncDelay(pin)));                                            \
    }                                                                                                        \
    void TForm1::decrementCell##Click(TObject*) {                                                            \
        display->SetCaption(lpt::DelayText(FPins.DecDelay(pin)));                                            \
    }                                                                                                        \
    void TForm1::cycleCell##Click(TObject*) {                                                                \
        if (FPins.StartCycle(pin))                                                                           \
            stopCell->SetColor(clYellow);                                                                    \
    }                                                                                                        \
    void TForm1::stopCell##Click(TObject*) {                                                                 \
        FPins.StopCycle(pin);                                                                                \
        stopCell->SetColor(clBtnFace);                                                                       \
    }
LPT_FORM1_PIN_ROWS(LPT_FORM1_PIN_HANDLERS, )
#undef LPT_FORM1_PIN_HANDLERS

void TForm1::PresetClick(TPanel* preset, std::uint16_t value) {
    FPins.SetAllDelays(value);
    ShowAllDelays();
    preset->SetColor(clYellow);
    for (TPanelField field : PRESETS)
        if (this->*field != preset)
            (this->*field)->SetColor(clBtnFace);
}

void TForm1::Panel108Click(TObject*) {
    PresetClick(Panel108, 250);
}

void TForm1::Panel109Click(TObject*) {
    PresetClick(Panel109, 500);
}

void TForm1::Panel110Click(TObject*) {
    PresetClick(Panel110, 1000);
}

void TForm1::Panel111Click(TObject*) {
    PresetClick(Panel111, 2000);
}

// A sweep whose worker could not be made is not shown as running.
void TForm1::SweepStartClick(lpt::TSweepDirection direction, TPanel* start, TPanel* stop) {
    if (!FPins.StartSweep(direction))
        return;
    stop->SetColor(clYellow);
    start->SetColor(clLime);
}

void TForm1::SweepStopClick(lpt::TSweepDirection direction, TPanel* start, TPanel* stop) {
    FPins.StopSweep(direction);
    stop->SetColor(clBtnFace);
    start->SetColor(clBtnFace);
}

void TForm1::Panel104Click(TObject*) {
    SweepStartClick(lpt::TSweepDirection::LeftToRight, Panel104, Panel106);
}

void TForm1::Panel106Click(TObject*) {
    SweepStopClick(lpt::TSweepDirection::LeftToRight, Panel104, Panel106);
}

void TForm1::Panel105Click(TObject*) {
    SweepStartClick(lpt::TSweepDirection::RightToLeft, Panel105, Panel107);
}

void TForm1::Panel107Click(TObject*) {
    SweepStopClick(lpt::TSweepDirection::RightToLeft, Panel105, Panel107);
}
