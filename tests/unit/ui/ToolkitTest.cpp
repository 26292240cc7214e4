// What the main window relies on in the toolkit: no repaint for an
// unchanged colour, clicks reach only the bound handler, the selector
// reports every change of its text, forms are reachable while they are
// still being made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Headless.h"

using namespace ui;

namespace {

// A form that notes what the toolkit does to it and when. What a test reads from a living form
// goes into the member Calls; what it must read before construction ends or after destruction goes
// into static members, which outlast each form. Statics also carry over from one test to the next,
// so a test that relies on one sets it first.
class TTestForm : public TForm {
public:
    static inline TTestForm* Reference = nullptr;
    static inline TTestForm* SeenDuringConstruction = nullptr;
    static inline TTestForm* SeenInOnCreate = nullptr;

    // The reference is copied before the description is loaded, so the test learns what it held at
    // the very start of the body, not after the controls were made.
    TTestForm(TComponent* owner, TDescription description) : TForm(owner) {
        SeenDuringConstruction = Reference;
        LoadDescription(description);
    }
    ~TTestForm() override = default;

    std::vector<std::string> Calls;
    void Made(TObject*) {
        SeenInOnCreate = Reference;
        Calls.push_back("create");
    }
    // Calls dies with the form, so what happens at its end is kept here. Each form whose OnDestroy
    // runs adds a line, those of other tests included; a test that compares the whole list has to
    // clear it first.
    static inline std::vector<std::string> Log;
    static inline std::size_t ReleasedBeforeOnDestroy = 0;
    // Looks up Cell to learn whether the controls are still there, and counts the windows released
    // so far. The unchecked cast holds because the tests in this file build their application on a
    // THeadlessBackend; another backend would make it undefined behaviour.
    void Gone(TObject*) {
        Log.push_back(FindComponent("Cell") ? "destroy, Cell still there" : "destroy");
        ReleasedBeforeOnDestroy = static_cast<THeadlessBackend*>(Backend())->ReleaseOrder.size();
    }
    void CellClick(TObject* sender) { Calls.push_back("click " + static_cast<TComponent*>(sender)->Name()); }
    // Reads the text from the control at the time of the report, so the list shows whether the new
    // text is already in place when the handler runs.
    void Changed(TObject*) { Calls.push_back("text " + Find<TComboBox>("Box")->Text()); }
    void Ticked(TObject*) { Calls.push_back("tick"); }

    // Turns the handler names written in ROWS into bound methods. A new handler name in ROWS needs
    // a branch here, as an unknown name yields an empty event. Changed has no branch because Make
    // binds it directly.
    TNotifyEvent MethodAddress(std::string_view name) override {
        if (name == "Made")
            return {this, &TTestForm::Made};
        if (name == "Gone")
            return {this, &TTestForm::Gone};
        if (name == "CellClick")
            return {this, &TTestForm::CellClick};
        if (name == "Ticked")
            return {this, &TTestForm::Ticked};
        return {};
    }
    // Gives null when the component found is of another class than T. The tests use the result
    // unchecked, so a misspelt name or wrong type ends in a null dereference, not in a failed
    // expectation.
    template <class T> T* Find(std::string_view name) const { return dynamic_cast<T*>(FindComponent(name)); }
};

// The gaps matter as much as the values: Area has no OnClick and so is the inert panel, Text has
// no colour and Cell no font, so both must take them from Area. Giving any of these a value of its
// own would empty the test that relies on the gap.
const TControlDescription ROWS[] = {
    {.Name = "Form",
     .Kind = TKind::Form,
     .Left = 10,
     .Top = 20,
     .Width = 300,
     .Height = 200,
     .Color = clLime,
     .Font = TFontDescription{clWindowText, false},
     .OnCreate = "Made",
     .OnDestroy = "Gone"},
    {.Name = "Area",
     .Kind = TKind::Panel,
     .Parent = "Form",
     .Width = 100,
     .Height = 100,
     .Color = clFuchsia,
     .Font = TFontDescription{clNavy, true}},
    {.Name = "Cell",
     .Kind = TKind::Panel,
     .Parent = "Area",
     .Width = 25,
     .Height = 25,
     .Caption = "1",
     .Color = clBtnFace,
     .OnClick = "CellClick"},
    {.Name = "Text", .Kind = TKind::Label, .Parent = "Area", .Width = 20, .Height = 13},
    {.Name = "Box", .Kind = TKind::ComboBox, .Parent = "Form", .Width = 57, .Height = 21, .Caption = "<...>"},
    {.Name = "Clock", .Kind = TKind::Timer, .Parent = "Form", .Interval = 20, .OnTimer = "Ticked"},
};

class Toolkit : public ::testing::Test {
protected:
    // Declared before App, which is built on it, so that it is also destroyed after App.
    THeadlessBackend Backend;
    TApplication App{Backend};

