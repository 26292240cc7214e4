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
//   e2ewatch stream SECONDS STOPFILE
//                             prints the log from its start, in the lines of
//                             lptsim log (LptLogLines.h), until the file
//                             STOPFILE exists, then once more to the log's
//                             end, and "# streamed N lost M" at the end.
//                             Exit code 1 when no STOPFILE came within
//                             SECONDS.
//   e2ewatch now              prints "now_us T"
//
// T is in microseconds of QueryPerformanceCounter, the clock of the log's
// time_us column.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LptLogLines.h"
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

// A run longer than the log's ring: the log is read as it grows, often
// enough that the ring does not overwrite what is still unread.
int StreamLog(double seconds, const char* stopFile) {
    lpt::TSimControl control;
    if (!control.IsOpen()) {
        std::printf("error no control channel (%lu)\n", GetLastError());
        return 1;
    }
    const double deadline = NowUs() + seconds * 1e6;
    LPTSIM_STATE state;
    lpt::TLogPrinter printer(0);
    unsigned long long next = 0, streamed = 0;
    for (;;) {
        if (!control.State(state)) {
            std::printf("error state (%lu)\n", GetLastError());
            return 1;
        }
        // After the stop file appears the log is read once more, to its end.
        const bool stop = GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES;
        const bool ok = control.ReadLog(
            next, [&](const LPTSIM_LOG_HEADER& h, const std::vector<LPTSIM_LOG_ENTRY>& entries) {
                std::fputs(printer.Page(h, entries.data(), static_cast<unsigned>(entries.size())).c_str(),
                           stdout);
                streamed += entries.size();
                next = h.First + entries.size();
            });
        if (!ok) {
            std::printf("error log (%lu)\n", GetLastError());
            return 1;
        }
        if (stop)
            break;
        if (NowUs() > deadline) {
            std::printf("error no stop file after %.0f s\n", seconds);
            return 1;
        }
        Sleep(20);
    }
    std::printf("# streamed %llu lost %llu\n", streamed, printer.Lost());
    return 0;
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
    if (argc == 4 && std::strcmp(argv[1], "stream") == 0) {
        return StreamLog(std::atof(argv[2]), argv[3]);
    }
    std::fprintf(stderr, "usage: e2ewatch closed SECONDS | stream SECONDS STOPFILE | now\n");
    return 2;
}
