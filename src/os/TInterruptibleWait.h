// The wait between two steps of a cycle or sweep worker: a plain sleep that
// closing the window can cut short. Portable callers hold it through this
// interface and take the platform's through PlatformWait; the Win32 builds
// wait on a kernel event, which keeps a 1 ms delay close to a Sleep(1) where
// a condition variable's timed wait rounds to whole milliseconds against a
// coarse clock.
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
};

// A wait on a manual-reset Win32 event (Win32 builds only); null when the
// event cannot be created.
std::unique_ptr<TInterruptibleWait> SystemWait();

// A wait on a condition variable, in every build: the one ThreadSanitizer
// can follow, and the fallback when the system gives no event.
std::unique_ptr<TInterruptibleWait> PortableWait();

// The wait the workers use on this platform: SystemWait in the Win32 builds
// (PortableWait if it cannot be made), PortableWait elsewhere. Never null.
std::unique_ptr<TInterruptibleWait> PlatformWait();

} // namespace lpt
