// e2espy: the end-to-end tests' eyes inside Wine. It reads what a person
// sees of the running lpttest.exe (window captions, rectangles, box texts,
// the selector's list) through Win32, and prints the window description's
// expectations in the same form. Output is UTF-8, one record a line,
// fields separated by tabs. Arguments are ASCII only.
//
//   e2espy layout      every panel of the description: id, name, screen
//                      rectangle it must have (x y w h), its colour as rrggbb
//   e2espy controls    every child window of the main window: id, class,
//                      screen rectangle (x y w h)
//   e2espy texts       every child window of the main window: id, class,
//                      its window text (a panel's caption)
//   e2espy windows     visible top-level windows of other processes:
//                      hwnd, class, caption
//   e2espy boxes       message boxes: hwnd, caption, text, buttons, icons,
//                      1 when it stays above other windows (topmost), else 0
//   e2espy hints       the main window's hint windows (tooltips, shown or
//                      not): hwnd, class, the class of the window they are
//                      owned by
//   e2espy selector    the port selector: text, then one line per item
//   e2espy press HWND  presses the OK button of a message box
//   e2espy frame       the main window: its rectangle (x y w h), then its
//                      client area's size (w h)
//   e2espy stacking    per control with children: its name, the children's
//                      ids bottom to top as described, then as realised
//   e2espy rows        per pin in pin order, from the program's own tables:
//                      pin, register offset, mask, 1 when +5 V while the bit
//                      is set, then its switch, cycle, increment, decrement,
//                      delay display and stop panels by name (their places
//                      are in layout)
//   e2espy sweeps      per sweep: direction, start panel, stop panel, the
//                      pins of one pass in order (blank-separated)
//   e2espy delays      per pin in pin order: pin, what its delay display
//                      shows (twelve windows read, not all of them as texts)
//
// Exit code 0, or 1 when the main window is not there.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Toolkit.h"
#include "Unit1.h"

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    // One record a line: line breaks inside a text are shown as \n.
    std::string escaped;
    for (char c : text) {
        if (c == '\n')
            escaped += "\\n";
        else if (c != '\r')
            escaped += c;
    }
    return escaped;
}

// WM_GETTEXT itself: GetWindowText does not ask another process's window.
std::wstring Text(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

HWND MainWindow() {
    return FindWindowW(L"TForm1", nullptr);
}

// Where a row's control lies on the screen: the form's client origin plus
// every parent's offset; a single-border panel's client area starts inside
// its 2-pixel sunken edge.
int Layout() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    POINT origin = {0, 0};
    ClientToScreen(form, &origin);
    std::map<std::string_view, POINT> clientOrigin;
    clientOrigin[FORM1_DESCRIPTION.front().Name] = origin;
    for (const auto& row : FORM1_DESCRIPTION) {
        if (row.Kind == ui::TKind::Form || row.Kind == ui::TKind::MainMenu ||
            row.Kind == ui::TKind::MenuItem || row.Kind == ui::TKind::Timer)
            continue;
        const POINT parent = clientOrigin.at(row.Parent);
        const POINT at = {parent.x + row.Left, parent.y + row.Top};
        const int edge = row.BorderStyle == ui::TBorderStyle::bsSingle ? 2 : 0;
        clientOrigin[row.Name] = {at.x + edge, at.y + edge};
        if (row.Kind != ui::TKind::Panel)
            continue;
        ui::TColor color = row.Color.value_or(ui::clBtnFace);
        COLORREF rgb = ui::IsSystemColor(color) ? GetSysColor(static_cast<int>(color & 0xFF)) : color;
        std::printf("%d\t%.*s\t%ld %ld %d %d\t%02x%02x%02x\n", ui::ControlId(row.Name),
                    static_cast<int>(row.Name.size()), row.Name.data(), at.x, at.y, row.Width, row.Height,
                    GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    }
    return 0;
}

BOOL CALLBACK PrintChild(HWND window, LPARAM) {
    RECT rect;
    GetWindowRect(window, &rect);
    std::printf("%d\t%s\t%ld %ld %ld %ld\n", GetDlgCtrlID(window), Utf8(ClassOf(window)).c_str(), rect.left,
                rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return TRUE;
}

int Controls() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    EnumChildWindows(form, &PrintChild, 0);
    return 0;
}

BOOL CALLBACK PrintText(HWND window, LPARAM) {
    std::printf("%d\t%s\t%s\n", GetDlgCtrlID(window), Utf8(ClassOf(window)).c_str(),
                Utf8(Text(window)).c_str());
    return TRUE;
}

int Texts() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    EnumChildWindows(form, &PrintText, 0);
    return 0;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lParam) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevel() {
    std::vector<HWND> windows;
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

int Windows() {
    for (HWND window : TopLevel())
        std::printf("%p\t%s\t%s\n", static_cast<void*>(window), Utf8(ClassOf(window)).c_str(),
                    Utf8(Text(window)).c_str());
    return 0;
}

struct THints {
    DWORD Process = 0;
    std::vector<HWND> Windows;
};

BOOL CALLBACK CollectHints(HWND window, LPARAM lParam) {
    auto* hints = reinterpret_cast<THints*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == hints->Process && _wcsicmp(ClassOf(window).c_str(), TOOLTIPS_CLASSW) == 0)
        hints->Windows.push_back(window);
    return TRUE;
}

