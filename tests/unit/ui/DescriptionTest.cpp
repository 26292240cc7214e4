// The window description against the layout of the window: the grid is
// checked from its rules (containers by row and column, cells by pin, the
// place of a cell in its container), not row by row, and the built form is
// checked for what only building shows (parents, stacking, bindings).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

#include "Cp1251.h"
#include "Headless.h"
#include "TFakeOs.h"
#include "Unit1.h"

using namespace ui;
using namespace ui::literals;

namespace {

// Searches the table from the front and returns a reference to the first row of that name. A
// missing name is reported but does not stop the test: the caller gets an empty row, and its own
// checks then run against default values.
const TControlDescription& Row(std::string_view name) {
    for (const auto& row : FORM1_DESCRIPTION)
        if (row.Name == name)
            return row;
    // ADD_FAILURE because ASSERT macros cannot be used in a function that returns a value. The
    // static row keeps the returned reference valid after the call.
    ADD_FAILURE() << "no row " << name;
    static const TControlDescription none{};
    return none;
}

// The string is a temporary wherever it is passed straight to Row. That is enough, because Row
// needs it only for the search and returns a reference into the table, not to the name.
std::string PanelName(int number) {
    return "Panel" + std::to_string(number);
}

// The index into this array, not the pin number, ties the tables together. Index / 4 is the row of
// containers and index % 4 the place inside the container, so the order must match CELLS. Pin 14
// has index 9: container row 2, place 1.
constexpr std::array<int, 12> PINS = {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17};

// The enumerators index COLUMN_RULES, CONTAINERS and CELLS, so their order is the column order of
// all three. COLUMNS stands last and so equals the number of real columns, 6; a new column goes
// before it.
enum TColumn { SWITCH, CYCLE, INCREMENT, DECREMENT, DISPLAY, STOP, COLUMNS };

// Geometry that the containers and cells of one column share. CellLeft counts from the container's
// edge. A narrower cell is centred: 8 + 25 + 8 = 41, and for the displays 8 + 49 + 8 = 65. The
// increment and decrement cells start at 0 and fill the whole 41.
struct TColumnRule {
    int ContainerLeft;
    int ContainerWidth;
    int CellLeft;
    int CellWidth;
    // False for the display column alone. CellsByPin then expects an empty OnClick instead of a
    // handler name.
    bool Clickable;
};
constexpr TColumnRule COLUMN_RULES[COLUMNS] = {
    {16, 41, 8, 25, true},  {72, 41, 8, 25, true},   {112, 41, 0, 41, true},
    {152, 41, 0, 41, true}, {192, 65, 8, 49, false}, {272, 41, 8, 25, true},
};

// Panel numbers follow no formula, so they are listed. Row r holds the cells of the pins PINS[4 *
// r] to PINS[4 * r + 3]: row 1 is pins 5 to 8, and its display container is Panel40.
constexpr int CONTAINERS[3][COLUMNS] = {
    {6, 56, 61, 66, 4, 71},
    {14, 2, 36, 42, 40, 47},
    {13, 23, 89, 94, 80, 99},
};
// The rows are 112 apart while a container is 113 high, so neighbours share one pixel line: 80 +
// 113 = 193, one past the next top at 192.
constexpr int ROW_TOPS[3] = {80, 192, 304};

// Per pin, in pin order: switch, cycle, increment, decrement, display, stop.
constexpr int CELLS[12][COLUMNS] = {
    {9, 57, 62, 67, 76, 72},   {10, 58, 63, 68, 77, 73},  {11, 59, 64, 69, 78, 74},
    {12, 60, 65, 70, 79, 75},  {15, 3, 37, 43, 52, 48},   {16, 5, 38, 44, 53, 49},
    {17, 7, 39, 45, 54, 50},   {18, 8, 41, 46, 55, 51},   {19, 85, 90, 95, 81, 100},
    {20, 86, 91, 96, 82, 101}, {21, 87, 92, 97, 83, 102}, {22, 88, 93, 98, 84, 103},
};

// EXPECT rather than ASSERT, so a misplaced control reports all its wrong bounds in one run. The
// name in each message tells which pass of a caller's loop failed.
void ExpectBounds(const TControlDescription& row, int left, int top, int width, int height) {
    EXPECT_EQ(row.Left, left) << row.Name;
    EXPECT_EQ(row.Top, top) << row.Name;
    EXPECT_EQ(row.Width, width) << row.Name;
    EXPECT_EQ(row.Height, height) << row.Name;
}

// Checks a font the row sets itself. A row that takes its parent's font has no value here and
// fails; callers test that case with has_value() directly.
void ExpectFont(const TControlDescription& row, TColor color, bool bold) {
    // The assertion guards the dereferences below. It leaves only this helper, so the calling test
    // goes on with its next check.
    ASSERT_TRUE(row.Font.has_value()) << row.Name << " should have a font of its own";
    EXPECT_EQ(row.Font->Color, color) << row.Name;
    EXPECT_EQ(row.Font->Bold, bold) << row.Name;
}

// Row stops at the first match, so a second row of the same name would stay unseen by the other
// tests. This one walks the whole table instead.
TEST(Form1Description, EveryControlOnceUnderItsName) {
    std::map<TKind, int> kinds;
    std::set<std::string_view> names;
    for (const auto& row : FORM1_DESCRIPTION) {
        // insert().second is false when the name is already in the set.
        EXPECT_TRUE(names.insert(row.Name).second) << "twice: " << row.Name;
        ++kinds[row.Kind];
    }
    // A gap in the numbering together with one extra panel would still give 111 panels below;
    // looking up each number catches that.
    for (int n = 1; n <= 111; ++n)
        EXPECT_TRUE(names.count(PanelName(n))) << PanelName(n);
    // operator[] gives 0 for a kind that never occurred, so a missing kind fails as a plain
    // mismatch.
    EXPECT_EQ(kinds[TKind::Form], 1);
    EXPECT_EQ(kinds[TKind::Panel], 111);
    EXPECT_EQ(kinds[TKind::Label], 8);
    EXPECT_EQ(kinds[TKind::GroupBox], 1);
    EXPECT_EQ(kinds[TKind::ComboBox], 1);
    EXPECT_EQ(kinds[TKind::MainMenu], 1);
    EXPECT_EQ(kinds[TKind::MenuItem], 3);
    EXPECT_EQ(kinds[TKind::Timer], 1);
}

TEST(Form1Description, Frame) {
    const auto& form = Row("Form1");
    // Compares addresses: the form has to be the first row of the table, not just be somewhere in
    // it.
    EXPECT_EQ(&form, &FORM1_DESCRIPTION.front());
    ExpectBounds(form, 261, 62, 551, 555);
    EXPECT_EQ(form.Caption, "Устанавить/Cнять напряжение 5вольт на ножках LPT с различной длительностью"_cp);
    // The offset counts one byte per character: "Устанавить/" takes 11, so the pair starts at 11.
    // In UTF-8 the ten Cyrillic letters would take two bytes each and the pair would start at 21.
    EXPECT_EQ(form.Caption.substr(11, 2), "C\xED") << "Latin C, then Cyrillic";
    EXPECT_EQ(form.Color, clLime);
    ExpectFont(form, clWindowText, false);
    EXPECT_EQ(form.BorderStyle, TBorderStyle::bsSingle);
    // The description links by name only. That the names turn into the real menu and handlers is
    // checked on the built form, in MenuOnTheFormAndTimerArmedAsItIsBuilt.
    EXPECT_EQ(form.Menu, "MainMenu1");
    EXPECT_EQ(form.OnCreate, "FormCreate");
    EXPECT_EQ(form.OnDestroy, "FormDestroy");

    const auto& panel1 = Row("Panel1");
    EXPECT_EQ(panel1.Parent, "Form1");
    ExpectBounds(panel1, 24, 24, 505, 513);
    EXPECT_EQ(panel1.BorderStyle, TBorderStyle::bsSingle);
    EXPECT_EQ(panel1.Color, clGreen);
    ExpectFont(panel1, clWhite, false);
    EXPECT_EQ(panel1.Caption, "");

    const auto& combo = Row("ComboBox1");
    EXPECT_EQ(combo.Kind, TKind::ComboBox);
    EXPECT_EQ(combo.Parent, "Panel1");
    ExpectBounds(combo, 16, 13, 57, 21);
    EXPECT_EQ(combo.Color, clInfoBk);
    // No value means the parent's font applies; ControlsTakeTheirParentsColourAndFont checks the
    // colour that results.
    EXPECT_FALSE(combo.Font.has_value()) << "white text from Panel1";
    EXPECT_EQ(combo.Hint, "Адрес текущего базового порта LPT"_cp);
    EXPECT_EQ(combo.ItemHeight, 13);
    // The designed text, which a finished start-up replaces with the first port found or with an
    // empty text.
    EXPECT_EQ(combo.Caption, "<...>");
    EXPECT_TRUE(combo.OnClick.empty());

    const auto& box = Row("GroupBox1");
    EXPECT_EQ(box.Parent, "Panel1");
    ExpectBounds(box, 16, 56, 465, 433);
    EXPECT_EQ(box.Caption, "  Установить/снять напряжение 5вольт  "_cp);
    EXPECT_EQ(box.Color, clHighlightText);
    ExpectFont(box, clBlack, false);

    const auto& timer = Row("Timer1");
    EXPECT_EQ(timer.Kind, TKind::Timer);
    EXPECT_EQ(timer.Interval, 20u);
    EXPECT_EQ(timer.OnTimer, "Timer1Timer");
}

// Captions are compared whole, so their spelling counts as much as their blanks. A word corrected
// in only one of the two places, here or in the description, makes this test fail.
TEST(Form1Description, LabelsKeepTheirBlanks) {
    struct TCase {
        const char* Name;
        const char* Parent;
        int Left, Top, Width;
        std::string_view Caption;
    };
    const TCase cases[] = {
        {"Label1", "Panel1", 83, 17, 141, "Установленные  порты LPT"_cp},
        {"Label6", "Panel1", 320, 8, 114, "Константы  задержки "_cp},
        {"Label2", "GroupBox1", 24, 24, 216, "Устанавить или снять напряжение 5вольт"_cp},
        {"Label3", "GroupBox1", 24, 40, 204, "на 1,2,3,4,5,6,7,8,9,14,16,17  ножках LPT"_cp},
        {"Label9", "GroupBox1", 24, 64, 22, "Вкл."_cp},
        {"Label10", "GroupBox1", 80, 64, 26, "Цикл"_cp},
        {"Label4", "GroupBox1", 112, 64, 143, "Измениние  длит. задержки"_cp},
        {"Label5", "GroupBox1", 280, 64, 24, "Стоп"_cp},
    };
    for (const auto& c : cases) {
        const auto& row = Row(c.Name);
        EXPECT_EQ(row.Kind, TKind::Label) << c.Name;
        EXPECT_EQ(row.Parent, c.Parent) << c.Name;
        // The height is not in the table because all eight labels share it: 13.
        ExpectBounds(row, c.Left, c.Top, c.Width, 13);
        EXPECT_EQ(row.Caption, c.Caption) << c.Name;
        EXPECT_FALSE(row.Color.has_value()) << c.Name << " shows its parent's colour";
        EXPECT_FALSE(row.Font.has_value()) << c.Name << " uses its parent's font";
    }
}

// Covers the 18 containers, 3 rows of 6 columns. Position and size come from the column rule and
// the row top, so only the panel numbers are listed one by one.
TEST(Form1Description, ContainersByRowAndColumn) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < COLUMNS; ++c) {
            const auto& row = Row(PanelName(CONTAINERS[r][c]));
            EXPECT_EQ(row.Kind, TKind::Panel) << row.Name;
            EXPECT_EQ(row.Parent, "GroupBox1") << row.Name;
            // The height fits four cells with a margin of 8 at both ends: the last cell starts at
            // 8 + 3 * 24 = 80, ends at 80 + 25 = 105, and 8 more make 113.
            ExpectBounds(row, COLUMN_RULES[c].ContainerLeft, ROW_TOPS[r], COLUMN_RULES[c].ContainerWidth,
                         113);
            EXPECT_EQ(row.Caption, " ") << row.Name;
            EXPECT_EQ(row.Color, clFuchsia) << row.Name;
            EXPECT_TRUE(row.OnClick.empty()) << row.Name;
            // The one container with a font of its own. It does not reach the cells inside, since
            // CellsByPin requires each cell to set its own font too.
            if (row.Name == "Panel14")
                ExpectFont(row, clNavy, true);
            else
                EXPECT_FALSE(row.Font.has_value()) << row.Name;
        }
    }
}

