/*
 * Shows the toolkit's component tree as Win32 windows and feeds the operator's input back to it.
 * Realise makes a peer for a component, and that peer's constructor builds the window, menu or
 * timer from the model. A later change in the model arrives through Changed, while a window
 * message goes from WindowProc to the peer's Handle, which calls the model's Click or similar.
 * Peers share one TState with the fonts, the timers and the hidden application window, so the
 * backend must outlive them. Model text is code page 1251 and is converted to and from UTF-16 at
 * each call into the system.
 */
#include "Win32Backend.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <tuple>
#include <vector>

#include "TWin32SystemLibrary.h"

// The toolkit's own MessageBox, not the Win32 macro.
#undef MessageBox

namespace ui {

namespace {

// Fixed rather than the system's ANSI code page, so the same bytes give the same letters on a
// system set to another language.
constexpr UINT CP_CYRILLIC = 1251;

// Two passes: the first call only measures, the second fills the buffer. The length is passed
// explicitly, so the view needs no terminator. Empty text returns early because the system call
// treats a zero length as an error.
std::wstring Wide(std::string_view text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_CYRILLIC, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_CYRILLIC, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The way back for typed text. A character that code page 1251 lacks becomes a similar one or the
// system's default character, so the round trip through Wide may not restore it.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_CYRILLIC, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_CYRILLIC, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// The extra unit is room for the terminator. For "LPT1" the length is 4, the buffer 5, and the
// copy reports 4, so the resize drops the terminator again. The same resize covers a reported
// length larger than the text really is.
std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A system colour carries its index in the low byte and is looked up anew at each call, so a
// changed scheme shows at the next paint. Other values keep their low 24 bits, which are already
// in COLORREF order: 0x0000FF is red.
COLORREF ColorRef(TColor color) {
    if (IsSystemColor(color))
        return GetSysColor(static_cast<int>(color & 0xFF));
    return color & 0xFFFFFF;
}

// A brush of one colour for the length of one paint.
class TBrush {
public:
    explicit TBrush(TColor color) : FBrush(CreateSolidBrush(ColorRef(color))) {}
    ~TBrush() { DeleteObject(FBrush); }
    // A copy would delete the same brush a second time.
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;
    // Lets a temporary go straight into FillRect: it lives to the end of that full expression, so
    // the brush is still there while the fill runs.
    operator HBRUSH() const { return FBrush; }

private:
    HBRUSH FBrush;
};

// Pairs BeginPaint with EndPaint on each way out, an exception included. BeginPaint also validates
// the update region, so even a paint that draws nothing must make one of these or the system keeps
// sending WM_PAINT.
class TPaint {
public:
    explicit TPaint(HWND window) : FWindow(window) { FDc = BeginPaint(window, &FPs); }
    ~TPaint() { EndPaint(FWindow, &FPs); }
    TPaint(const TPaint&) = delete;
    TPaint& operator=(const TPaint&) = delete;
    HDC Dc() const { return FDc; }

private:
    HWND FWindow;
    PAINTSTRUCT FPs{};
    HDC FDc;
};

// The backend's constructor registers these classes before Realise can be called; a window of an
// unregistered class cannot be created.
const wchar_t* const PANEL_CLASS = L"TPanel";
const wchar_t* const LABEL_CLASS = L"TLabel";
const wchar_t* const GROUP_BOX_CLASS = L"TGroupBox";
const wchar_t* const APPLICATION_CLASS = L"TApplication";

} // namespace

class TWindowPeer;

// Peers hold this by reference and the application window holds its raw address, so it is
// allocated once and stays put for the backend's life.
struct TWin32Backend::TState {
    HINSTANCE Instance;
    HWND ApplicationWindow = nullptr;
    // Keyed by face, height and boldness. Colour is not part of the key, since it is set on the
    // device context and not in the font.
    std::map<std::tuple<std::string, int, bool>, HFONT> Fonts;
    // WM_TIMER brings only an id; this map leads from it to the model's timer. The pointers are
    // not owned: TTimerPeer enters and erases its own.
    std::map<UINT_PTR, TTimer*> Timers;
    // An id is not handed out again after its timer goes, so a WM_TIMER still in the queue for a
    // removed timer finds no entry and is dropped.
    UINT_PTR NextTimerId = 1;
    std::vector<std::wstring> FormClasses;
    // The window of the first form realised. Closing this one ends the program; closing another
    // form only hides it.
    HWND MainWindow = nullptr;

    HFONT FontOf(const TFont& font);
    void RegisterFormClass(const std::wstring& name);
};

// Every window of ours carries its peer in GWLP_USERDATA.
class TWindowPeer : public TPeer {
public:
    // Makes no window yet. The derived constructors do that in their bodies, because creation
    // sends messages at once, and by then the derived Handle is in place and its members are set.
    TWindowPeer(TWin32Backend::TState& state, TControl& control) : FState(state), FControl(control) {}
    ~TWindowPeer() override { Detach(); }

    // Null before creation, after a failed creation, and once the window has gone along with its
    // parent.
    HWND Window() const { return FWindow; }

