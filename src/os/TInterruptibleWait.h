// The wait between two steps of a cycle or sweep worker: a plain sleep that
// closing the window can cut short. Portable callers hold it through this
// interface; the Win32 builds sleep in the system's own wait, which keeps a
// 1 ms delay close to a Sleep(1) where a condition variable's timed wait
// rounds to whole milliseconds against a coarse clock.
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

// The Win32 builds' waits (Win32 builds only). SystemWait is the one the
// program's workers use, null when it cannot be made.
std::unique_ptr<TInterruptibleWait> SystemWait();
// WaitForSingleObject on a manual-reset event that the interrupt sets; null
// when the event cannot be created.
std::unique_ptr<TInterruptibleWait> EventWait();
// An alertable SleepEx that the interrupt ends with an APC queued to each
// sleeping worker.
std::unique_ptr<TInterruptibleWait> ApcWait();

} // namespace lpt