// Checks the 72 cells, 12 pins by 6 columns, deriving each expected value from the pin's index and
// the column. The few cells that break the pattern are spelled out as conditions.
TEST(Form1Description, CellsByPin) {
    for (int i = 0; i < 12; ++i) {
        const int pin = PINS[i];
        // Pin 7 has index 6, so it lies in container row 1 at slot 2, and its cells start at 8 +
        // 24 * 2 = 56 inside their containers.
        const int r = i / 4;
        const int slot = i % 4;
        // Pin 5 alone has a leading blank in its caption, and it has it in all three columns that
        // show the number: switch, cycle and stop.
        const std::string number = pin == 5 ? " 5" : std::to_string(pin);
        for (int c = 0; c < COLUMNS; ++c) {
            const auto& row = Row(PanelName(CELLS[i][c]));
            const auto& rule = COLUMN_RULES[c];
            EXPECT_EQ(row.Parent, PanelName(CONTAINERS[r][c])) << row.Name;
            ExpectBounds(row, rule.CellLeft, 8 + 24 * slot, rule.CellWidth, 25);
            // Switch, cycle and stop cells fall through to the pin number. A display is designed
            // with one blank, not with an empty caption.
            const std::string caption = c == INCREMENT   ? "+100"
                                        : c == DECREMENT ? "-100"
                                        : c == DISPLAY   ? " "
                                                         : number;
            EXPECT_EQ(row.Caption, caption) << row.Name;
            // Panel57, the cycle cell of pin 1, is the only cell of another colour.
            EXPECT_EQ(row.Color, row.Name == "Panel57" ? clInactiveBorder : clBtnFace) << row.Name;
            // A display is navy for every pin, so it is tested first. clBlack and clWindowText are
            // different values even where they look alike on screen, hence the exact list: the
            // switches of pins 5 to 8 and the cycle cell of pin 5.
            TColor fontColor = clWindowText;
            if (c == DISPLAY)
                fontColor = clNavy;
            else if ((c == SWITCH && pin >= 5 && pin <= 8) || (c == CYCLE && pin == 5))
                fontColor = clBlack;
            ExpectFont(row, fontColor, true);
            // A clickable cell names its handler after itself, such as "Panel62Click".
            EXPECT_EQ(row.OnClick, rule.Clickable ? std::string(row.Name) + "Click" : "") << row.Name;
        }
    }
    // Pin 8's increment cell is Panel41; Panel40 is a container.
    EXPECT_EQ(Row("Panel41").Parent, "Panel36");
    EXPECT_EQ(Row("Panel40").Parent, "GroupBox1");
}

