// A backend with no windows, for the native tests: it realises every
// component as a record, shows message boxes as entries a test can read and
// answer, and lets a test act as the operator (click, type, choose from the
// list) and as the clock (a timer tick).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Toolkit.h"

namespace ui {

class THeadlessBackend final : public TBackend {
public:
    struct TShownBox {
        std::string Text;
        std::string Caption;
        unsigned Flags = 0;
        TBoxOwner Owner = TBoxOwner::None;
        bool Open = true;
    };

    // ---- what the program did ----
    std::vector<TShownBox> Boxes;
    // Names of the components in the order they were realised, and in the
    // order their counterparts went.
    std::vector<std::string> RealiseOrder;
    std::vector<std::string> ReleaseOrder;
    // Names of the timers that were armed at the moment they were realised.
    std::vector<std::string> ArmedWhenRealised;
    bool QuitRequested() const { return FQuit; }
    bool RunShowedMainForm() const { return FShowed; }
    // Every change a realised component was told of, in order: its name
    // and the property.
    std::vector<std::pair<std::string, TProperty>> ChangeLog;
    // How often a realised component was told that a property changed.
    int Changes(const TComponent& component, TProperty property) const;
    int Changes(const TComponent& component) const;

    // Runs while a box is open, as the box's own message loop would serve
    // the program; returns the button the operator pressed. Default: OK at once.
    std::function<int(const TShownBox&)> WhileBoxOpen;

    // ---- the operator and the clock ----
    // A left click: press and release over the control.
    void Click(TControl& control) { control.Click(); }
    void Click(TMenuItem& item) { item.Click(); }
    // One tick, if the timer is realised and armed.
    bool Tick(TTimer& timer);
    void Type(TComboBox& combo, std::string_view text) { combo.OperatorTyped(text); }
    void Choose(TComboBox& combo, int index) { combo.OperatorSelected(index); }

    // ---- TBackend ----
    std::unique_ptr<TPeer> Realise(TComponent& component) override;
    void Run(TForm& mainForm) override;
    void Terminate() override { FQuit = true; }
    int MessageBox(std::string_view text, std::string_view caption, unsigned flags, TBoxOwner owner) override;

private:
    class TRecord;
    friend class TRecord;

    std::map<const TComponent*, std::map<TProperty, int>> FChanges;
    bool FQuit = false;
    bool FShowed = false;
};

} // namespace ui
