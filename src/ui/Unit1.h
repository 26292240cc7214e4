// Unit1: the main window. TForm1 is built from its window description
// (Unit1Description.cpp); every control is a field named as the control, and every
// handler a method named after its control and event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "LPTIO.h"
#include "Pins.h"
#include "Toolkit.h"

// ---- the controls -----------------------------------------------------------

// clang-format off
#define LPT_FORM1_PANELS(X)                                                                      \
    X(Panel1) X(Panel2) X(Panel3) X(Panel4) X(Panel5) X(Panel6) X(Panel7) X(Panel8)              \
    X(Panel9) X(Panel10) X(Panel11) X(Panel12) X(Panel13) X(Panel14) X(Panel15) X(Panel16)       \
    X(Panel17) X(Panel18) X(Panel19) X(Panel20) X(Panel21) X(Panel22) X(Panel23) X(Panel24)      \
    X(Panel25) X(Panel26) X(Panel27) X(Panel28) X(Panel29) X(Panel30) X(Panel31) X(Panel32)      \
    X(Panel33) X(Panel34) X(Panel35) X(Panel36) X(Panel37) X(Panel38) X(Panel39) X(Panel40)      \
    X(Panel41) X(Panel42) X(Panel43) X(Panel44) X(Panel45) X(Panel46) X(Panel47) X(Panel48)      \
    X(Panel49) X(Panel50) X(Panel51) X(Panel52) X(Panel53) X(Panel54) X(Panel55) X(Panel56)      \
    X(Panel57) X(Panel58) X(Panel59) X(Panel60) X(Panel61) X(Panel62) X(Panel63) X(Panel64)      \
    X(Panel65) X(Panel66) X(Panel67) X(Panel68) X(Panel69) X(Panel70) X(Panel71) X(Panel72)      \
    X(Panel73) X(Panel74) X(Panel75) X(Panel76) X(Panel77) X(Panel78) X(Panel79) X(Panel80)      \
    X(Panel81) X(Panel82) X(Panel83) X(Panel84) X(Panel85) X(Panel86) X(Panel87) X(Panel88)      \
    X(Panel89) X(Panel90) X(Panel91) X(Panel92) X(Panel93) X(Panel94) X(Panel95) X(Panel96)      \
    X(Panel97) X(Panel98) X(Panel99) X(Panel100) X(Panel101) X(Panel102) X(Panel103) X(Panel104) \
    X(Panel105) X(Panel106) X(Panel107) X(Panel108) X(Panel109) X(Panel110) X(Panel111)
// clang-format on

#define LPT_FORM1_LABELS(X) X(Label1) X(Label2) X(Label3) X(Label4) X(Label5) X(Label6) X(Label9) X(Label10)

#define LPT_FORM1_MENU_ITEMS(X) X(N1) X(N2) X(N3)

// ---- the click handlers of the grid: 68 panels ------------------------------

// The grid's rows, one per pin in pin order: pin, switch cell, cycle cell,
// increment cell, decrement cell, delay display, stop cell. M is called
// once a row with X passed through in front.
// clang-format off
#define LPT_FORM1_PIN_ROWS(M, X)                                    \
    M(X, 1, Panel9, Panel57, Panel62, Panel67, Panel76, Panel72)    \
    M(X, 2, Panel10, Panel58, Panel63, Panel68, Panel77, Panel73)   \
    M(X, 3, Panel11, Panel59, Panel64, Panel69, Panel78, Panel74)   \
    M(X, 4, Panel12, Panel60, Panel65, Panel70, Panel79, Panel75)   \
    M(X, 5, Panel15, Panel3, Panel37, Panel43, Panel52, Panel48)    \
    M(X, 6, Panel16, Panel5, Panel38, Panel44, Panel53, Panel49)    \
    M(X, 7, Panel17, Panel7, Panel39, Panel45, Panel54, Panel50)    \
    M(X, 8, Panel18, Panel8, Panel41, Panel46, Panel55, Panel51)    \
    M(X, 9, Panel19, Panel85, Panel90, Panel95, Panel81, Panel100)  \
    M(X, 14, Panel20, Panel86, Panel91, Panel96, Panel82, Panel101) \
    M(X, 16, Panel21, Panel87, Panel92, Panel97, Panel83, Panel102) \
    M(X, 17, Panel22, Panel88, Panel93, Panel98, Panel84, Panel103)