// Three groups of nested squares, one beside each row of containers. Two are chains of four
// panels; in the first, Panel25 is a child of GroupBox1 and starts a chain of its own.
TEST(Form1Description, RingsNestExceptPanel25) {
    struct TCase {
        int Panel;
        const char* Parent;
        int Left, Top, Width, Height;
    };
    // Each inner panel sits at 16, 16 and is 32 smaller both ways: 113 by 121, 81 by 89, 49 by 57,
    // 17 by 25. Panel25 looks nested all the same: 344 = 328 + 16 and 80 = 64 + 16, measured from
    // Panel24's corner.
    const TCase cases[] = {
        {24, "GroupBox1", 328, 64, 113, 121},  {25, "GroupBox1", 344, 80, 81, 89},
        {26, "Panel25", 16, 16, 49, 57},       {27, "Panel26", 16, 16, 17, 25},
        {28, "GroupBox1", 328, 184, 113, 121}, {29, "Panel28", 16, 16, 81, 89},
        {30, "Panel29", 16, 16, 49, 57},       {31, "Panel30", 16, 16, 17, 25},
        {32, "GroupBox1", 328, 304, 113, 121}, {33, "Panel32", 16, 16, 81, 89},
        {34, "Panel33", 16, 16, 49, 57},       {35, "Panel34", 16, 16, 17, 25},
    };
    for (const auto& c : cases) {
        const auto& row = Row(PanelName(c.Panel));
        EXPECT_EQ(row.Parent, c.Parent) << row.Name;
        ExpectBounds(row, c.Left, c.Top, c.Width, c.Height);
        EXPECT_EQ(row.Caption, " ") << row.Name;
        EXPECT_EQ(row.Color, clBtnFace) << row.Name;
        EXPECT_FALSE(row.Font.has_value()) << row.Name;
        EXPECT_TRUE(row.OnClick.empty()) << row.Name;
    }
}

