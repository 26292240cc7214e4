/*
 * Looks up SetProcessInformation in kernel32 at run time, calls it at most once for the running
 * process, and words the outcome for the log. The system is reached through the TOsApi passed in,
 * apart from the looked-up function, which is called directly.
 */
#include "TimerThrottling.h"

namespace lpt {

TTimerThrottlingResult IgnoreTimerThrottling(TOsApi& os) {
    // Saved before the first system call, since the calls below may overwrite it; both return
    // paths put it back.
    const std::uint32_t callersError = os.GetLastError();
    TTimerThrottlingResult result;
    // kernel32 is in every process; the reference taken here is given back.
    const TModule kernel32 = os.LoadLibraryA(LPT_KERNEL32_NAME);
    if (kernel32 == 0) {
        os.SetLastError(callersError);
        return result;
    }
    const auto setInformation =
        reinterpret_cast<TSetProcessInformation>(os.GetProcAddress(kernel32, LPT_SET_PROCESS_INFORMATION));
    // When the lookup gives null, result keeps its defaults, NotOffered and error 0, just as when
    // kernel32 cannot be loaded.
    if (setInformation != nullptr) {
        // The timer-resolution policy taken in hand (ControlMask) and
        // switched off (StateMask clear): the period is never ignored.
        TPowerThrottlingState state{LPT_POWER_THROTTLING_VERSION,
                                    LPT_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION, 0};
        if (setInformation(LPT_CURRENT_PROCESS, LPT_PROCESS_POWER_THROTTLING, &state, sizeof state) != 0) {
            result.Outcome = TTimerThrottling::OptedOut;
        } else {
            result.Outcome = TTimerThrottling::Refused;
            // Read before FreeLibrary, which could replace the error.
            result.Error = os.GetLastError();
        }
    }
    os.FreeLibrary(kernel32);
    os.SetLastError(callersError);
    return result;
}

std::string TimerThrottlingNote(const TTimerThrottlingResult& result) {
    switch (result.Outcome) {
    case TTimerThrottling::OptedOut:
        return "timer throttling: opted out, the 1 ms period holds while the window is covered";
    case TTimerThrottling::Refused:
        return "timer throttling: the opt-out was refused, error " + std::to_string(result.Error);
    case TTimerThrottling::NotOffered:
        break;
    }
    return "timer throttling: not offered by this Windows";
}

} // namespace lpt