// One column's handlers, in pin order.
#define LPT_FORM1_SWITCH_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) X(switchCell##Click)
#define LPT_FORM1_CYCLE_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) X(cycleCell##Click)
#define LPT_FORM1_INCREMENT_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) X(incrementCell##Click)
#define LPT_FORM1_DECREMENT_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) X(decrementCell##Click)
#define LPT_FORM1_STOP_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell) X(stopCell##Click)
#define LPT_FORM1_SWITCH_HANDLERS(X) LPT_FORM1_PIN_ROWS(LPT_FORM1_SWITCH_OF, X)
#define LPT_FORM1_CYCLE_HANDLERS(X) LPT_FORM1_PIN_ROWS(LPT_FORM1_CYCLE_OF, X)
#define LPT_FORM1_INCREMENT_HANDLERS(X) LPT_FORM1_PIN_ROWS(LPT_FORM1_INCREMENT_OF, X)
#define LPT_FORM1_DECREMENT_HANDLERS(X) LPT_FORM1_PIN_ROWS(LPT_FORM1_DECREMENT_OF, X)
#define LPT_FORM1_STOP_HANDLERS(X) LPT_FORM1_PIN_ROWS(LPT_FORM1_STOP_OF, X)
// clang-format on
// Sweeps: start left to right, start right to left, their two stops.
#define LPT_FORM1_SWEEP_HANDLERS(X) X(Panel104Click) X(Panel105Click) X(Panel106Click) X(Panel107Click)
// Delay presets 250, 500, 1000, 2000.
#define LPT_FORM1_PRESET_HANDLERS(X) X(Panel108Click) X(Panel109Click) X(Panel110Click) X(Panel111Click)

// clang-format off
#define LPT_FORM1_PANEL_HANDLERS(X)                                                         \
    LPT_FORM1_SWITCH_HANDLERS(X) LPT_FORM1_CYCLE_HANDLERS(X)                                \
    LPT_FORM1_INCREMENT_HANDLERS(X) LPT_FORM1_DECREMENT_HANDLERS(X)                         \
    LPT_FORM1_STOP_HANDLERS(X) LPT_FORM1_SWEEP_HANDLERS(X) LPT_FORM1_PRESET_HANDLERS(X)
// clang-format on

// Every method a row of the description may name.
#define LPT_FORM1_HANDLERS(X)                                                                                \
    X(FormCreate) X(FormDestroy) X(Timer1Timer) X(N1Click) X(N2Click) X(N3Click) LPT_FORM1_PANEL_HANDLERS(X)

// The window description: one row per control, in building (and stacking) order.
extern const ui::TDescription FORM1_DESCRIPTION;

class TForm1 : public ui::TForm {
public:
    // The window talks to the port through os: the system's in the program,
    // a fake in the native tests. With a log, the start-up, the workers and
    // the close are written to it (the diagnostic log the operator asked
    // for); null writes nothing.
    TForm1(ui::TComponent* owner, lpt::TOsApi& os, lpt::TDiagLog* log = nullptr);
    ~TForm1() override;

#define LPT_FORM1_PANEL_FIELD(name) ui::TPanel* name = nullptr;
    LPT_FORM1_PANELS(LPT_FORM1_PANEL_FIELD)
#undef LPT_FORM1_PANEL_FIELD
#define LPT_FORM1_LABEL_FIELD(name) ui::TLabel* name = nullptr;
    LPT_FORM1_LABELS(LPT_FORM1_LABEL_FIELD)
#undef LPT_FORM1_LABEL_FIELD
#define LPT_FORM1_MENU_ITEM_FIELD(name) ui::TMenuItem* name = nullptr;
    LPT_FORM1_MENU_ITEMS(LPT_FORM1_MENU_ITEM_FIELD)
#undef LPT_FORM1_MENU_ITEM_FIELD
    ui::TComboBox* ComboBox1 = nullptr;
    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TMainMenu* MainMenu1 = nullptr;
    ui::TTimer* Timer1 = nullptr;

#define LPT_FORM1_HANDLER(name) void name(ui::TObject* Sender);
    LPT_FORM1_HANDLERS(LPT_FORM1_HANDLER)
#undef LPT_FORM1_HANDLER

    ui::TNotifyEvent MethodAddress(std::string_view name) override;
    std::string_view ClassName() const override {
        return "TForm1";
    }

    // The connection FormCreate made; null before FormCreate and after FormDestroy.
    lpt::TLptPortConnection* Connection() const {
        return FConnection.get();
    }
    lpt::TPinControl& Pins() {
        return FPins;
    }

    // One tick of the indicators: every row of the indicator table reads its
    // own pin's level; the first tick also sets up the delay table.
    void RefreshIndicators();

private:
    void ShowAllDelays();
    // A preset: all delays to its value, then only it highlighted.
    void PresetClick(ui::TPanel* preset, std::uint16_t value);
    void SweepStartClick(lpt::TSweepDirection direction, ui::TPanel* start, ui::TPanel* stop);
    void SweepStopClick(lpt::TSweepDirection direction, ui::TPanel* start, ui::TPanel* stop);
    void Note(const std::string& line) const;

    // Workers learn the selected port from FPins, never from the control.
    void SelectorTextChanged(ui::TObject* Sender);

    lpt::TOsApi& FOs;
    lpt::TDiagLog* const FLog;
    std::unique_ptr<lpt::TLptPortConnection> FConnection;
    // Declared after FConnection: should FormDestroy never run, the workers
    // still stop before the connection goes.
    lpt::TPinControl FPins;
};

// The one main window. It holds the new window before its construction runs.
extern TForm1* Form1;