TEST(Form1Description, SweepAndPresetPanels) {
    struct TCase {
        int Panel;
        const char* Parent;
        int Left, Top, Width, Height;
        std::string_view Caption;
        // The presets lie on Panel1, whose font is white, so they need their own black bold one.
        // The sweep panels lie on GroupBox1, whose font is already black.
        bool OwnFont;
    };
    const TCase cases[] = {
        {104, "GroupBox1", 256, 16, 137, 17, "Перекл. с лево на право"_cp, false},
        {106, "GroupBox1", 400, 16, 41, 17, "Стоп"_cp, false},
        {105, "GroupBox1", 256, 40, 137, 17, "Перекл. с право на лево "_cp, false},
        {107, "GroupBox1", 400, 40, 41, 17, "Стоп"_cp, false},
        {108, "Panel1", 280, 24, 41, 25, "250", true},
        {109, "Panel1", 328, 24, 41, 25, "500", true},
        {110, "Panel1", 376, 24, 41, 25, "1000", true},
        {111, "Panel1", 424, 24, 41, 25, "2000", true},
    };
    for (const auto& c : cases) {
        const auto& row = Row(PanelName(c.Panel));
        EXPECT_EQ(row.Parent, c.Parent) << row.Name;
        ExpectBounds(row, c.Left, c.Top, c.Width, c.Height);
        EXPECT_EQ(row.Caption, c.Caption) << row.Name;
        EXPECT_EQ(row.Color, clBtnFace) << row.Name;
        if (c.OwnFont)
            ExpectFont(row, clBlack, true);
        else
            EXPECT_FALSE(row.Font.has_value()) << row.Name << " uses GroupBox1's font";
        EXPECT_EQ(row.OnClick, std::string(row.Name) + "Click");
    }
}

