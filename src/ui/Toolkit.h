// The window toolkit: controls as objects with plain-value properties, in the
// image of the class library the program was designed around. A backend
// realises them: Win32 windows in the program, a headless stand-in in the
// native tests. A realised control mirrors every change of a property into
// its window; a change to the value a property already has does nothing.
//
// Texts (captions, items, hints, messages) are CP1251 byte strings; only the
// Win32 backend converts them, at its boundary.
//
// Threads: everything here belongs to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// $00BBGGRR; with the top bit set, the system colour whose index is in the
// low byte.
using TColor = std::uint32_t;

inline constexpr TColor SYSTEM_COLOR = 0x80000000u;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clWindowText = SYSTEM_COLOR | 8;
inline constexpr TColor clInactiveBorder = SYSTEM_COLOR | 11;
inline constexpr TColor clHighlightText = SYSTEM_COLOR | 14;
inline constexpr TColor clBtnFace = SYSTEM_COLOR | 15;
inline constexpr TColor clInfoBk = SYSTEM_COLOR | 24;

constexpr bool IsSystemColor(TColor color) {
    return (color & SYSTEM_COLOR) != 0;
}

class TObject {
public:
    virtual ~TObject() = default;
};

// An event: one method of one object, as the class library's closures are.
// Comparable, so a test can tell which method a control is bound to.
struct TNotifyEvent {
    using TCode = void (TObject::*)(TObject* sender);

    TObject* Data = nullptr;
    TCode Code = nullptr;

    TNotifyEvent() = default;
    template <class T>
    TNotifyEvent(T* data, void (T::*code)(TObject*)) : Data(data), Code(static_cast<TCode>(code)) {}

    explicit operator bool() const { return Code != nullptr; }
    void operator()(TObject* sender) const {
        if (Code)
            (Data->*Code)(sender);
    }
    bool operator==(const TNotifyEvent&) const = default;
};

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    bool Bold = false;
    bool operator==(const TFont&) const = default;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TBorderStyle { bsNone, bsSingle };

// What changed on a realised component, for its backend peer.
enum class TProperty { Bounds, Color, Caption, Font, Items, Text, ItemIndex, Hint, Menu, Timer, Visible };

// A component's counterpart in a backend (a window, a menu, a timer).
class TPeer {
public:
    virtual ~TPeer() = default;
    virtual void Changed(TProperty property) = 0;
};

class TComponent;
class TControl;
class TForm;
class TMainMenu;

// Owner of a message box: the application (the box is modal to all of the
// program's windows) or none (the box stands alone; the windows stay usable).
enum class TBoxOwner { Application, None };

inline constexpr unsigned MB_OK_ONLY = 0; // one OK button, no icon
// A box that comes to the foreground and stays above other windows, so that
// a start that lost the foreground while it was slow still shows its box.
// Coming to the foreground alone may be refused by the system; a topmost
// box is in front either way. Win32's MB_SETFOREGROUND and MB_TOPMOST, and
// MB_SYSTEMMODAL, which Windows defines as the default modality plus the
// topmost style: Wine makes a box topmost only for that one.
inline constexpr unsigned MB_IN_FRONT = 0x00010000u | 0x00040000u | 0x00001000u;
inline constexpr int ID_OK = 1;

// A rectangle in screen coordinates, as Win32 keeps one: its right and
// bottom edges just outside it.
struct TScreenRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

// Where a window's frame goes on a monitor whose work area is work (the
// screen less the taskbar): where it is when it lies wholly inside; else
// moved, never resized, just far enough that it does. Where it is larger
// than the work area, its left or top edge goes to the work area's, so the
// caption and the menu stay on the screen.
TScreenRect FitOnWorkArea(TScreenRect frame, const TScreenRect& work);

class TBackend {
public:
    virtual ~TBackend() = default;
    // Builds the counterpart of a component whose properties are set and
    // whose parent (or form) is realised already.
    virtual std::unique_ptr<TPeer> Realise(TComponent& component) = 0;
    // Shows the main form and serves the UI thread's messages until
    // Terminate; returns at once if Terminate came first.
    virtual void Run(TForm& mainForm) = 0;
    // Asks the running loop to end; returns at once.
    virtual void Terminate() = 0;
    // Shows a box and returns when the operator closes it.
    virtual int MessageBox(std::string_view text, std::string_view caption, unsigned flags,
                           TBoxOwner owner) = 0;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    TComponent* Owner() const { return FOwner; }

