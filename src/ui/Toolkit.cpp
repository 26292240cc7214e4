/*
 * Keeps each component's state as plain values and reports changes to its backend peer, so a
 * component without a peer simply stores what it is given. Setters compare, store, then notify, in
 * that order, so a peer that reads the component back finds the new value. TForm::LoadDescription
 * turns a table of rows into owned components, realising parents before children, since a backend
 * needs the parent's counterpart first. TApplication owns the forms and their storage, and hands
 * the message loop and the boxes to its backend.
 */
#include "Toolkit.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace ui {

TApplication* Application = nullptr;

// ---- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : FOwner(owner) {}

// For a form this finds nothing left to do, as ~TForm has already emptied the list and dropped the
// peer.
TComponent::~TComponent() {
    DestroyComponents();
}

void TComponent::DestroyComponents() {
    // Popping from the back fixes the order, newest first; destroying the vector as a whole would
    // not promise one.
    while (!FComponents.empty())
        FComponents.pop_back();
    FPeer.reset();
}

// Looks only at components owned directly, not at theirs in turn; with duplicate names the one
// made first is found.
TComponent* TComponent::FindComponent(std::string_view name) const {
    for (const auto& component : FComponents)
        if (component->Name() == name)
            return component.get();
    return nullptr;
}

// Climbs the owners until TApplication's override answers with its backend. A chain that ends
// without an application gives null, and Realise then does nothing.
TBackend* TComponent::Backend() const {
    return FOwner ? FOwner->Backend() : nullptr;
}

void TComponent::Realise() {
    if (FPeer)
        return;
    if (TBackend* backend = Backend())
        FPeer = backend->Realise(*this);
}

// ---- TControl ---------------------------------------------------------------

void TControl::SetParent(TControl* parent) {
    // The same parent returns early, so this does not raise a control among its siblings. The peer
    // is not told of a new parent either: set the parent before Realise.
    if (FParent == parent)
        return;
    if (FParent)
        std::erase(FParent->FControls, this);
    FParent = parent;
    if (FParent)
        FParent->FControls.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    Changed(TProperty::Bounds);
}

// Asks upwards through every ancestor that inherits too; without a parent the control's own colour
// is used, whatever the flag says.
TColor TControl::Color() const {
    return FParentColor && FParent ? FParent->Color() : FColor;
}

void TControl::SetColor(TColor color) {
    // While the colour is inherited, even a value equal to FColor counts as a change, because
    // setting it ends the inheritance.
    if (!FParentColor && FColor == color)
        return;
    FParentColor = false;
    FColor = color;
    Changed(TProperty::Color);
    for (TControl* child : FControls)
        child->ParentChanged(TProperty::Color);
}

void TControl::SetParentColor(bool parentColor) {
    if (FParentColor == parentColor)
        return;
    // FColor is left alone, so switching the flag off again brings back the control's own colour.
    FParentColor = parentColor;
    Changed(TProperty::Color);
}

void TControl::SetCaption(std::string_view caption) {
    if (FCaption == caption)
        return;
    FCaption = caption;
    Changed(TProperty::Caption);
}

TFont TControl::Font() const {
    if (FFont)
        return *FFont;
    return FParent ? FParent->Font() : TFont{};
}

void TControl::SetFont(const TFont& font) {
    // A font equal to the inherited one is still stored, and from then on the control no longer
    // follows its parent.
    if (FFont && *FFont == font)
        return;
    FFont = font;
    Changed(TProperty::Font);
    for (TControl* child : FControls)
        child->ParentChanged(TProperty::Font);
}

void TControl::SetHint(std::string_view hint) {
    if (FHint == hint)
        return;
    FHint = hint;
    Changed(TProperty::Hint);
}

void TControl::Click() {
    OnClick(this);
}

void TControl::ParentChanged(TProperty property) {
    // Anything but Color is treated as the font. A control with its own value stops the walk,
    // since its children inherit from it and see no change.
    const bool inherits = property == TProperty::Color ? FParentColor : !FFont.has_value();
    if (!inherits)
        return;
    Changed(property);
    for (TControl* child : FControls)
        child->ParentChanged(property);
}