    // Colour, font and caption changes only mark the window for repainting; the paint then reads
    // the model. No background erase is asked for, as the child peers' paints fill their whole
    // client area. Without a window the change is ignored.
    void Changed(TProperty property) override {
        if (!FWindow)
            return;
        switch (property) {
        case TProperty::Bounds:
            MoveWindow(FWindow, FControl.Left(), FControl.Top(), FControl.Width(), FControl.Height(), TRUE);
            break;
        case TProperty::Caption:
            // The window's text is the caption, for whatever reads windows
            // (accessibility tools, test tools); the paint draws the model's.
            SetWindowTextW(FWindow, Wide(FControl.Caption()).c_str());
            // Setting the text stores it but does not repaint the client area, where the caption
            // is drawn.
            InvalidateRect(FWindow, nullptr, FALSE);
            break;
        case TProperty::Color:
        case TProperty::Font:
            InvalidateRect(FWindow, nullptr, FALSE);
            break;
        default:
            break;
        }
    }

    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // A notification that a child window sent to its parent, for the child.
    virtual void Command(WORD) {}

    // Null for a window not yet attached or already detached. The cast is unchecked, so pass only
    // windows whose slot holds a peer: the application window keeps its TState there and has a
    // procedure of its own.
    static TWindowPeer* Of(HWND window) {
        return reinterpret_cast<TWindowPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Makes the window of one of our own classes as a child of the parent's.
    void CreateChild(const wchar_t* className, DWORD style, DWORD exStyle);
    void Attach(HWND window) {
        FWindow = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The links are cut in both directions before DestroyWindow, so the messages sent during
    // destruction find no peer and cannot reach an object whose derived part is already gone.
    // Child windows go too, and their peers learn of it from WM_NCDESTROY. A second call does
    // nothing.
    void Detach() {
        if (!FWindow)
            return;
        HWND window = FWindow;
        FWindow = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    HWND ParentWindow() const;
    // The cache owns the font, so it may stay selected when the paint ends. Call this before
    // measuring or drawing text.
    void SelectFont(HDC dc) const {
        SelectObject(dc, FState.FontOf(FControl.Font()));
        SetTextColor(dc, ColorRef(FControl.Font().Color));
    }

    TWin32Backend::TState& FState;
    TControl& FControl;
    HWND FWindow = nullptr;
};

// A parent must be realised before its children: a null result makes the creation of a WS_CHILD
// window fail, and the child's peer then stays without a window.
HWND TWindowPeer::ParentWindow() const {
    TControl* parent = FControl.Parent();
    auto* peer = parent ? dynamic_cast<TWindowPeer*>(parent->Peer()) : nullptr;
    return peer ? peer->Window() : nullptr;
}

// The result of CreateWindowExW is not needed: passing this as the creation parameter lets
// WindowProc attach the peer while the call is still running. Afterwards FWindow tells whether it
// worked.
void TWindowPeer::CreateChild(const wchar_t* className, DWORD style, DWORD exStyle) {
    const std::wstring caption = Wide(FControl.Caption());
    // For a child window the menu argument is its control id. WS_CLIPSIBLINGS keeps a control from
    // painting over a sibling that overlaps it.
    CreateWindowExW(exStyle, className, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                    FControl.Left(), FControl.Top(), FControl.Width(), FControl.Height(), ParentWindow(),
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(FControl.Name()))),
                    FState.Instance, this);
    // A later sibling lies above the earlier ones.
    if (FWindow)
        SetWindowPos(FWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The fallback of the derived handlers. A control reports to its parent window, so a WM_COMMAND
// with a window handle is turned round to the peer of the control that sent it, with the
// notification code from the high word.
LRESULT TWindowPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0) {
            if (TWindowPeer* child = Of(reinterpret_cast<HWND>(lParam)))
                child->Command(HIWORD(wParam));
            return 0;
        }
        break;
    // Claims the background is erased. The child peers fill their area in WM_PAINT, and erasing
    // first would make each repaint flicker.
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProcW(FWindow, message, wParam, lParam);
}

LRESULT CALLBACK TWindowPeer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation parameter comes with this message, so the peer is attached here. A top-level
    // window can get a message even earlier; that one finds no peer and takes the default path
    // below.
    if (message == WM_NCCREATE) {
        auto* peer = static_cast<TWindowPeer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (peer)
            peer->Attach(window);
    }
    TWindowPeer* peer = Of(window);
    if (!peer)
        return DefWindowProcW(window, message, wParam, lParam);
    // The last message a window gets, seen here with a peer when the parent's destruction took the
    // window along. Clearing both links makes the peer's later Detach and Changed harmless instead
    // of using a dead handle.
    if (message == WM_NCDESTROY) {
        peer->FWindow = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // A handler's exception must not unwind through the system's frames.
    try {
        return peer->Handle(message, wParam, lParam);
    } catch (...) {
        // The message counts as handled with result 0, and the message loop goes on.
        return 0;
    }
}

namespace {

// ---- panels -----------------------------------------------------------------

class TPanelPeer final : public TWindowPeer {
public:
    TPanelPeer(TWin32Backend::TState& state, TPanel& panel) : TWindowPeer(state, panel), FPanel(panel) {
        // A single border shows as the sunken client edge of 3D controls.
        const DWORD exStyle = panel.BorderStyle == TBorderStyle::bsSingle ? WS_EX_CLIENTEDGE : 0;
        // WS_CLIPCHILDREN keeps the panel's fill from painting over the controls that lie on it.
        CreateChild(PANEL_CLASS, WS_CLIPCHILDREN, exStyle);
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_LBUTTONDOWN:
            FPressed = true;
            // With the mouse captured the release arrives here even when it happens outside the
            // panel, so a press always ends in this peer or in WM_CAPTURECHANGED.
            SetCapture(FWindow);
            return 0;
        case WM_LBUTTONUP: {
            // Read before ReleaseCapture, which sends WM_CAPTURECHANGED at once, and that clears
            // FPressed. Read afterwards, the flag would be false and no click would ever count.
            const bool clicked = FPressed;
            FPressed = false;
            if (GetCapture() == FWindow)
                ReleaseCapture();
            RECT client;
            GetClientRect(FWindow, &client);
            // With capture the position can be negative. Five pixels left of the panel the low
            // word is 65531; as a short it is -5, and PtInRect rejects it. Without the cast it
            // would be a point far to the right.
            const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // A click needs both press and release inside the panel. It comes last, when capture
            // and flag are settled, because a handler may run a message loop of its own.
            if (clicked && PtInRect(&client, at))
                FPanel.Click();
            return 0;
        }
        // Another window took the mouse in mid-press, a box for example: the press is dropped, so
        // a later release does not click.
        case WM_CAPTURECHANGED:
            FPressed = false;
            return 0;
        default:
            return TWindowPeer::Handle(message, wParam, lParam);
        }
    }

private:
    // The class library's bevel: button highlight above and to the left,
    // button shadow below and to the right (the other way round when
    // lowered), which is DrawEdge's inner pair; its outer pair would draw
    // in the 3D light and dark shadow colours instead.
    static UINT Edge(TBevelCut cut) { return cut == TBevelCut::bvRaised ? BDR_RAISEDINNER : BDR_SUNKENINNER; }

