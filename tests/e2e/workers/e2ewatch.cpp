// e2ewatch: the moment the program lets go of the driver device, on the
// clock of the simulator's log. It polls the simulator's count of open
// handles on the protocol device through the control channel, which
// logs nothing, so the watching leaves no trace among the transfers.
//
//   e2ewatch closed SECONDS   prints "ready_us T" once it has seen the
//                             device open, then waits until no handle is open;
//                             prints "open_us T" (the last poll that saw it
//                             open) and "closed_us T" (the first that saw it
//                             closed). Exit code 1 when the device was never
//                             open or is still open after SECONDS.
//   e2ewatch now              prints "now_us T"
//
// T is in microseconds of QueryPerformanceCounter, the clock of the log's
// time_us column.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TSimControl.h"

namespace {

double NowUs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

int WatchClose(double seconds) {
    lpt::TSimControl control;
    if (!control.IsOpen()) {
        std::printf("error no control channel (%lu)\n", GetLastError());
        return 1;
    }
    LPTSIM_STATE state;
    if (!control.State(state) || state.OpenHandles == 0) {
        std::printf("error the device is not open\n");
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The log converts the driver's ticks with the driver's frequency; a
    // different one here would put the two on different clocks.
    if (state.Frequency != frequency.QuadPart) {
        std::printf("error frequency %lld here, %lld in the driver\n", frequency.QuadPart, state.Frequency);
        return 1;
    }
    std::printf("ready_us %.1f\n", NowUs());
    std::fflush(stdout);
    const double deadline = NowUs() + seconds * 1e6;
    double open = NowUs();
    for (;;) {
        if (!control.State(state)) {
            std::printf("error state (%lu)\n", GetLastError());
            return 1;
        }
        const double now = NowUs();
        if (state.OpenHandles == 0) {
            std::printf("open_us %.1f\nclosed_us %.1f\n", open, now);
            return 0;
        }
        open = now;
        if (now > deadline) {
            std::printf("error still open after %.0f s\n", seconds);
            return 1;
        }
        Sleep(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "now") == 0) {
        std::printf("now_us %.1f\n", NowUs());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "closed") == 0) {
        return WatchClose(std::atof(argv[2]));
    }
    std::fprintf(stderr, "usage: e2ewatch closed SECONDS | now\n");
    return 2;
}
