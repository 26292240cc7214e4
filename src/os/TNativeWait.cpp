// The builds without Win32 have no system wait: the workers sleep on the
// condition variable.
#include "TInterruptibleWait.h"

namespace lpt {

std::unique_ptr<TInterruptibleWait> PlatformWait() {
    return PortableWait();
}

} // namespace lpt