    // Works from the outside in: fill, outer bevel, inner bevel, then the caption centred in what
    // is left.
    void Paint() {
        TPaint paint(FWindow);
        RECT rect;
        GetClientRect(FWindow, &rect);
        FillRect(paint.Dc(), &rect, TBrush(FPanel.Color()));
        for (TBevelCut cut : {FPanel.BevelOuter, FPanel.BevelInner}) {
            if (cut == TBevelCut::bvNone)
                continue;
            // Each turn draws a ring one pixel wide and steps inside it. With both bevels on and a
            // width of 2 there are four rings, so a 40 by 20 area leaves 32 by 12 for the caption.
            for (int i = 0; i < FPanel.BevelWidth; ++i) {
                DrawEdge(paint.Dc(), &rect, Edge(cut), BF_RECT);
                InflateRect(&rect, -1, -1);
            }
        }
        const std::wstring caption = Wide(FPanel.Caption());
        SelectFont(paint.Dc());
        SetBkMode(paint.Dc(), TRANSPARENT);
        // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX draws an ampersand as it
        // stands instead of underlining the next letter.
        DrawTextW(paint.Dc(), caption.c_str(), static_cast<int>(caption.size()), &rect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    TPanel& FPanel;
    bool FPressed = false;
};

// ---- labels and group boxes -------------------------------------------------

class TLabelPeer final : public TWindowPeer {
public:
    TLabelPeer(TWin32Backend::TState& state, TLabel& label) : TWindowPeer(state, label) {
        CreateChild(LABEL_CLASS, 0, 0);
    }

    // Only painting differs from the base. The text starts at the top left corner and is cut off
    // at the window's edge when it is too long.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT)
            return TWindowPeer::Handle(message, wParam, lParam);
        TPaint paint(FWindow);
        RECT rect;
        GetClientRect(FWindow, &rect);
        FillRect(paint.Dc(), &rect, TBrush(FControl.Color()));
        const std::wstring caption = Wide(FControl.Caption());
        SelectFont(paint.Dc());
        SetBkMode(paint.Dc(), TRANSPARENT);
        DrawTextW(paint.Dc(), caption.c_str(), static_cast<int>(caption.size()), &rect,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        return 0;
    }
};

class TGroupBoxPeer final : public TWindowPeer {
public:
    TGroupBoxPeer(TWin32Backend::TState& state, TGroupBox& box) : TWindowPeer(state, box) {
        CreateChild(GROUP_BOX_CLASS, WS_CLIPCHILDREN, 0);
    }

    // The frame is drawn first and the caption over it, so that the caption's background
    // interrupts the line.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT)
            return TWindowPeer::Handle(message, wParam, lParam);
        TPaint paint(FWindow);
        HDC dc = paint.Dc();
        RECT rect;
        GetClientRect(FWindow, &rect);
        FillRect(dc, &rect, TBrush(FControl.Color()));
        // The font goes in before the measuring, since GetTextMetricsW reports on whatever font is
        // selected.
        SelectFont(dc);
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        // The frame runs through the middle of the caption's line.
        RECT frame = rect;
        // For a text height of 13 this is 13 / 2 - 1 = 5, so the two-pixel etched line takes rows
        // 5 and 6.
        frame.top = metrics.tmHeight / 2 - 1;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        const std::wstring caption = Wide(FControl.Caption());
        if (!caption.empty()) {
            RECT text = {8, 0, rect.right - 8, metrics.tmHeight};
            // An opaque background in the box's own colour wipes out the frame behind the letters.
            // With an empty caption this is skipped and the line stays whole.
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, ColorRef(FControl.Color()));
            DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        return 0;
    }
};

// ---- the port selector ------------------------------------------------------

class TComboBoxPeer final : public TWindowPeer {
public:
    // Rows of the dropped-down list beyond the edit field's height.
    static constexpr int DROP_DOWN_ROWS = 8;

