// The process's word to Windows that its 1 ms timer period matters while
// its windows are covered. From Windows 10 2004 timeBeginPeriod serves only
// the process that calls it, and Windows 11 may ignore it for a process
// whose windows are minimized or fully covered and that plays no sound: a
// 1 ms cycle would then step at the default ~15.6 ms as soon as the
// operator puts the scope's software over the window. A process opts out
// of that with SetProcessInformation(ProcessPowerThrottling). Windows 8
// has the call, XP and 7 do not, so it is looked up by name at run time
// through the seam, and where it is missing nothing changes.
#pragma once

#include <cstdint>
#include <string>

#include "TOsApi.h"

namespace lpt {

// SetProcessInformation's type, looked up in kernel32.
using TSetProcessInformation = int(LPT_WINAPI*)(void* process, int informationClass, void* information,
                                                std::uint32_t size);

// PROCESS_POWER_THROTTLING_STATE, field for field.
struct TPowerThrottlingState {
    std::uint32_t Version;
    std::uint32_t ControlMask;
    std::uint32_t StateMask;
};

inline constexpr const char* LPT_KERNEL32_NAME = "kernel32.dll";
inline constexpr const char* LPT_SET_PROCESS_INFORMATION = "SetProcessInformation";
inline constexpr int LPT_PROCESS_POWER_THROTTLING = 4; // PROCESS_INFORMATION_CLASS
inline constexpr std::uint32_t LPT_POWER_THROTTLING_VERSION = 1;
inline constexpr std::uint32_t LPT_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION = 0x4;
// GetCurrentProcess's pseudo handle, (HANDLE)-1: the running process.
inline void* const LPT_CURRENT_PROCESS = reinterpret_cast<void*>(std::intptr_t(-1));

enum class TTimerThrottling {
    OptedOut,   // the system keeps the process's timer period however its windows lie
    NotOffered, // no such call (Windows XP to 7), or kernel32 not to be had
    Refused,    // the call failed: a Windows that does not know this policy
};

struct TTimerThrottlingResult {
    TTimerThrottling Outcome = TTimerThrottling::NotOffered;
    std::uint32_t Error = 0; // the system's error when refused
};

// Asks the system never to ignore this process's timer period. The thread's
// last error is left as it was.
TTimerThrottlingResult IgnoreTimerThrottling(TOsApi& os);

// One line for the diagnostic log: "timer throttling: opted out".
std::string TimerThrottlingNote(const TTimerThrottlingResult& result);

} // namespace lpt