    // Components this one owns, in the order they were made.
    std::size_t ComponentCount() const { return FComponents.size(); }
    TComponent* Components(std::size_t index) const { return FComponents[index].get(); }
    TComponent* FindComponent(std::string_view name) const;
    template <class T> T* Make(std::string name) {
        auto component = std::make_unique<T>(this);
        T* made = component.get();
        made->SetName(std::move(name));
        FComponents.push_back(std::move(component));
        return made;
    }

    // The backend that realises this component: the one of its owner chain.
    virtual TBackend* Backend() const;

    bool Realised() const { return FPeer != nullptr; }
    TPeer* Peer() const { return FPeer.get(); }
    // Builds the backend counterpart once the properties are set.
    void Realise();

protected:
    void Changed(TProperty property) {
        if (FPeer)
            FPeer->Changed(property);
    }
    // Destroys the owned components, newest first, then the counterpart.
    void DestroyComponents();
    void DestroyPeer() { FPeer.reset(); }

private:
    TComponent* FOwner;
    std::string FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::unique_ptr<TPeer> FPeer;
};

class TControl : public TComponent {
public:
    using TComponent::TComponent;

    TControl* Parent() const { return FParent; }
    // Puts the control on top of its new parent's children.
    void SetParent(TControl* parent);
    // Children in stacking order, bottom first.
    const std::vector<TControl*>& Controls() const { return FControls; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int left, int top, int width, int height);

    // A control with ParentColor shows its parent's colour.
    TColor Color() const;
    void SetColor(TColor color);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool parentColor);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(std::string_view caption);

    // The font the control shows: its own, or else its parent's.
    TFont Font() const;
    void SetFont(const TFont& font);
    bool ParentFont() const { return !FFont.has_value(); }

    const std::string& Hint() const { return FHint; }
    void SetHint(std::string_view hint);

    TNotifyEvent OnClick;
    // What a click on the control does: its OnClick, if any.
    void Click();

    // A change of colour or font reaches the children that show the parent's.
    void ParentChanged(TProperty property);

private:
    TControl* FParent = nullptr;
    std::vector<TControl*> FControls;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    std::string FCaption;
    std::optional<TFont> FFont;
    std::string FHint;
};

class TPanel : public TControl {
public:
    using TControl::TControl;
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    TBevelCut BevelInner = TBevelCut::bvNone;
    int BevelWidth = 1;
    TBorderStyle BorderStyle = TBorderStyle::bsNone;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner) : TControl(owner) { SetParentColor(true); }
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
};

class TComboBox : public TControl {
public:
    using TControl::TControl;

    int ItemHeight = 13;

    const std::vector<std::string>& Items() const { return FItems; }
    void ClearItems();
    void AddItem(std::string_view item);

    // The text shown in the edit field. Setting it fires OnTextChanged when
    // it differs; so does every change the operator makes.
    const std::string& Text() const { return FText; }
    void SetText(std::string_view text);

    // -1 when no item is selected. Selecting an item makes its text the
    // selector's text.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);

    // Fired on every change of Text, from the program or the operator.
    TNotifyEvent OnTextChanged;

    // The backend tells what the operator did in the window.
    void OperatorTyped(std::string_view text);
    void OperatorSelected(int index);

private:
    void TextChangedTo(std::string_view text, bool mirror);

    std::vector<std::string> FItems;
    std::string FText;
    int FItemIndex = -1;
};

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    const std::string& Caption() const { return FCaption; }
    // Not realised on its own: its menu shows it.
    void SetCaption(std::string_view caption);
    TMainMenu* Menu() const { return FMenu; }
    TNotifyEvent OnClick;
    void Click() { OnClick(this); }

private:
    friend class TMainMenu;
    std::string FCaption;
    TMainMenu* FMenu = nullptr;
};

class TMainMenu : public TComponent {
public:
    using TComponent::TComponent;
    // Items on the menu bar, left to right.
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    void Add(TMenuItem* item);

private:
    std::vector<TMenuItem*> FItems;
};