    // The window is of the system's combo box class, so WindowProc never sees its creation and the
    // peer is attached by hand. If the creation fails, the peer stays without a window and Changed
    // ignores the model.
    TComboBoxPeer(TWin32Backend::TState& state, TComboBox& combo) : TWindowPeer(state, combo), FCombo(combo) {
        HWND window = CreateWindowExW(
            0, WC_COMBOBOXW, L"",
            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN |
                CBS_AUTOHSCROLL,
            combo.Left(), combo.Top(), combo.Width(), DropDownHeight(), ParentWindow(),
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(combo.Name()))), state.Instance, nullptr);
        if (!window)
            return;
        // Must precede the change of procedure: SubclassProc finds the original procedure through
        // the peer, and without one it would cut the combo box off from its own code.
        Attach(window);
        // Under a common controls v6 manifest the combo box's procedure is
        // not its class's; forward to the one the window really had.
        FOriginalProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(state.FontOf(combo.Font())), FALSE);
        // Index 0 means the rows of the list; the edit field would be -1.
        SendMessageW(window, CB_SETITEMHEIGHT, 0, combo.ItemHeight);
        SyncItems();
        CreateHint();
    }

    // The tooltip is owned by the form's window: with the selector's window
    // gone, the form's went first and took the tooltip along.
    ~TComboBoxPeer() override {
        if (FTooltip && FWindow)
            DestroyWindow(FTooltip);
        // The base destroys the window after unhooking this peer from it; the
        // combo box's own procedure must see that through.
        if (FWindow && FOriginalProc)
            SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOriginalProc));
        // With the original procedure back in place no colour message asks this peer for the
        // brush, so it can go before the window does.
        if (FBrush)
            DeleteObject(FBrush);
    }

    // Replaces the base version altogether. Items, index and text share one path, as SyncItems
    // reloads all three from the model.
    void Changed(TProperty property) override {
        if (!FWindow)
            return;
        switch (property) {
        case TProperty::Bounds:
            MoveWindow(FWindow, FCombo.Left(), FCombo.Top(), FCombo.Width(), DropDownHeight(), TRUE);
            break;
        case TProperty::Items:
        case TProperty::ItemIndex:
        case TProperty::Text:
            SyncItems();
            break;
        case TProperty::Font:
            SendMessageW(FWindow, WM_SETFONT, reinterpret_cast<WPARAM>(FState.FontOf(FCombo.Font())), TRUE);
            break;
        case TProperty::Color:
            // The cached brush still has the old colour. Colors makes a new one at the next colour
            // message.
            if (FBrush) {
                DeleteObject(FBrush);
                FBrush = nullptr;
            }
            InvalidateRect(FWindow, nullptr, TRUE);
            break;
        case TProperty::Hint:
            CreateHint();
            break;
        default:
            break;
        }
    }

    // Passes on what the operator did. Notifications that arrive while SyncItems is filling the
    // control come from the program itself and must not return to the model as input.
    void Command(WORD code) override {
        if (FSyncing)
            return;
        if (code == CBN_EDITCHANGE) {
            // This code is sent after the edit field has changed, so the window's text is already
            // the new one.
            FCombo.OperatorTyped(Narrow(WindowText(FWindow)));
        } else if (code == CBN_SELCHANGE) {
            // At this moment the edit field may still show the previous text, so the selection is
            // taken by index and not by text.
            const auto index = SendMessageW(FWindow, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR)
                FCombo.OperatorSelected(static_cast<int>(index));
        }
    }

