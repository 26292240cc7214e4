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
    // Each build's own: TWin32FineTimer.cpp, or TNativeSystem.cpp, where the
    // clock is fine already and nothing is asked for.
    TFineTimer();
    ~TFineTimer();
    TFineTimer(const TFineTimer&) = delete;
    TFineTimer& operator=(const TFineTimer&) = delete;

    // Whether the system granted the 1 ms period (and it is given back at
    // destruction).
    bool Active() const { return FActive; }

private:
    bool FActive = false;
};

} // namespace lpt