TEST(Form1Description, MenuItems) {
    struct TCase {
        const char* Name;
        std::string_view Caption;
    };
    const TCase cases[] = {{"N1", "О программе"_cp}, {"N2", "Автор "_cp}, {"N3", "Сотрудничество "_cp}};
    for (const auto& c : cases) {
        const auto& row = Row(c.Name);
        EXPECT_EQ(row.Kind, TKind::MenuItem);
        EXPECT_EQ(row.Parent, "MainMenu1");
        // The trailing blanks of the second and third captions are part of the expected text.
        EXPECT_EQ(row.Caption, c.Caption);
        EXPECT_EQ(row.OnClick, std::string(c.Name) + "Click");
    }
}

// The form as built from the description, without its start-up.
class BuiltForm1 : public ::testing::Test {
protected:
    // The order of these members matters: the form uses the application and the OS, and the
    // application uses the backend. Members are destroyed in reverse, so the form goes first,
    // while all the others still exist.
    lpt::TFakeOs Os;
    THeadlessBackend Backend;
    TApplication App{Backend};
    TForm1 Form{&App, Os};

    // Names in the order Controls() gives them, which the stacking test reads as bottom to top.
    std::vector<std::string> ChildNames(const TControl& parent) {
        std::vector<std::string> names;
        for (const TControl* child : parent.Controls())
            names.push_back(child->Name());
        return names;
    }
};