private:
    // The height given to a drop-down combo box includes its opened list. For a height of 21 and
    // rows of 13 it is 21 + 8 * 13 + 2 = 127.
    int DropDownHeight() const { return FCombo.Height() + DROP_DOWN_ROWS * FCombo.ItemHeight + 2; }

    // The order matters: emptying the list and selecting a row both alter the edit field, so the
    // model's text is put in last. It therefore wins even when it matches no row.
    void SyncItems() {
        FSyncing = true;
        SendMessageW(FWindow, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : FCombo.Items()) {
            const std::wstring wide = Wide(item);
            // The control keeps a copy of the string, so the buffer may go at the end of each
            // turn.
            SendMessageW(FWindow, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        // A negative index means nothing is selected, which is how the emptied list starts out.
        if (FCombo.ItemIndex() >= 0)
            SendMessageW(FWindow, CB_SETCURSEL, static_cast<WPARAM>(FCombo.ItemIndex()), 0);
        const std::wstring text = Wide(FCombo.Text());
        if (WindowText(FWindow) != text)
            SetWindowTextW(FWindow, text.c_str());
        FSyncing = false;
    }

    // Drops the old tooltip before making the next, so a changed hint leaves no second tooltip
    // behind and an empty one leaves none at all.
    void CreateHint() {
        if (FTooltip) {
            DestroyWindow(FTooltip);
            FTooltip = nullptr;
        }
        FHint = Wide(FCombo.Hint());
        if (FHint.empty())
            return;
        FTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr, FState.Instance, nullptr);
        // Also the way out when comctl32 could not be loaded: its tooltip class is then unknown,
        // and the selector works without a hint.
        if (!FTooltip)
            return;
        // The mouse rests on the edit field most of the time, so it is a tool too.
        for (HWND tool : {FWindow, GetWindow(FWindow, GW_CHILD)}) {
            if (!tool)
                continue;
            TOOLINFOW info{};
            // The size without the field that later common controls added at the end. Older ones
            // refuse a structure of the full size.
            info.cbSize = TTTOOLINFOW_V2_SIZE;
            // The first flag says that uId is a window handle. The second lets the tooltip watch
            // that window's mouse messages itself, so nothing has to be relayed from the message
            // loop.
            info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            info.hwnd = FWindow;
            info.uId = reinterpret_cast<UINT_PTR>(tool);
            info.hinst = FState.Instance;
            info.lpszText = FHint.data();
            SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        }
    }

    // Answers a colour message: the two colours are for the text, the returned brush for the area
    // around it. The system does not delete that brush, so it is kept and reused.
    LRESULT Colors(HDC dc) {
        if (!FBrush)
            FBrush = CreateSolidBrush(ColorRef(FCombo.Color()));
        SetTextColor(dc, ColorRef(FCombo.Font().Color));
        SetBkColor(dc, ColorRef(FCombo.Color()));
        return reinterpret_cast<LRESULT>(FBrush);
    }

    // The edit field and the list send their colour messages to the combo box, not to the form, so
    // they can only be answered here. Other messages go to the original procedure.
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* peer = dynamic_cast<TComboBoxPeer*>(Of(window));
        if (peer && (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX))
            return peer->Colors(reinterpret_cast<HDC>(wParam));
        if (!peer)
            return DefWindowProcW(window, message, wParam, lParam);
        const WNDPROC original = peer->FOriginalProc;
        // The peer is unhooked, but the combo box's own code must still see this message to
        // release what it holds. That is why the original procedure was read out beforehand.
        if (message == WM_NCDESTROY) {
            peer->FWindow = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        }
        return CallWindowProcW(original, window, message, wParam, lParam);
    }

    TComboBox& FCombo;
    WNDPROC FOriginalProc = nullptr;
    HWND FTooltip = nullptr;
    // The tool structures point at this text, so it is a member and not a local of CreateHint.
    std::wstring FHint;
    HBRUSH FBrush = nullptr;
    // True only while SyncItems runs; see Command.
    bool FSyncing = false;
};

// ---- menus and timers -------------------------------------------------------

class TMenuPeer final : public TPeer {
public:
    explicit TMenuPeer(TMainMenu& menu) : FMenuModel(menu), FMenu(CreateMenu()) { Rebuild(); }
    // An attached menu goes with its window.
    ~TMenuPeer() override {
        if (!FAttached)
            DestroyMenu(FMenu);
    }

    HMENU Menu() const { return FMenu; }
    // From here on the window owns the menu and destroys it with itself. Remembering the window
    // keeps the destructor from destroying the menu again.
    void AttachTo(HWND window) {
        SetMenu(window, FMenu);
        FAttached = window;
    }

    // The system does not redraw the bar of a visible window when its menu changes, hence the
    // explicit DrawMenuBar.
    void Changed(TProperty property) override {
        if (property != TProperty::Items)
            return;
        Rebuild();
        if (FAttached)
            DrawMenuBar(FAttached);
    }

private:
    // Empties the bar from the front, where the next item moves up to position 0 each time, then
    // adds the model's items in order. A failed count is -1 and ends the loop too.
    void Rebuild() {
        while (GetMenuItemCount(FMenu) > 0)
            RemoveMenu(FMenu, 0, MF_BYPOSITION);
        for (TMenuItem* item : FMenuModel.Items()) {
            const std::wstring caption = Wide(item->Caption());
            // The id is derived from the item's name; TFormPeer::MenuCommand finds the item again
            // by the same derivation.
            AppendMenuW(FMenu, MF_STRING, static_cast<UINT_PTR>(ControlId(item->Name())), caption.c_str());
        }
    }

