// TInterruptibleWait over a manual-reset event. Interrupt sets the event and
// nothing resets it, so one SetEvent releases every waiting worker and every
// wait that begins afterwards.
#include "TInterruptibleWait.h"

#include <windows.h>

#include <atomic>

namespace lpt {

namespace {

class TWin32Wait final : public TInterruptibleWait {
public:
    TWin32Wait() : FEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~TWin32Wait() override {
        if (FEvent != nullptr)
            ::CloseHandle(FEvent);
    }
    TWin32Wait(const TWin32Wait&) = delete;
    TWin32Wait& operator=(const TWin32Wait&) = delete;

    bool Ready() const { return FEvent != nullptr; }

    bool Wait(std::uint32_t ms) override {
        // A worker at delay 0 steps as fast as the port allows; the flag
        // spares it a trip through the event on every step.
        if (FInterrupted.load(std::memory_order_acquire))
            return false;
        if (ms == 0) {
            ::Sleep(0);
            return !FInterrupted.load(std::memory_order_acquire);
        }
        // A failed wait ends the worker rather than letting it toggle with
        // no delay at all.
        return ::WaitForSingleObject(FEvent, ms) == WAIT_TIMEOUT;
    }

    void Interrupt() override {
        FInterrupted.store(true, std::memory_order_release);
        ::SetEvent(FEvent);
    }

private:
    HANDLE FEvent;
    std::atomic<bool> FInterrupted{false};
};

} // namespace

std::unique_ptr<TInterruptibleWait> SystemWait() {
    auto wait = std::make_unique<TWin32Wait>();
    if (!wait->Ready())
        return nullptr;
    return wait;
}

std::unique_ptr<TInterruptibleWait> PlatformWait() {
    if (auto wait = SystemWait())
        return wait;
    return PortableWait();
}

} // namespace lpt
