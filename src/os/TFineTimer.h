// The system timer at 1 ms while a worker runs. Windows ticks its timer
// about every 15.6 ms unless a program asks for finer, and a sleep ends only
// at a tick, so a 1 ms delay could last up to 15.6 ms. Each worker holds one
// of these for its whole life: the first asks for 1 ms (timeBeginPeriod),
// the last to go gives it back (timeEndPeriod), so the request is balanced
// and ends at the latest when the close has joined every worker.
#pragma once

namespace lpt {

class TFineTimer {
public:
#ifdef _WIN32
    TFineTimer();
    ~TFineTimer();
#else
    // The native builds' clocks are fine already: nothing to ask for.
    TFineTimer() = default;
#endif
    TFineTimer(const TFineTimer&) = delete;
    TFineTimer& operator=(const TFineTimer&) = delete;

    // Whether the system granted the 1 ms period (and it is given back at
    // destruction).
    bool Active() const {
        return FActive;
    }

private:
    bool FActive = false;
};

} // namespace lpt