    // The selector's handler is bound only after CreateForm returns. Text set while the form
    // loads, such as the designed "<...>", therefore leaves no entry, and a fresh form's Calls
    // holds just "create".
    TTestForm& Make() {
        App.CreateForm(TTestForm::Reference, TDescription(ROWS));
        TTestForm& form = *TTestForm::Reference;
        form.Find<TComboBox>("Box")->OnTextChanged = {&form, &TTestForm::Changed};
        return form;
    }
};

TEST_F(Toolkit, TheReferenceHoldsTheFormBeforeItsConstructionRuns) {
    TTestForm& form = Make();
    EXPECT_EQ(TTestForm::SeenDuringConstruction, &form);
    EXPECT_EQ(TTestForm::SeenInOnCreate, &form);
    EXPECT_EQ(App.MainForm(), &form);
    EXPECT_EQ(form.Calls, std::vector<std::string>{"create"});
}

TEST_F(Toolkit, SettingTheColourAPanelHasRepaintsNothing) {
    TTestForm& form = Make();
    auto* cell = form.Find<TPanel>("Cell");
    // A baseline, so that changes counted while the form was made do not matter. Three calls
    // follow: the first sets the colour ROWS already gave, the third repeats the second, and only
    // the second may count.
    const int before = Backend.Changes(*cell, TProperty::Color);
    cell->SetColor(clBtnFace);
    EXPECT_EQ(Backend.Changes(*cell, TProperty::Color), before);
    cell->SetColor(clRed);
    cell->SetColor(clRed);
    EXPECT_EQ(Backend.Changes(*cell, TProperty::Color), before + 1);
    EXPECT_EQ(cell->Color(), clRed);
}

TEST_F(Toolkit, AParentsNewColourReachesTheLabelsOnIt) {
    TTestForm& form = Make();
    auto* area = form.Find<TPanel>("Area");
    auto* label = form.Find<TLabel>("Text");
    auto* cell = form.Find<TPanel>("Cell");
    EXPECT_EQ(label->Color(), clFuchsia);
    const int cellChanges = Backend.Changes(*cell, TProperty::Color);
    area->SetColor(clYellow);
    EXPECT_EQ(label->Color(), clYellow);
    // Compared with a plain 1, not a baseline: taking the colour from Area at creation must not
    // count as a change of the label.
    EXPECT_EQ(Backend.Changes(*label, TProperty::Color), 1);
    EXPECT_EQ(Backend.Changes(*cell, TProperty::Color), cellChanges) << "a panel keeps its own colour";
    EXPECT_EQ(cell->Font().Color, clNavy);
    EXPECT_TRUE(cell->Font().Bold);
}

// The list must hold one click only: the click on Area leaves nothing, and the click on Cell is
// not passed on to its parent as well.
TEST_F(Toolkit, AClickRunsTheBoundHandlerOnlyAndAnInertPanelIgnoresIt) {
    TTestForm& form = Make();
    Backend.Click(*form.Find<TPanel>("Area"));
    Backend.Click(*form.Find<TPanel>("Cell"));
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"create", "click Cell"}));
}

TEST_F(Toolkit, TheSelectorReportsEveryChangeOfItsText) {
    TTestForm& form = Make();
    auto* box = form.Find<TComboBox>("Box");
    // Drops "create", so that the list below holds text reports alone.
    form.Calls.clear();
    // Nine calls, five reports. Emptying the list and the text gives one report between them,
    // adding items gives none, and selecting, choosing and typing give one each, whether the
    // change comes from code or from the user.
    box->ClearItems();
    box->SetText("");
    box->AddItem("$3BC");
    box->AddItem("$278");
    box->SetItemIndex(0);
    Backend.Choose(*box, 1);
    Backend.Type(*box, "$27");
    Backend.Type(*box, "$278 ");
    box->SetText("$278 "); // unchanged: no report
    EXPECT_EQ(form.Calls,
              (std::vector<std::string>{"text ", "text $3BC", "text $278", "text $27", "text $278 "}));
    // The typed "$278 " ends in a blank, so it equals no item: the match is exact, without
    // trimming.
    EXPECT_EQ(box->ItemIndex(), -1);
    box->SetText("$3BC");
    EXPECT_EQ(box->ItemIndex(), 0) << "the text of an item selects it";
}

TEST_F(Toolkit, TheTimerTicksOnlyWhileArmed) {
    TTestForm& form = Make();
    auto* clock = form.Find<TTimer>("Clock");
    // ROWS says nothing of the timer being enabled, so this also fixes the default: a timer starts
    // armed.
    EXPECT_EQ(Backend.ArmedWhenRealised, std::vector<std::string>{"Clock"});
    EXPECT_TRUE(Backend.Tick(*clock));
    clock->SetEnabled(false);
    EXPECT_FALSE(Backend.Tick(*clock));
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"create", "tick"}));
}

// Without the fixture, because the application has to be destroyed inside the test for the log to
// be read afterwards.
TEST(ToolkitApplication, AFormsOnDestroyRunsWhileItsControlsStillExist) {
    TTestForm::Log.clear();
    {
        THeadlessBackend backend;
        TApplication app(backend);
        app.CreateForm(TTestForm::Reference, TDescription(ROWS));
        // Terminating before Run lets Run come back instead of waiting for events.
        app.Terminate();
        app.Run();
        EXPECT_TRUE(backend.QuitRequested());
        EXPECT_TRUE(TTestForm::Reference->Visible()) << "the run step still shows the main window";
        // Run returning does not destroy the form; that happens when the application leaves the
        // scope.
        EXPECT_TRUE(TTestForm::Log.empty());
    }
    EXPECT_EQ(TTestForm::Log, std::vector<std::string>{"destroy, Cell still there"});
    EXPECT_EQ(Application, nullptr);
}