// ---- TComboBox --------------------------------------------------------------

void TComboBox::ClearItems() {
    // Clearing the list leaves the text as it is and fires no OnTextChanged.
    if (FItems.empty() && FItemIndex == -1)
        return;
    FItems.clear();
    FItemIndex = -1;
    Changed(TProperty::Items);
}

void TComboBox::AddItem(std::string_view item) {
    FItems.emplace_back(item);
    Changed(TProperty::Items);
}

void TComboBox::SetText(std::string_view text) {
    // The list keeps a selection only while the text is that item's.
    const auto match = std::find(FItems.begin(), FItems.end(), text);
    // The index is set before the text, so OnTextChanged sees both agree. With items "A", "B",
    // "A", the text "A" selects index 0, the first match.
    FItemIndex = match == FItems.end() ? -1 : static_cast<int>(match - FItems.begin());
    TextChangedTo(text, true);
}

void TComboBox::SetItemIndex(int index) {
    // An index outside the list means no selection: with three items, 3 becomes -1 and the text
    // becomes empty.
    if (index < -1 || index >= static_cast<int>(FItems.size()))
        index = -1;
    FItemIndex = index;
    Changed(TProperty::ItemIndex);
    TextChangedTo(index >= 0 ? std::string_view(FItems[index]) : std::string_view(), true);
}

void TComboBox::OperatorTyped(std::string_view text) {
    // Typing drops the selection even when the typed text equals an item, unlike SetText.
    FItemIndex = -1;
    TextChangedTo(text, false);
}

void TComboBox::OperatorSelected(int index) {
    if (index < 0 || index >= static_cast<int>(FItems.size()))
        return;
    FItemIndex = index;
    TextChangedTo(FItems[index], false);
}

void TComboBox::TextChangedTo(std::string_view text, bool mirror) {
    // Equal text ends here, so a handler that sets the same text again does not recurse.
    if (FText == text)
        return;
    FText = text;
    // Operator changes are not mirrored, as the window they came from already shows them. Program
    // changes reach the peer before the handler runs.
    if (mirror)
        Changed(TProperty::Text);
    OnTextChanged(this);
}

// ---- menus and timers -------------------------------------------------------

void TMenuItem::SetCaption(std::string_view caption) {
    if (FCaption == caption)
        return;
    FCaption = caption;
    // An item has no peer of its own, so its menu is told to show the items anew.
    if (FMenu && FMenu->Peer())
        FMenu->Peer()->Changed(TProperty::Items);
}

void TMainMenu::Add(TMenuItem* item) {
    item->FMenu = this;
    FItems.push_back(item);
    if (Peer())
        Peer()->Changed(TProperty::Items);
}

void TTimer::SetInterval(unsigned interval) {
    if (FInterval == interval)
        return;
    FInterval = interval;
    if (Peer())
        Peer()->Changed(TProperty::Timer);
}