// The tooltip class is comctl32's: a hint window there means the program
// has comctl32 loaded and its controls registered.
int Hints() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    THints hints;
    GetWindowThreadProcessId(form, &hints.Process);
    EnumWindows(&CollectHints, reinterpret_cast<LPARAM>(&hints));
    for (HWND window : hints.Windows)
        std::printf("%p\t%s\t%s\n", static_cast<void*>(window), Utf8(ClassOf(window)).c_str(),
                    Utf8(ClassOf(GetWindow(window, GW_OWNER))).c_str());
    return 0;
}

struct TBoxParts {
    int Buttons = 0;
    int Icons = 0;
};

BOOL CALLBACK CountParts(HWND window, LPARAM lParam) {
    auto* parts = reinterpret_cast<TBoxParts*>(lParam);
    const std::wstring name = ClassOf(window);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (_wcsicmp(name.c_str(), L"Button") == 0 && IsWindowVisible(window))
        ++parts->Buttons;
    if (_wcsicmp(name.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(window) && SendMessageW(window, STM_GETICON, 0, 0) != 0)
        ++parts->Icons;
    return TRUE;
}

int Boxes() {
    for (HWND window : TopLevel()) {
        if (ClassOf(window) != L"#32770")
            continue;
        // The text of a message box is its static control 0xFFFF.
        HWND text = GetDlgItem(window, 0xFFFF);
        TBoxParts parts;
        EnumChildWindows(window, &CountParts, reinterpret_cast<LPARAM>(&parts));
        const bool topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        std::printf("%p\t%s\t%s\t%d\t%d\t%d\n", static_cast<void*>(window), Utf8(Text(window)).c_str(),
                    text ? Utf8(Text(text)).c_str() : "", parts.Buttons, parts.Icons, topmost ? 1 : 0);
    }
    return 0;
}

int Selector() {
    HWND form = MainWindow();
    HWND combo =
        form ? GetDlgItem(GetDlgItem(form, ui::ControlId("Panel1")), ui::ControlId("ComboBox1")) : nullptr;
    if (!combo)
        return 1;
    std::printf("%s\n", Utf8(Text(combo)).c_str());
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t item[64] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 63)
            SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        std::printf("%s\n", Utf8(item).c_str());
    }
    return 0;
}

int Frame() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    RECT window;
    RECT client;
    GetWindowRect(form, &window);
    GetClientRect(form, &client);
    std::printf("%ld %ld %ld %ld\t%ld %ld\n", window.left, window.top, window.right - window.left,
                window.bottom - window.top, client.right, client.bottom);
    return 0;
}

// The child windows of one window, bottom of the stack first.
std::string RealisedStack(HWND parent) {
    std::vector<int> ids;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ids.insert(ids.begin(), GetDlgCtrlID(child));
    std::string text;
    for (int id : ids) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(id);
    }
    return text;
}

struct TSearch {
    int Id;
    HWND Found;
};

BOOL CALLBACK MatchId(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<TSearch*>(lParam);
    if (GetDlgCtrlID(window) != search->Id)
        return TRUE;
    search->Found = window;
    return FALSE;
}

