// TInterruptibleWait over a condition variable: standard C++ only, so it
// runs in every build and ThreadSanitizer can follow it.
#include "TInterruptibleWait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lpt {

namespace {

class TCvWait final : public TInterruptibleWait {
public:
    bool Wait(std::uint32_t ms) override {
        if (ms == 0) {
            std::this_thread::yield();
            return !FInterrupted;
        }
        std::unique_lock lock(FLock);
        return !FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FInterrupted.load(); });
    }

    void Interrupt() override {
        {
            // Under the lock, so no wait can test the flag and then miss
            // the wake-up.
            std::lock_guard lock(FLock);
            FInterrupted = true;
        }
        FWake.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::atomic<bool> FInterrupted{false};
};

} // namespace

std::unique_ptr<TInterruptibleWait> PortableWait() {
    return std::make_unique<TCvWait>();
}

} // namespace lpt