// The blanks a retyped caption loses first survive from the description
// into the built controls: leading, trailing and doubled.
TEST_F(BuiltForm1, CaptionsKeepTheirBlanksIntoTheControls) {
    struct TCase {
        const char* Name;
        std::string_view Caption;
    };
    // GroupBox1's expected caption is read from the description, whose literal the Frame test
    // already checks. Here only the way from the table into the control is in question.
    const TCase cases[] = {
        {"Label1", "Установленные  порты LPT"_cp},
        {"Label6", "Константы  задержки "_cp},
        {"Label3", "на 1,2,3,4,5,6,7,8,9,14,16,17  ножках LPT"_cp},
        {"Panel105", "Перекл. с право на лево "_cp},
        {"GroupBox1", Row("GroupBox1").Caption},
    };
    for (const auto& c : cases) {
        // The cast gives null both for a missing component and for one that is no control, so the
        // assertion below covers both cases before the pointer is used.
        const auto* control = dynamic_cast<const TControl*>(Form.FindComponent(c.Name));
        ASSERT_NE(control, nullptr) << c.Name;
        EXPECT_EQ(control->Caption(), c.Caption) << c.Name;
    }
    const std::string_view group = Form.GroupBox1->Caption();
    // Checked apart from the description, so the blanks must be there even if both sides of the
    // comparison above had lost them.
    EXPECT_TRUE(group.starts_with("  ")) << group;
    EXPECT_TRUE(group.ends_with("  ")) << group;
}

// The whole list is compared, so a missing, added or moved child fails. The order is not numeric
// and has to be kept: Panel25 comes after Panel24 and lies within its bounds, so the other way
// round Panel24 would cover it.
TEST_F(BuiltForm1, GroupBoxChildrenStackInTheDesignedOrder) {
    const std::vector<std::string> bottomToTop = {
        "Label2",  "Label3",  "Label9",  "Label10", "Label4",   "Label5",   "Panel14",  "Panel24",
        "Panel25", "Panel28", "Panel32", "Panel40", "Panel2",   "Panel36",  "Panel42",  "Panel47",
        "Panel56", "Panel61", "Panel66", "Panel71", "Panel4",   "Panel80",  "Panel6",   "Panel13",
        "Panel23", "Panel89", "Panel94", "Panel99", "Panel104", "Panel105", "Panel106", "Panel107",
    };
    EXPECT_EQ(ChildNames(*Form.GroupBox1), bottomToTop);
    EXPECT_EQ(Form.Panel25->Parent(), Form.GroupBox1);
    EXPECT_TRUE(Form.Panel24->Controls().empty());
    EXPECT_EQ(ChildNames(*Form.Panel56),
              (std::vector<std::string>{"Panel57", "Panel58", "Panel59", "Panel60"}));
    EXPECT_EQ(Form.Panel108->Parent(), Form.Panel1);
}