// Ticks every Interval milliseconds while Enabled and OnTimer is set; it is
// armed the moment it is realised with those set.
class TTimer : public TComponent {
public:
    using TComponent::TComponent;
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned interval);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Armed() const { return FEnabled && FInterval != 0 && static_cast<bool>(OnTimer); }
    TNotifyEvent OnTimer;
    void Tick() {
        if (Armed())
            OnTimer(this);
    }

private:
    unsigned FInterval = 1000;
    bool FEnabled = true;
};

// ---- the window description -------------------------------------------------

enum class TKind { Form, Panel, Label, GroupBox, ComboBox, MainMenu, MenuItem, Timer };

struct TFontDescription {
    TColor Color = clWindowText;
    bool Bold = false;
};

// One control of a form as the designer left it. Rows are built in order,
// so siblings stack in row order, the later on top. Handlers are named, and
// the form resolves each name to one of its own methods.
struct TControlDescription {
    std::string_view Name{};
    TKind Kind = TKind::Panel;
    std::string_view Parent{}; // the form's row: empty
    // The form: screen position and client size. Timers and menus: unused.
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::string_view Caption{};             // CP1251; the selector's designed text
    std::optional<TColor> Color{};          // none: the parent's (labels)
    std::optional<TFontDescription> Font{}; // none: the parent's
    TBorderStyle BorderStyle = TBorderStyle::bsNone;
    std::string_view Hint{};
    int ItemHeight = 0;         // selector
    unsigned Interval = 0;      // timer, milliseconds
    std::string_view Menu{};    // form: its main menu
    std::string_view OnClick{}; // panels and menu items
    std::string_view OnTimer{};
    std::string_view OnCreate{};
    std::string_view OnDestroy{};
};

using TDescription = std::span<const TControlDescription>;

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Runs after the whole construction: OnCreate.
    void AfterConstruction() { OnCreate(this); }
    // Runs before any part of the form goes: OnDestroy.
    void BeforeDestruction() { OnDestroy(this); }

    // The form's own size is its client area; the frame adds to it.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    TBorderStyle BorderStyle = TBorderStyle::bsSingle;

    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    // The method a handler name of the description stands for; an empty
    // event when the form has none of that name.
    virtual TNotifyEvent MethodAddress(std::string_view name);
    virtual std::string_view ClassName() const { return "TForm"; }

protected:
    // Builds every row in order, the form's own row first, realising each
    // component as soon as its properties are set. Throws std::logic_error
    // for a row that names a missing parent or handler.
    void LoadDescription(TDescription description);

private:
    TMainMenu* FMenu = nullptr;
    bool FVisible = false;
};

class TApplication : public TComponent {
public:
    // The program has one application object; it becomes Application.
    explicit TApplication(TBackend& backend);
    // Destroys the forms, newest first, each after its OnDestroy.
    ~TApplication() override;

    void Initialize() {}

    // Makes a form: reference holds the new form before its construction
    // runs, so handlers called during construction already see it; then its
    // OnCreate runs. The first form made is the main form.
    template <class T, class... TArgs> void CreateForm(T*& reference, TArgs&&... args) {
        void* storage = ::operator new(sizeof(T));
        reference = static_cast<T*>(storage);
        T* form = nullptr;
        try {
            form = ::new (storage) T(this, std::forward<TArgs>(args)...);
        } catch (...) {
            reference = nullptr;
            ::operator delete(storage);
            throw;
        }
        Adopt(form, storage);
        form->AfterConstruction();
    }

    TForm* MainForm() const { return FMainForm; }
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // A box owned by the application: modal to all of the program's windows.
    int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

    TBackend* Backend() const override { return &FBackend; }

private:
    struct TOwnedForm {
        TForm* Form;
        void* Storage;
    };
    void Adopt(TForm* form, void* storage);
    void DestroyForms();

    TBackend& FBackend;
    std::vector<TOwnedForm> FForms;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

extern TApplication* Application;

// The child-window ID of a control, stable across runs so that tests and
// tools find it: "Panel57" is 57, selectors count from 2000, group boxes
// from 3000, menu items ("N1") from 4000, labels from 5000. 0 for any other
// name. The range 1000 is left free: the selector's own list and edit field
// carry 1000 and 1001.
int ControlId(std::string_view name);

// A message box with no owner, straight from the platform: it stands alone,
// so the program's windows stay usable while it is open.
int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

} // namespace ui
