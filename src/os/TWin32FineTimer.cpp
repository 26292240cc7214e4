// TFineTimer over winmm's timer period. The requests are counted by the
// system, so every worker may hold its own.
#include "TFineTimer.h"

#include <windows.h>

#include <mmsystem.h>

namespace lpt {

namespace {
constexpr UINT PERIOD_MS = 1;
}

TFineTimer::TFineTimer() : FActive(::timeBeginPeriod(PERIOD_MS) == TIMERR_NOERROR) {}

TFineTimer::~TFineTimer() {
    if (FActive)
        ::timeEndPeriod(PERIOD_MS);
}

} // namespace lpt
