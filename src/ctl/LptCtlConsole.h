// What lptctl does at each of the console's control events, decided here
// so that the Win32 handler in lptctl.cpp only carries it out. The numbers
// are the system's own (CTRL_C_EVENT and the others of wincon.h).
#pragma once

#include <cstdint>

namespace ctl {

inline constexpr std::uint32_t CTL_CTRL_C_EVENT = 0;
inline constexpr std::uint32_t CTL_CTRL_BREAK_EVENT = 1;
inline constexpr std::uint32_t CTL_CTRL_CLOSE_EVENT = 2;
inline constexpr std::uint32_t CTL_CTRL_LOGOFF_EVENT = 5;
inline constexpr std::uint32_t CTL_CTRL_SHUTDOWN_EVENT = 6;

// Windows ends a process about 5 s after its console closed; the clean-up
// has a little less.
inline constexpr std::uint32_t CTL_CLEAN_UP_WAIT_MS = 4000;

struct TCtlConsoleAction {
    bool Interrupt;       // cut the command's wait short, end the run
    std::uint32_t WaitMs; // how long to wait for the main thread's clean-up
    bool Handled;         // the handler's answer: TRUE ends the search for one
};

TCtlConsoleAction CtlConsoleAction(std::uint32_t event);

} // namespace ctl
