// How soon the running program's window answers a message sent to it: WM_NULL
// through SendMessageTimeout, one after another for a while, each timed.
// The window must be there already (bench/window.sh starts the program).
// Prints one Markdown row.
//
//   bench_answer.exe LABEL [SECONDS]   (default 5)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
    if (argc < 2 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_answer LABEL [SECONDS]\n");
        return 2;
    }
    HWND form = FindWindowW(L"TForm1", nullptr);
    if (form == nullptr) {
        std::fprintf(stderr, "bench_answer: no main window\n");
        return 1;
    }
    std::vector<double> times;
    int timeouts = 0;
    const double end = Now() + seconds;
    while (Now() < end) {
        DWORD_PTR result = 0;
        const double start = Now();
        // Far above any answer the figure cares about, so a hang shows as
        // a count rather than as a stuck benchmark.
        if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) == 0) {
            ++timeouts;
        }
        times.push_back((Now() - start) * 1e3);
        // A person's messages come far apart; this leaves the window its
        // own timer and painting between two of ours.
        Sleep(1);
    }
    std::sort(times.begin(), times.end());
    std::printf("| %s | %zu | %.3f ms | %.3f ms | %.3f ms | %d |\n", argv[1], times.size(),
                times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)],
                times.back(), timeouts);
    return 0;
}