    TMainMenu& FMenuModel;
    HMENU FMenu;
    HWND FAttached = nullptr;
};

// Timers run on the application window, so they depend on no form. Without a callback their ticks
// arrive as WM_TIMER in ApplicationProc, which looks the model up by id.
class TTimerPeer final : public TPeer {
public:
    TTimerPeer(TWin32Backend::TState& state, TTimer& timer)
        : FState(state), FTimer(timer), FId(state.NextTimerId++) {
        FState.Timers[FId] = &timer;
        Update();
    }
    ~TTimerPeer() override {
        KillTimer(FState.ApplicationWindow, FId);
        FState.Timers.erase(FId);
    }
    void Changed(TProperty property) override {
        if (property == TProperty::Timer)
            Update();
    }

private:
    // Stops before starting, so a new interval counts from now and a disarmed timer stays stopped.
    // Stopping one that is not running merely fails.
    void Update() {
        KillTimer(FState.ApplicationWindow, FId);
        if (FTimer.Armed())
            SetTimer(FState.ApplicationWindow, FId, FTimer.Interval(), nullptr);
    }

    TWin32Backend::TState& FState;
    TTimer& FTimer;
    UINT_PTR FId;
};

// ---- the form ---------------------------------------------------------------

constexpr DWORD FORM_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

class TFormPeer final : public TWindowPeer {
public:
    TFormPeer(TWin32Backend::TState& state, TForm& form) : TWindowPeer(state, form), FForm(form) {
        // Widened character by character, which is right for ASCII names. The two calls must yield
        // the same characters in memory, as a name returned from a literal does.
        const std::wstring className(form.ClassName().begin(), form.ClassName().end());
        state.RegisterFormClass(className);
        // Turns the wanted client area into a window size. The result can start below zero: a
        // client area of 400 by 300 might give -3, -26, 403, 303, which is 406 by 329, hence the
        // subtractions below. The menu is not counted yet; FitClientArea makes up for it once
        // there is one.
        RECT frame = {0, 0, form.ClientWidth(), form.ClientHeight()};
        AdjustWindowRectEx(&frame, FORM_STYLE, FALSE, 0);
        const std::wstring caption = Wide(form.Caption());
        // Created hidden, as the style lacks WS_VISIBLE; setting the model's Visible shows it.
        CreateWindowExW(0, className.c_str(), caption.c_str(), FORM_STYLE, form.Left(), form.Top(),
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, state.Instance,
                        this);
        if (!state.MainWindow)
            state.MainWindow = FWindow;
    }

    void Changed(TProperty property) override {
        if (!FWindow)
            return;
        switch (property) {
        case TProperty::Caption:
            SetWindowTextW(FWindow, Wide(FForm.Caption()).c_str());
            break;
        case TProperty::Bounds:
            FitClientArea();
            break;
        case TProperty::Menu:
            // The menu needs its peer by now; without one the window gets no menu bar.
            if (auto* menu = FForm.Menu() ? dynamic_cast<TMenuPeer*>(FForm.Menu()->Peer()) : nullptr)
                menu->AttachTo(FWindow);
            else
                SetMenu(FWindow, nullptr);
            // After the menu is set, because the bar takes its height out of the client area.
            FitClientArea();
            break;
        case TProperty::Visible:
            if (FForm.Visible()) {
                ShowWindow(FWindow, SW_SHOWNORMAL);
                // Paints at once instead of waiting for the queue to run empty, so the form
                // appears complete.
                UpdateWindow(FWindow);
                FocusSelector();
            } else {
                ShowWindow(FWindow, SW_HIDE);
            }
            break;
        default:
            TWindowPeer::Changed(property);
            break;
        }
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        // Unlike its children the form paints its background here, and its WM_PAINT has nothing
        // left to draw.
        case WM_ERASEBKGND: {
            RECT rect;
            GetClientRect(FWindow, &rect);
            FillRect(reinterpret_cast<HDC>(wParam), &rect, TBrush(FForm.Color()));
            return 1;
        }
        case WM_PAINT: {
            // Needed although unused: making and dropping it validates the window, without which
            // WM_PAINT would come again and again.
            TPaint paint(FWindow);
            return 0;
        }
        case WM_COMMAND:
            // No window handle and a zero high word mark a menu choice. Notifications from
            // controls go on to the base.
            if (lParam == 0 && HIWORD(wParam) == 0) {
                MenuCommand(LOWORD(wParam));
                return 0;
            }
            break;
        // Activating the form gives it the keyboard, which it hands straight on to the selector.
        case WM_SETFOCUS:
            FocusSelector();
            return 0;
        case WM_CLOSE:
            // Closing the main window ends the run; the window itself goes
            // when the application destroys its forms.
            if (FWindow == FState.MainWindow && Application)
                Application->Terminate();
            else
                ShowWindow(FWindow, SW_HIDE);
            // Keeps the default procedure from destroying the window, which would leave the form's
            // peer without one.
            return 0;
        default:
            break;
        }
        return TWindowPeer::Handle(message, wParam, lParam);
    }