void TTimer::SetEnabled(bool enabled) {
    if (FEnabled == enabled)
        return;
    FEnabled = enabled;
    if (Peer())
        Peer()->Changed(TProperty::Timer);
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TControl(owner) {}

// The form's window goes first and takes the controls' windows with it in
// one pass; their peers then only forget them. Taken down one by one, each
// control's window would cost the closing window a repaint of its own.
TForm::~TForm() {
    // Both steps run here, not in ~TComponent, because by then the members of TForm and TControl
    // would be gone.
    DestroyPeer();
    DestroyComponents();
}

void TForm::SetMenu(TMainMenu* menu) {
    if (FMenu == menu)
        return;
    FMenu = menu;
    Changed(TProperty::Menu);
}

void TForm::SetVisible(bool visible) {
    if (FVisible == visible)
        return;
    FVisible = visible;
    Changed(TProperty::Visible);
}

TNotifyEvent TForm::MethodAddress(std::string_view) {
    return {};
}

namespace {

TFont FontOf(const TFontDescription& description) {
    // Name and height keep TFont's defaults; they are not taken from the parent's font.
    TFont font;
    font.Color = description.Color;
    font.Bold = description.Bold;
    return font;
}

[[noreturn]] void Malformed(const TControlDescription& row, const char* what) {
    throw std::logic_error("window description, " + std::string(row.Name) + ": " + what);
}

} // namespace

// Works from a derived form's constructor, where MethodAddress already resolves to that class's
// override. If a row throws, the components built so far stay owned by the form and go with it.
void TForm::LoadDescription(TDescription description) {
    auto handler = [this](const TControlDescription& row, std::string_view name) {
        if (name.empty())
            return TNotifyEvent{};
        TNotifyEvent event = MethodAddress(name);
        if (!event)
            Malformed(row, "no method of that name");
        return event;
    };
    auto control = [this](const TControlDescription& row, std::string_view name) -> TControl* {
        // The form is not among its own components, so its name is checked apart; this relies on
        // the form's row having set it.
        if (name == Name())
            return this;
        auto* found = dynamic_cast<TControl*>(FindComponent(name));
        if (!found)
            Malformed(row, "parent not built before it");
        return found;
    };

    auto applyControl = [&](const TControlDescription& row, TControl& c) {
        c.SetBounds(row.Left, row.Top, row.Width, row.Height);
        // A selector's caption is its text, which the ComboBox case sets with SetText.
        if (row.Kind != TKind::ComboBox)
            c.SetCaption(row.Caption);
        if (row.Color)
            c.SetColor(*row.Color);
        if (row.Font)
            c.SetFont(FontOf(*row.Font));
        c.SetHint(row.Hint);
        c.OnClick = handler(row, row.OnClick);
    };
    // A control of the window, made under its parent with the row's common
    // properties; the caller sets what its kind adds, then realises it.
    auto child = [&]<typename TKindOf>(std::type_identity<TKindOf>, const TControlDescription& row) {
        // The form owns every control, however deep its parent lies, which is why FindComponent on
        // the form can find any earlier row.
        auto* c = Make<TKindOf>(std::string(row.Name));
        c->SetParent(control(row, row.Parent));
        applyControl(row, *c);
        return c;
    };

    std::string_view menu;
    for (const TControlDescription& row : description) {
        switch (row.Kind) {
        case TKind::Form:
            if (&row != &description.front())
                Malformed(row, "the form's own row comes first");
            SetName(std::string(row.Name));
            applyControl(row, *this);
            BorderStyle = row.BorderStyle;
            OnCreate = handler(row, row.OnCreate);
            OnDestroy = handler(row, row.OnDestroy);
            // Only the name is kept: the menu's row comes later, so it is looked up after the
            // loop.
            menu = row.Menu;
            Realise();
            break;
        case TKind::Panel: {
            auto* panel = child(std::type_identity<TPanel>{}, row);
            // A plain field that notifies nobody, so it must be set before Realise.
            panel->BorderStyle = row.BorderStyle;
            panel->Realise();
            break;
        }
        case TKind::Label:
            child(std::type_identity<TLabel>{}, row)->Realise();
            break;
        case TKind::GroupBox:
            child(std::type_identity<TGroupBox>{}, row)->Realise();
            break;
        case TKind::ComboBox: {
            auto* combo = child(std::type_identity<TComboBox>{}, row);
            combo->ItemHeight = row.ItemHeight;
            combo->SetText(row.Caption);
            combo->Realise();
            break;
        }
        case TKind::MainMenu:
            // Realised while still empty; each later Add tells its peer of the new item.
            Make<TMainMenu>(std::string(row.Name))->Realise();
            break;
        case TKind::MenuItem: {
            auto* owner = dynamic_cast<TMainMenu*>(FindComponent(row.Parent));
            if (!owner)
                Malformed(row, "menu not built before it");
            auto* item = Make<TMenuItem>(std::string(row.Name));
            item->SetCaption(row.Caption);
            item->OnClick = handler(row, row.OnClick);
            owner->Add(item);
            break;
        }
        case TKind::Timer: {
            auto* timer = Make<TTimer>(std::string(row.Name));
            timer->SetInterval(row.Interval);
            timer->SetEnabled(true);
            // Must precede Realise: Armed() is false without a handler, and assigning OnTimer
            // notifies no peer.
            timer->OnTimer = handler(row, row.OnTimer);
            timer->Realise();
            break;
        }
        }
    }
    if (!menu.empty()) {
        auto* mainMenu = dynamic_cast<TMainMenu*>(FindComponent(menu));
        if (!mainMenu)
            Malformed(description.front(), "its menu is not described");
        SetMenu(mainMenu);
    }
}

// ---- TApplication -----------------------------------------------------------

TApplication::TApplication(TBackend& backend) : TComponent(nullptr), FBackend(backend) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Adopt(TForm* form, void* storage) {
    // CreateForm adopts before OnCreate runs, so a form whose OnCreate throws is still destroyed
    // with the application.
    FForms.push_back({form, storage});
    if (!FMainForm)
        FMainForm = form;
}

void TApplication::DestroyForms() {
    while (!FForms.empty()) {
        const auto [form, storage] = FForms.back();
        // Taken off the list before OnDestroy, yet MainForm() still answers during that handler.
        FForms.pop_back();
        form->BeforeDestruction();
        if (form == FMainForm)
            FMainForm = nullptr;
        // The virtual destructor is called by hand because CreateForm built the form in raw
        // storage, which is then freed through its original pointer.
        form->~TForm();
        ::operator delete(storage);
    }
}

void TApplication::Run() {
    if (FMainForm)
        FBackend.Run(*FMainForm);
}

void TApplication::Terminate() {
    FTerminated = true;
    FBackend.Terminate();
}

namespace {

// One axis of FitOnWorkArea: the new low edge of the span low..high.
int FitSpan(int low, int high, int workLow, int workHigh) {
    const int size = high - low;
    // The high edge is fitted first and the low edge last, so the low edge wins. On a work area
    // 0..1000, a span 900..1100 moves to 800; a span 0..1200 goes to -200, then back to 0.
    if (high > workHigh)
        low = workHigh - size;
    if (low < workLow)
        low = workLow;
    return low;
}

} // namespace

TScreenRect FitOnWorkArea(TScreenRect frame, const TScreenRect& work) {
    const int left = FitSpan(frame.Left, frame.Right, work.Left, work.Right);
    const int top = FitSpan(frame.Top, frame.Bottom, work.Top, work.Bottom);
    return {left, top, left + (frame.Right - frame.Left), top + (frame.Bottom - frame.Top)};
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    return FBackend.MessageBox(text, caption, flags, TBoxOwner::Application);
}

int MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    // Without an application no box is shown, and the 0 returned differs from ID_OK.
    if (!Application)
        return 0;
    return Application->Backend()->MessageBox(text, caption, flags, TBoxOwner::None);
}

int ControlId(std::string_view name) {
    struct TRange {
        std::string_view Prefix;
        int Base;
    };
    // At most three digits follow a prefix, so each range ends at its base plus 999 and cannot
    // reach the next: "Label12" gives 5012, "Panel1000" gives 0.
    static constexpr TRange RANGES[] = {
        {"Panel", 0}, {"ComboBox", 2000}, {"GroupBox", 3000}, {"N", 4000}, {"Label", 5000},
    };
    for (const auto& [prefix, base] : RANGES) {
        if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 3)
            continue;
        int number = 0;
        for (char c : name.substr(prefix.size())) {
            // No prefix here begins another, so a stray character can end the search at once.
            if (c < '0' || c > '9')
                return 0;
            number = number * 10 + (c - '0');
        }
        return number == 0 ? 0 : base + number;
    }
    return 0;
}

} // namespace ui
