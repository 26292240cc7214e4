// TFineTimer over winmm's timer period. The requests are counted by the
// system, so every worker may hold its own.
#include "TFineTimer.h"

#include <windows.h>

#include <mmsystem.h>

#include "TWin32SystemLibrary.h"

namespace lpt {

namespace {

constexpr UINT PERIOD_MS = 1;

using TTimePeriod = UINT(WINAPI*)(UINT);

// winmm's two entries, looked up once for the process from the system
// directory (TWin32SystemLibrary.h). winmm then stays loaded to the end: a
// worker may hold the period while another starts. Without winmm, or
// without either entry, no worker asks for the period and the waits only
// last up to a tick longer.
struct TWinmm {
    TTimePeriod Begin = nullptr;
    TTimePeriod End = nullptr;

    TWinmm() {
        const HMODULE module = LoadSystemLibrary(L"winmm.dll");
        if (!module)
            return;
        const auto begin = SystemEntry<TTimePeriod>(module, LPT_WINMM_ENTRIES[WE_TIME_BEGIN_PERIOD]);
        const auto end = SystemEntry<TTimePeriod>(module, LPT_WINMM_ENTRIES[WE_TIME_END_PERIOD]);
        // A period asked for must be given back: both or neither.
        if (!begin || !end) {
            ::FreeLibrary(module);
            return;
        }
        Begin = begin;
        End = end;
    }
};

const TWinmm& Winmm() {
    static const TWinmm winmm;
    return winmm;
}

} // namespace

TFineTimer::TFineTimer() : FActive(Winmm().Begin && Winmm().Begin(PERIOD_MS) == TIMERR_NOERROR) {}

TFineTimer::~TFineTimer() {
    if (FActive)
        Winmm().End(PERIOD_MS);
}

} // namespace lpt