// Closing: the form's window takes its controls' windows with it in one
// pass; taken down one by one, each would cost the closing window a repaint.
TEST(ToolkitApplication, TheFormsCounterpartGoesAfterOnDestroyAndBeforeTheControls) {
    THeadlessBackend backend;
    // A value the handler would not leave, so that the 0 expected below proves OnDestroy ran and
    // is not left over from an earlier test.
    TTestForm::ReleasedBeforeOnDestroy = 99;
    {
        TApplication app(backend);
        app.CreateForm(TTestForm::Reference, TDescription(ROWS));
        app.Terminate();
        app.Run();
    }
    EXPECT_EQ(TTestForm::ReleasedBeforeOnDestroy, 0u);
    std::vector<std::string> expected{"Form"};
    // Walks the creation order backwards and stops before its first entry, the form, which is
    // already at the head. Forms and controls made as Form, Area, Cell would give Form, Cell,
    // Area. The next check confirms that the skipped entry is the form.
    expected.insert(expected.end(), backend.RealiseOrder.rbegin(), backend.RealiseOrder.rend() - 1);
    EXPECT_EQ(backend.RealiseOrder.front(), "Form");
    EXPECT_EQ(backend.ReleaseOrder, expected) << "the form first, then its controls newest first";
}

} // namespace

namespace ui {
// GoogleTest finds PrintTo through the argument's namespace, so it stands in ui and outside the
// unnamed namespace. Failed comparisons then show the four edges.
void PrintTo(const TScreenRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
} // namespace ui

// Where the window goes on the screen: kept where it fits the work area,
// else moved, never shrunk, to fit. The frame is the main window's at its
// designed place (261, 62; 557 x 602 with caption and menu bar), the work
// areas those of screens in the logical pixels a program unaware of display
// scaling sees.
TEST(FitOnWorkArea, KeepsAWindowThatFitsAndMovesOneThatWouldFallOffWithoutShrinkingIt) {
    const TScreenRect designed{261, 62, 818, 664};
    struct TCase {
        const char* Screen;
        TScreenRect Frame, Work, Expected;
    } cases[] = {
        {"1920 x 1080 at 100 %, taskbar below", designed, {0, 0, 1920, 1040}, designed},
        {"1024 x 768 at 100 %: fits to the pixel", {261, 62, 818, 664}, {0, 0, 1024, 664}, designed},
        {"1366 x 768 at 125 % (1093 x 614), taskbar below", designed, {0, 0, 1093, 576}, {261, 0, 818, 602}},
        {"1920 x 1080 at 175 % (1097 x 617), taskbar below", designed, {0, 0, 1097, 590}, {261, 0, 818, 602}},
        {"1280 x 720 at 100 %, a tall taskbar: moved up just enough",
         designed,
         {0, 0, 1280, 648},
         {261, 62 - 16, 818, 664 - 16}},
        {"taskbar at the top", designed, {0, 80, 1920, 1080}, {261, 80, 818, 682}},
        {"taskbar on the left", {40, 62, 597, 664}, {100, 0, 1920, 1080}, {100, 62, 657, 664}},
        {"800 x 600: taller and too far right", designed, {0, 0, 800, 560}, {243, 0, 800, 602}},
        {"narrower than the window too: its corner at the work area's",
         designed,
         {0, 0, 500, 500},
         {0, 0, 557, 602}},
        {"a monitor left of the main one, past its left edge",
         {-1400, 62, -843, 664},
         {-1280, 0, 0, 984},
         {-1280, 62, -723, 664}},
        {"a monitor left of the main one, past its right edge",
         {-300, 62, 257, 664},
         {-1280, 0, 0, 984},
         {-557, 62, 0, 664}},
        {"a monitor above, past its top",
         {261, -1100, 818, -498},
         {0, -1024, 1280, -40},
         {261, -1024, 818, -422}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Screen);
        // Each axis is settled separately. On 800 x 560 the right edge 818 is 18 too far, so the
        // left goes from 261 to 243; the height 602 exceeds 560, so the top goes to the work
        // area's top, 0, and the bottom hangs over at 602. When a side does not fit, the top or
        // left edge wins, which keeps the caption in reach.
        const TScreenRect placed = FitOnWorkArea(c.Frame, c.Work);
        EXPECT_EQ(placed.Left, c.Expected.Left);
        EXPECT_EQ(placed.Top, c.Expected.Top);
        EXPECT_EQ(placed.Right - placed.Left, c.Frame.Right - c.Frame.Left) << "never narrower";
        EXPECT_EQ(placed.Bottom - placed.Top, c.Frame.Bottom - c.Frame.Top) << "never lower";
        EXPECT_EQ(placed, c.Expected);
    }
}