// Every control's window carries its name's id; look through the tree.
HWND Find(HWND form, std::string_view name) {
    if (name == FORM1_DESCRIPTION.front().Name)
        return form;
    TSearch search = {ui::ControlId(name), nullptr};
    EnumChildWindows(form, &MatchId, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

int Stacking() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    std::vector<std::string_view> parents;
    std::map<std::string_view, std::string> described;
    for (const auto& row : FORM1_DESCRIPTION) {
        if (row.Parent.empty() || row.Kind == ui::TKind::MenuItem || row.Kind == ui::TKind::MainMenu ||
            row.Kind == ui::TKind::Timer)
            continue;
        if (!described.count(row.Parent))
            parents.push_back(row.Parent);
        std::string& ids = described[row.Parent];
        if (!ids.empty())
            ids += ' ';
        ids += std::to_string(ui::ControlId(row.Name));
    }
    for (std::string_view parent : parents) {
        HWND window = Find(form, parent);
        std::printf("%.*s\t%s\t%s\n", static_cast<int>(parent.size()), parent.data(),
                    described[parent].c_str(), window ? RealisedStack(window).c_str() : "missing");
    }
    return 0;
}

struct TPinRow {
    int Pin;
    std::string_view Switch, Cycle, Increment, Decrement, Display, Stop;
};

#define E2ESPY_ROW_OF(X, pin, switchCell, cycleCell, incrementCell, decrementCell, display, stopCell)        \
    {pin, #switchCell, #cycleCell, #incrementCell, #decrementCell, #display, #stopCell},
constexpr TPinRow PIN_ROWS[] = {LPT_FORM1_PIN_ROWS(E2ESPY_ROW_OF, )};
#undef E2ESPY_ROW_OF

int Rows() {
    for (const TPinRow& row : PIN_ROWS) {
        const lpt::TPinInfo& info = lpt::PIN_TABLE[lpt::PinIndex(row.Pin)];
        std::printf("%d\t%u\t0x%02X\t%d", row.Pin, info.Register, info.Mask, info.HighWhenSet ? 1 : 0);
        for (std::string_view cell :
             {row.Switch, row.Cycle, row.Increment, row.Decrement, row.Display, row.Stop})
            std::printf("\t%.*s", static_cast<int>(cell.size()), cell.data());
        std::printf("\n");
    }
    return 0;
}

// The sweeps' panels by their handlers: start left to right, start right
// to left, then their stops.
#define E2ESPY_PANEL_OF(handler) std::string_view(#handler).substr(0, std::string_view(#handler).size() - 5),
constexpr std::string_view SWEEP_PANELS[] = {LPT_FORM1_SWEEP_HANDLERS(E2ESPY_PANEL_OF)};
#undef E2ESPY_PANEL_OF

int Sweeps() {
    const struct {
        const char* Name;
        lpt::TSweepDirection Direction;
    } sweeps[] = {{"left-to-right", lpt::TSweepDirection::LeftToRight},
                  {"right-to-left", lpt::TSweepDirection::RightToLeft}};
    for (int i = 0; i < 2; ++i) {
        const std::string_view start = SWEEP_PANELS[i], stop = SWEEP_PANELS[i + 2];
        std::printf("%s\t%.*s\t%.*s\t", sweeps[i].Name, static_cast<int>(start.size()), start.data(),
                    static_cast<int>(stop.size()), stop.data());
        const char* blank = "";
        for (int pin : lpt::SweepOrder(sweeps[i].Direction)) {
            std::printf("%s%d", blank, pin);
            blank = " ";
        }
        std::printf("\n");
    }
    return 0;
}

BOOL CALLBACK CollectById(HWND window, LPARAM lParam) {
    (*reinterpret_cast<std::map<int, HWND>*>(lParam))[GetDlgCtrlID(window)] = window;
    return TRUE;
}

// Only the twelve displays are asked for their text: a question to a
// window of the program waits for its UI thread, which a busy machine
// makes slow.
int Delays() {
    HWND form = MainWindow();
    if (!form)
        return 1;
    std::map<int, HWND> windows;
    EnumChildWindows(form, &CollectById, reinterpret_cast<LPARAM>(&windows));
    for (const TPinRow& row : PIN_ROWS) {
        const auto found = windows.find(ui::ControlId(row.Display));
        std::printf("%d\t%s\n", row.Pin, found != windows.end() ? Utf8(Text(found->second)).c_str() : "");
    }
    return 0;
}

int Press(const char* handle) {
    HWND box = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoull(handle, nullptr, 16)));
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok)
        ok = GetDlgItem(box, IDCANCEL);
    if (!ok)
        return 1;
    PostMessageW(ok, BM_CLICK, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: e2espy "
                   "layout|controls|texts|windows|boxes|hints|selector|frame|stacking|rows|sweeps|delays|"
                   "press HWND\n",
                   stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "layout")
        return Layout();
    if (command == "controls")
        return Controls();
    if (command == "texts")
        return Texts();
    if (command == "windows")
        return Windows();
    if (command == "boxes")
        return Boxes();
    if (command == "hints")
        return Hints();
    if (command == "selector")
        return Selector();
    if (command == "frame")
        return Frame();
    if (command == "stacking")
        return Stacking();
    if (command == "rows")
        return Rows();
    if (command == "sweeps")
        return Sweeps();
    if (command == "delays")
        return Delays();
    if (command == "press" && argc == 3)
        return Press(argv[2]);
    std::fputs("e2espy: unknown command\n", stderr);
    return 2;
}