private:
    // The frame grows with whatever the menu bar takes, so the client area
    // keeps the designed size; then it goes where it fits the screen.
    void FitClientArea() {
        RECT window;
        RECT client;
        GetWindowRect(FWindow, &window);
        GetClientRect(FWindow, &client);
        // What the frame takes is the window's size less the current client size. If 300 is
        // wanted, the window is 329 high and a menu bar has cut the client area to 280, the new
        // height is 300 + 329 - 280 = 349.
        const int width = FForm.ClientWidth() + (window.right - window.left) - client.right;
        const int height = FForm.ClientHeight() + (window.bottom - window.top) - client.bottom;
        SetWindowPos(FWindow, nullptr, FForm.Left(), FForm.Top(), width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(FWindow, &window);
        GetClientRect(FWindow, &client);
        // A menu bar that wrapped at the new width changes the client height once more.
        if (client.bottom != FForm.ClientHeight())
            SetWindowPos(FWindow, nullptr, 0, 0, window.right - window.left,
                         window.bottom - window.top + FForm.ClientHeight() - client.bottom,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        // Last, because the placing needs the final size.
        KeepOnWorkArea();
    }

    // The window cannot be resized, so at 125 % on a 1366 x 768 screen its
    // lower rows would lie under the taskbar or below the screen: it moves,
    // keeping its size, onto the work area of the monitor it is nearest.
    void KeepOnWorkArea() {
        RECT window;
        GetWindowRect(FWindow, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        // If the monitor cannot be queried, the window stays where it is.
        if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        const TScreenRect frame{window.left, window.top, window.right, window.bottom};
        const TScreenRect work{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                               monitor.rcWork.bottom};
        const TScreenRect placed = FitOnWorkArea(frame, work);
        if (placed == frame)
            return;
        SetWindowPos(FWindow, nullptr, placed.Left, placed.Top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }

    // The first item in menu order with this id is clicked. WM_COMMAND carries only 16 bits of the
    // id, so ControlId has to stay within them for the comparison to match.
    void MenuCommand(WORD id) {
        if (!FForm.Menu())
            return;
        for (TMenuItem* item : FForm.Menu()->Items())
            if (ControlId(item->Name()) == id) {
                item->Click();
                return;
            }
    }

    // The selector is the one control that takes the keyboard.
    void FocusSelector() {
        // The first combo box that has a window gets the keyboard. If there is none, the focus
        // stays as it is.
        for (std::size_t i = 0; i < FForm.ComponentCount(); ++i)
            if (auto* combo = dynamic_cast<TComboBox*>(FForm.Components(i)))
                if (auto* peer = dynamic_cast<TWindowPeer*>(combo->Peer()); peer && peer->Window()) {
                    SetFocus(peer->Window());
                    return;
                }
    }

    TForm& FForm;
};

// Receives the ticks of the program's timers. The state pointer is null until the backend's
// constructor stores it and again once the destructor has cleared it; a tick at such a time is
// ignored.
LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* state = reinterpret_cast<TWin32Backend::TState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (state) {
            const auto timer = state->Timers.find(static_cast<UINT_PTR>(wParam));
            if (timer != state->Timers.end()) {
                // An exception must not pass through the system's frames here either. It is
                // swallowed, and the timer keeps running.
                try {
                    timer->second->Tick();
                } catch (...) {
                }
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// No background brush is set, since the peers' procedures handle the erasing themselves. A null
// icon is for the classes that show none.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = proc;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    info.hIcon = icon;
    info.lpszClassName = name;
    RegisterClassExW(&info);
}

// The common controls, of which the window uses one: the selector's hint
// (a tooltip). Every other control is user32's own or the toolkit's, so
// without comctl32 the window looks the same and the selector has no hint.
// comctl32 stays loaded to the end: the hint's window runs its code.
void InitCommonControlsFromSystem() {
    using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const HMODULE comctl32 = lpt::LoadSystemLibrary(L"comctl32.dll");
    if (!comctl32)
        return;
    const auto init = lpt::SystemEntry<TInitCommonControlsEx>(comctl32, LPT_COMCTL32_ENTRIES[0]);
    if (!init) {
        // Nothing from the library is in use yet, so here it can still be unloaded.
        FreeLibrary(comctl32);
        return;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    init(&controls);
}

} // namespace

// Equal fonts share one handle. It belongs to the state until the backend ends, so callers must
// not delete it.
HFONT TWin32Backend::TState::FontOf(const TFont& font) {
    const auto key = std::make_tuple(font.Name, font.Height, font.Bold);
    if (const auto found = Fonts.find(key); found != Fonts.end())
        return found->second;
    const std::wstring face = Wide(font.Name);
    // Cyrillic glyphs whatever the system's code page: the default set of a
    // Latin system would pick a face variant without them.
    HFONT handle = CreateFontW(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                               RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    Fonts[key] = handle;
    return handle;
}

// Registers a class name once, however many forms of that class are made, as a second registration
// of the same name would fail.
void TWin32Backend::TState::RegisterFormClass(const std::wstring& name) {
    for (const auto& known : FormClasses)
        if (known == name)
            return;
    RegisterWindowClass(Instance, name.c_str(), &TWindowPeer::WindowProc, LoadIconW(Instance, L"MAINICON"));
    FormClasses.push_back(name);
}

// The classes have to exist before a window of them is made, and the application window before a
// timer is set on it or a box shown over it.
TWin32Backend::TWin32Backend(void* instance) : FState(std::make_unique<TState>()) {
    FState->Instance = static_cast<HINSTANCE>(instance);
    InitCommonControlsFromSystem();
    RegisterWindowClass(FState->Instance, PANEL_CLASS, &TWindowPeer::WindowProc, nullptr);
    RegisterWindowClass(FState->Instance, LABEL_CLASS, &TWindowPeer::WindowProc, nullptr);
    RegisterWindowClass(FState->Instance, GROUP_BOX_CLASS, &TWindowPeer::WindowProc, nullptr);
    RegisterWindowClass(FState->Instance, APPLICATION_CLASS, &ApplicationProc, nullptr);
    // The application's own hidden window: it owns the application's boxes
    // and receives the timers' ticks.
    FState->ApplicationWindow = CreateWindowExW(0, APPLICATION_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                                nullptr, FState->Instance, nullptr);
    // ApplicationProc expects a TState in this slot, not a peer.
    SetWindowLongPtrW(FState->ApplicationWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(FState.get()));
}

// Peers must be gone by now, as they use the state and its fonts. The slot is cleared first, so no
// message during the destruction reaches the state.
TWin32Backend::~TWin32Backend() {
    if (FState->ApplicationWindow) {
        SetWindowLongPtrW(FState->ApplicationWindow, GWLP_USERDATA, 0);
        DestroyWindow(FState->ApplicationWindow);
    }
    for (const auto& [key, font] : FState->Fonts)
        DeleteObject(font);
}

// Picks the peer by the component's real type. The caller owns the result, which refers to both
// the component and the state and so must go before them. Other components give null; menu items
// need no peer because TMenuPeer builds them from the model.
std::unique_ptr<TPeer> TWin32Backend::Realise(TComponent& component) {
    if (auto* form = dynamic_cast<TForm*>(&component))
        return std::make_unique<TFormPeer>(*FState, *form);
    if (auto* panel = dynamic_cast<TPanel*>(&component))
        return std::make_unique<TPanelPeer>(*FState, *panel);
    if (auto* label = dynamic_cast<TLabel*>(&component))
        return std::make_unique<TLabelPeer>(*FState, *label);
    if (auto* box = dynamic_cast<TGroupBox*>(&component))
        return std::make_unique<TGroupBoxPeer>(*FState, *box);
    if (auto* combo = dynamic_cast<TComboBox*>(&component))
        return std::make_unique<TComboBoxPeer>(*FState, *combo);
    if (auto* menu = dynamic_cast<TMainMenu*>(&component))
        return std::make_unique<TMenuPeer>(*menu);
    if (auto* timer = dynamic_cast<TTimer*>(&component))
        return std::make_unique<TTimerPeer>(*FState, *timer);
    return nullptr;
}

void TWin32Backend::Run(TForm& mainForm) {
    mainForm.SetVisible(true);
    MSG message;
    // Takes messages for all windows of this thread. The call returns 0 for the quit message and
    // -1 for an error, and the comparison ends the loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Only leaves a request in this thread's queue, so the caller runs on to its end. Asked before
// Run, as a failed start-up does, it waits there and ends the loop. It must be called on the
// thread that runs the loop.
void TWin32Backend::Terminate() {
    PostQuitMessage(0);
}

namespace {

// Collects only windows that are enabled now. One that was already disabled, by an outer box for
// instance, is left out and so is not enabled too early. Returning TRUE continues the enumeration.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM lParam) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(lParam);
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        windows->push_back(window);
    return TRUE;
}

} // namespace

static_assert(MB_IN_FRONT == (MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL),
              "the toolkit's box flags are Win32's");

// The flags go to the system unchanged. A box without an owner disables nothing, so the program's
// windows remain usable behind it.
int TWin32Backend::MessageBox(std::string_view text, std::string_view caption, unsigned flags,
                              TBoxOwner owner) {
    const std::wstring wideText = Wide(text);
    const std::wstring wideCaption = Wide(caption);
    if (owner == TBoxOwner::None)
        return MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), flags);
    // Modal to every window of the program, not just to its owner.
    std::vector<HWND> disabled;
    // Done before the box exists, so the box itself is not among the disabled windows. The hidden
    // application window is not collected either; as the owner it is disabled by the box itself.
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    for (HWND window : disabled)
        EnableWindow(window, FALSE);
    const int result = MessageBoxW(FState->ApplicationWindow, wideText.c_str(), wideCaption.c_str(), flags);
    for (HWND window : disabled)
        EnableWindow(window, TRUE);
    return result;
}

} // namespace ui
