// The wait between two steps of a cycle or sweep worker: a plain sleep that
// closing the window can cut short. Portable callers hold it through this
// interface and take the platform's through PlatformWait; the Win32 builds
// sleep in the system's own wait, which keeps a 1 ms delay close to a
// Sleep(1) where a condition variable's timed wait rounds to whole
// milliseconds against a coarse clock.
#pragma once

#include <cstdint>
#include <memory>

namespace lpt {

class TInterruptibleWait {
public:
    virtual ~TInterruptibleWait() = default;

    // Any thread: sleeps ms milliseconds (0 only gives up the time slice).
    // False when Interrupt came before or during the wait: the caller must
    // not go on with its step.
    virtual bool Wait(std::uint32_t ms) = 0;
    // Any thread, once or more: wakes every wait at once and makes every
    // later wait return false without sleeping.
    virtual void Interrupt() = 0;
    // The calling thread, which may have waited, waits no more: whatever the
    // wait keeps for that thread goes now. Every worker calls it last, on its
    // own thread.
    virtual void ThreadEnds() {}
};

// The Win32 builds' waits (Win32 builds only). SystemWait is the one
// PlatformWait gives the program's workers, null when it cannot be made.
std::unique_ptr<TInterruptibleWait> SystemWait();
// WaitForSingleObject on a manual-reset event that the interrupt sets; null
// when the event cannot be created.
std::unique_ptr<TInterruptibleWait> EventWait();
// An alertable SleepEx that the interrupt ends with an APC queued to each
// sleeping worker.
std::unique_ptr<TInterruptibleWait> ApcWait();

// A wait on a condition variable, in every build: the one ThreadSanitizer
// can follow, and the fallback when the system wait cannot be made.
std::unique_ptr<TInterruptibleWait> PortableWait();

// The wait the workers use on this platform: SystemWait in the Win32 builds
// (PortableWait if it cannot be made), PortableWait elsewhere. Never null.
std::unique_ptr<TInterruptibleWait> PlatformWait();

} // namespace lpt
