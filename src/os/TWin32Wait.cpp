// The Win32 waits of the workers. Both keep one flag that Interrupt sets and
// nothing clears, so every wait that begins after the close returns false
// at once; they differ in how a sleeping worker is woken.
//
// The event wait sleeps in WaitForSingleObject on a manual-reset event that
// Interrupt sets. The APC wait sleeps in an alertable SleepEx, and Interrupt
// queues an empty APC to every worker that is in a wait (or about to be), so
// the sleep ends as soon as the APC runs. An APC that reaches a worker just
// after its sleep ended stays queued until the thread's next alertable wait
// or its end; it does nothing, and the flag turns that next wait away.
#include "TInterruptibleWait.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace lpt {

namespace {

class TEventWait final : public TInterruptibleWait {
public:
    TEventWait() : FEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~TEventWait() override {
        if (FEvent != nullptr)
            ::CloseHandle(FEvent);
    }
    TEventWait(const TEventWait&) = delete;
    TEventWait& operator=(const TEventWait&) = delete;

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

// A handle to the calling thread that another thread may queue an APC
// with, opened at the thread's first wait and kept in a thread-local slot
// until the thread's ThreadEnds closes it: a worker waits thousands of
// times, and a handle per wait would cost two more system calls on every
// step. (A thread_local object's destructor does not run at the end of a
// winpthreads thread here, and fiber-local storage with its callback is
// missing on Windows XP.)
DWORD ThreadHandleSlot() {
    static const DWORD slot = ::TlsAlloc();
    return slot;
}

HANDLE CurrentThreadHandle() {
    const DWORD slot = ThreadHandleSlot();
    if (slot == TLS_OUT_OF_INDEXES)
        return nullptr;
    if (HANDLE handle = ::TlsGetValue(slot))
        return handle;
    HANDLE handle = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &handle,
                           THREAD_SET_CONTEXT, FALSE, 0))
        return nullptr;
    if (!::TlsSetValue(slot, handle)) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

void CloseCurrentThreadHandle() {
    const DWORD slot = ThreadHandleSlot();
    if (slot == TLS_OUT_OF_INDEXES)
        return;
    if (HANDLE handle = ::TlsGetValue(slot)) {
        ::TlsSetValue(slot, nullptr);
        ::CloseHandle(handle);
    }
}

// Its only work is to be run: that ends the alertable sleep it interrupts.
void CALLBACK WakeUp(ULONG_PTR) {}

class TApcWait final : public TInterruptibleWait {
public:
    bool Wait(std::uint32_t ms) override {
        if (FInterrupted.load(std::memory_order_acquire))
            return false;
        if (ms == 0) {
            ::Sleep(0);
            return !FInterrupted.load(std::memory_order_acquire);
        }
        const HANDLE self = CurrentThreadHandle();
        // Without a handle nobody could wake this thread; ending the worker
        // beats a sleep the close cannot cut short.
        if (self == nullptr)
            return false;
        {
            // Checked again under the lock Interrupt queues under: either
            // this wait is listed before Interrupt looks, and gets its APC,
            // or it sees the flag here.
            std::lock_guard lock(FLock);
            if (FInterrupted.load(std::memory_order_relaxed))
                return false;
            FSleepers.push_back(self);
        }
        SleepAlertably(ms);
        {
            std::lock_guard lock(FLock);
            FSleepers.erase(std::find(FSleepers.begin(), FSleepers.end(), self));
        }
        return !FInterrupted.load(std::memory_order_acquire);
    }

    void Interrupt() override {
        std::lock_guard lock(FLock);
        if (FInterrupted.exchange(true, std::memory_order_acq_rel))
            return;
        for (HANDLE sleeper : FSleepers)
            ::QueueUserAPC(&WakeUp, sleeper, 0);
    }

    // Only the thread itself ever uses its handle, and it is out of every
    // wait now, so no Interrupt can be queueing on it.
    void ThreadEnds() override { CloseCurrentThreadHandle(); }

private:
    // Sleeps ms milliseconds or until the interrupt's APC has run. An APC
    // from anyone else ends SleepEx too; the rest of the delay is slept.
    void SleepAlertably(std::uint32_t ms) {
        // Tick differences in unsigned 32-bit arithmetic stay exact across
        // the counter's wrap after 49.7 days; a delay is at most 65535 ms.
        const DWORD start = ::GetTickCount();
        DWORD left = ms;
        while (::SleepEx(left, TRUE) == WAIT_IO_COMPLETION && !FInterrupted.load(std::memory_order_acquire)) {
            const DWORD elapsed = ::GetTickCount() - start;
            if (elapsed >= ms)
                return;
            left = ms - elapsed;
        }
    }

    std::mutex FLock;
    std::vector<HANDLE> FSleepers; // the workers in a wait, under FLock
    std::atomic<bool> FInterrupted{false};
};

} // namespace

std::unique_ptr<TInterruptibleWait> EventWait() {
    auto wait = std::make_unique<TEventWait>();
    if (!wait->Ready())
        return nullptr;
    return wait;
}

std::unique_ptr<TInterruptibleWait> ApcWait() {
    return std::make_unique<TApcWait>();
}

std::unique_ptr<TInterruptibleWait> SystemWait() {
    return ApcWait();
}

std::unique_ptr<TInterruptibleWait> PlatformWait() {
    if (auto wait = SystemWait())
        return wait;
    return PortableWait();
}

} // namespace lpt