// The bound panels are 60 cells (12 pins by 5 clickable columns) and 8 sweep and preset panels.
// The inert ones are 12 displays, 18 containers, 12 ring panels and Panel1: 43, and 68 + 43 = 111.
TEST_F(BuiltForm1, SixtyEightPanelsBoundToTheirNamesakesAndFortyThreeInert) {
    int bound = 0;
    int inert = 0;
    std::set<std::string> handlers;
    for (std::size_t i = 0; i < Form.ComponentCount(); ++i) {
        auto* panel = dynamic_cast<TPanel*>(Form.Components(i));
        if (!panel)
            continue;
        if (!panel->OnClick) {
            ++inert;
            continue;
        }
        ++bound;
        const std::string method = panel->Name() + "Click";
        // Both sides come from the same name lookup, so this shows only that the panel got what
        // its name stands for. The second loop shows that the names lead to different methods.
        EXPECT_EQ(panel->OnClick, Form.MethodAddress(method)) << panel->Name();
        handlers.insert(method);
    }
    EXPECT_EQ(bound, 68);
    EXPECT_EQ(inert, 43);
    // Distinct methods behind distinct names.
    std::vector<TNotifyEvent> methods;
    // Each method is compared with those kept so far, which needs nothing of TNotifyEvent but
    // equality. Two names registered for one method would pass the loop above and fail here.
    for (const auto& name : handlers) {
        const TNotifyEvent event = Form.MethodAddress(name);
        EXPECT_EQ(std::count(methods.begin(), methods.end(), event), 0) << name;
        methods.push_back(event);
    }
    // Names of inert panels, the frame and the display of pin 1, must yield an empty event.
    EXPECT_FALSE(Form.MethodAddress("Panel1Click"));
    EXPECT_FALSE(Form.MethodAddress("Panel76Click"));
}

// Reads the values that result on the built controls, where a row without a colour or font has
// taken its parent's.
TEST_F(BuiltForm1, ControlsTakeTheirParentsColourAndFont) {
    EXPECT_EQ(Form.Label1->Color(), clGreen);
    EXPECT_EQ(Form.Label1->Font().Color, clWhite);
    EXPECT_EQ(Form.Label2->Color(), clHighlightText);
    EXPECT_EQ(Form.Label2->Font().Color, clBlack);
    EXPECT_EQ(Form.ComboBox1->Font().Color, clWhite);
    EXPECT_EQ(Form.ComboBox1->Text(), "<...>");
    // Panel27 reaches GroupBox1's font through two parents that have none of their own either,
    // Panel26 and Panel25.
    EXPECT_EQ(Form.Panel27->Font(), Form.GroupBox1->Font());
    EXPECT_EQ(Form.Panel104->Font().Bold, false);
    EXPECT_EQ(Form.Panel57->Color(), clInactiveBorder);
    // A mix of own and inherited fonts: Panel9 and Panel76 set their own colour and weight, Label6
    // takes Panel1's. Face and height must be the same for all of them.
    for (const TFont& font : {Form.Font(), Form.Panel9->Font(), Form.Label6->Font(), Form.Panel76->Font()}) {
        EXPECT_EQ(font.Name, "MS Sans Serif");
        EXPECT_EQ(font.Height, -11);
    }
}

TEST_F(BuiltForm1, MenuOnTheFormAndTimerArmedAsItIsBuilt) {
    ASSERT_EQ(Form.Menu(), Form.MainMenu1);
    // ASSERT, because the items are indexed below.
    ASSERT_EQ(Form.MainMenu1->Items().size(), 3u);
    EXPECT_EQ(Form.MainMenu1->Items()[0], Form.N1);
    EXPECT_EQ(Form.MainMenu1->Items()[2], Form.N3);
    EXPECT_EQ(Backend.ArmedWhenRealised, std::vector<std::string>{"Timer1"});
    EXPECT_EQ(Form.Timer1->Interval(), 20u);
    EXPECT_EQ(Form.Timer1->OnTimer, Form.MethodAddress("Timer1Timer"));
    EXPECT_EQ(Form.OnCreate, Form.MethodAddress("FormCreate"));
    EXPECT_EQ(Form.OnDestroy, Form.MethodAddress("FormDestroy"));
}

} // namespace
