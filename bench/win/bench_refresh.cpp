// Cost of one indicator refresh tick of the real window: TForm1 over the
// Win32 backend and the system's OS seam, talking through the connection to
// the simulator beside the executable, as lpttest.exe does. A figure to
// read, not a test: bench/refresh.sh runs it under Wine on a display of its
// own. Prints Markdown rows.
//
//   bench_refresh.exe [TICKS]   (default 1000 per case)
//
// Cases: steady levels (no panel changes colour: the idle window); every pin
// inverted before each tick (all 36 panels change colour), the tick alone
// and the tick with the paint it causes; and the steady tick with all
// fourteen workers running at delay 0 on the window's own pin control. Per
// case: device calls per tick, from the simulator's call counter (not with
// the workers, whose calls share it), and the median, 99th percentile and
// largest UI-thread time of one tick, and the median's share of the
// timer's 20 ms.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TOsApi.h"
#include "TWinSupport.h"
#include "Unit1.h"
#include "Win32Backend.h"

namespace {

struct TFigures {
    double CallsPerTick;
    double Median, P99, Max; // microseconds
};

template <typename TBefore, typename TTick>
TFigures Measure(lpt::wintest::TSimulator& simulator, unsigned ticks, TBefore before, TTick tick) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    times.reserve(ticks);
    const auto callsBefore = simulator.State().Calls;
    for (unsigned i = 0; i < ticks; ++i) {
        before(i);
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        tick();
        QueryPerformanceCounter(&stop);
        times.push_back(static_cast<double>(stop.QuadPart - start.QuadPart) * 1e6 /
                        static_cast<double>(frequency.QuadPart));
    }
    const auto calls = simulator.State().Calls - callsBefore;
    std::sort(times.begin(), times.end());
    return {static_cast<double>(calls) / ticks, times[times.size() / 2], times[times.size() * 99 / 100],
            times.back()};
}

void Print(const char* name, const TFigures& f, bool calls = true) {
    char perTick[32] = "-";
    if (calls)
        std::snprintf(perTick, sizeof perTick, "%.1f", f.CallsPerTick);
    std::printf("| %s | %s | %.2f ms | %.2f ms | %.2f ms | %.0f %% |\n", name, perTick, f.Median / 1e3,
                f.P99 / 1e3, f.Max / 1e3, f.Median / 20e3 * 100);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const unsigned ticks = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1000;
    if (ticks == 0) {
        std::fprintf(stderr, "usage: bench_refresh [TICKS]\n");
        return 2;
    }
    ui::TWin32Backend backend(GetModuleHandleW(nullptr));
    ui::TApplication application(backend);
    application.CreateForm(Form1, lpt::SystemOs());
    // The window's start-up has loaded the simulator, and with it its
    // control channel.
    lpt::wintest::TSimulator simulator;
    if (!Form1->Connection()->IsOpen() || !simulator.IsOpen()) {
        std::fprintf(stderr, "bench_refresh: no device or no simulator beside the program\n");
        return 1;
    }
    Form1->SetVisible(true);
    HWND form = FindWindowW(L"TForm1", nullptr);
    const std::uint8_t port = Form1->Pins().CurrentPort();
    const unsigned base = port == lpt::LPT1 ? 0x3BC : port == lpt::LPT2 ? 0x378 : 0x278;
    std::fprintf(stderr, "selector \"%s\", port $%03X; %u ticks per case\n", Form1->ComboBox1->Text().c_str(),
                 base, ticks);

    // The first tick sets up the delay table; the cases time later ones.
    // The window's own timer never runs here: nothing serves its messages
    // while the cases run.
    Form1->RefreshIndicators();
    auto tick = [&] { Form1->RefreshIndicators(); };
    auto tickAndPaint = [&] {
        Form1->RefreshIndicators();
        RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    auto invertAll = [&](unsigned i) {
        simulator.Poke(base, i % 2 ? 0x00 : 0xFF);
        simulator.Poke(base + 2, i % 2 ? 0x0B : 0x04);
    };
    auto steady = [](unsigned) {};
    std::printf(
        "| Refresh tick (%u ticks) | device calls per tick | median | p99 | max | median's share of 20 ms "
        "|\n|---|---|---|---|---|---|\n",
        ticks);
    Print("idle: steady levels", Measure(simulator, ticks, steady, tick));
    Print("every pin inverted, tick alone", Measure(simulator, ticks, invertAll, tick));
    Print("every pin inverted, tick + paint", Measure(simulator, ticks, invertAll, tickAndPaint));

    lpt::TPinControl& pins = Form1->Pins();
    pins.SetAllDelays(0);
    for (const lpt::TPinInfo& info : lpt::PIN_TABLE)
        pins.StartCycle(info.Pin);
    pins.StartSweep(lpt::TSweepDirection::LeftToRight);
    pins.StartSweep(lpt::TSweepDirection::RightToLeft);
    Sleep(200);
    Print("14 workers at delay 0, tick alone", Measure(simulator, ticks, steady, tick), false);
    Print("14 workers at delay 0, tick + paint", Measure(simulator, ticks, steady, tickAndPaint), false);
    pins.Shutdown();
    return 0;
}
