// What the builds without Win32 have of the system's waiting: no system wait,
// so the workers sleep on the condition variable, and a clock fine enough
// already, so the timer asks for nothing.
#include "TFineTimer.h"
#include "TInterruptibleWait.h"

namespace lpt {

std::unique_ptr<TInterruptibleWait> PlatformWait() {
    return PortableWait();
}

TFineTimer::TFineTimer() = default;
TFineTimer::~TFineTimer() = default;

} // namespace lpt
