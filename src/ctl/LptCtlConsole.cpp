#include "LptCtlConsole.h"

namespace ctl {

TCtlConsoleAction CtlConsoleAction(std::uint32_t event) {
    switch (event) {
    case CTL_CTRL_C_EVENT:
    case CTL_CTRL_BREAK_EVENT:
    // Closed, the console's process ends when the handler returns: the run
    // is ended first, with a pulse's pin put back and the device closed.
    case CTL_CTRL_CLOSE_EVENT:
        return {true, CTL_CLEAN_UP_WAIT_MS, true};
    // A service's process sees every user's logoff, and nothing may depend
    // on these coming: the registration went right after its start. The
    // system's own handler ends the process.
    case CTL_CTRL_LOGOFF_EVENT:
    case CTL_CTRL_SHUTDOWN_EVENT:
    default:
        return {false, 0, false};
    }
}

} // namespace ctl
