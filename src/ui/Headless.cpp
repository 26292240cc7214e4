/*
 * Stands in for a window system by recording what it is asked to do. Realise hands out a TRecord,
 * which reports property changes back into the backend's counts and log until it is destroyed. Run
 * shows the form and returns at once, with no message loop.
 */
#include "Headless.h"

namespace ui {

class THeadlessBackend::TRecord final : public TPeer {
public:
    TRecord(THeadlessBackend& backend, const TComponent& component)
        : FBackend(backend), FComponent(component) {}
    // The component must still be alive here, as its name is read. Counts are keyed by address, so
    // they are erased lest a later component at the same address inherit them.
    ~TRecord() override {
        FBackend.FChanges.erase(&FComponent);
        FBackend.ReleaseOrder.push_back(FComponent.Name());
    }
    void Changed(TProperty property) override {
        ++FBackend.FChanges[&FComponent][property];
        FBackend.ChangeLog.emplace_back(FComponent.Name(), property);
    }

private:
    THeadlessBackend& FBackend;
    const TComponent& FComponent;
};

std::unique_ptr<TPeer> THeadlessBackend::Realise(TComponent& component) {
    RealiseOrder.push_back(component.Name());
    // The cast gives null for anything but a timer, so other components are skipped.
    if (auto* timer = dynamic_cast<TTimer*>(&component); timer && timer->Armed())
        ArmedWhenRealised.push_back(component.Name());
    return std::make_unique<TRecord>(*this, component);
}

int THeadlessBackend::Changes(const TComponent& component, TProperty property) const {
    const auto found = FChanges.find(&component);
    if (found == FChanges.end())
        return 0;
    const auto count = found->second.find(property);
    return count == found->second.end() ? 0 : count->second;
}

int THeadlessBackend::Changes(const TComponent& component) const {
    const auto found = FChanges.find(&component);
    int total = 0;
    if (found != FChanges.end())
        for (const auto& [property, count] : found->second)
            total += count;
    return total;
}

bool THeadlessBackend::Tick(TTimer& timer) {
    if (!timer.Realised() || !timer.Armed())
        return false;
    timer.Tick();
    return true;
}

void THeadlessBackend::Run(TForm& mainForm) {
    mainForm.SetVisible(true);
    FShowed = true;
}

int THeadlessBackend::MessageBox(std::string_view text, std::string_view caption, unsigned flags,
                                 TBoxOwner owner) {
    const std::size_t index = Boxes.size();
    Boxes.push_back({std::string(text), std::string(caption), flags, owner, true});
    // A copy: a box opened from inside this one grows the list.
    const TShownBox shown = Boxes[index];
    const int button = WhileBoxOpen ? WhileBoxOpen(shown) : ID_OK;
    // Found again by index, because a nested box may have reallocated the list and left a
    // reference dangling.
    Boxes[index].Open = false;
    return button;
}

} // namespace ui
