// bench_cycle: cycles on the port at $378 through the real connection, at a
// delay the window's cells cannot reach (its presets are 250 to 2000 ms and
// its steps 100 or 50), with 1 to 14 workers at once. The half-periods are
// read from the simulator's log by bench/cycles.sh. Run beside LPTWDMIO.SYS.
//
//   bench_cycle.exe DELAY HALF_PERIODS WORKERS [FLOOR_SAMPLES]
//   bench_cycle.exe --raw DELAY HALF_PERIODS
//
// Workers: the cycles of the pins in pin order from pin 2 (pin 1 at the end),
// and beyond twelve a second cycle on pins 17, 16, ...; the pins with one
// cycle are the ones measured, and the program stops once they have made
// HALF_PERIODS half-periods between them. First it measures the floor's two
// parts apart, before the workers start: the wait's own overshoot at that
// delay (the alertable SleepEx the workers sleep in, bare) and one raw
// toggle (two DeviceIoControl calls) in a tight loop. Prints:
//   floor_sleep_ms MEAN P99 WORST SAMPLES
//   floor_toggle_ms MEAN
//   measured_pins P...
//   start_us T      (on the log's clock: the workers' writes come after T,
//                    the floor's raw toggles before it)
//   toggles N
//
// --raw: the floor as one loop, what a cycle of pin 2 would be with nothing
// of the program around it: on a thread of its own holding the 1 ms timer
// period, as a worker does, the bare alertable SleepEx at that delay, then
// one raw toggle, HALF_PERIODS times. Its gaps are read from the log the
// same way as the workers'. Apart, the two parts miss what they cost
// together: a device call right after a sleep finds the simulator's side
// asleep too, and takes longer than one in a tight loop. Prints start_us
// and toggles as above.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "LPTIO.h"
#include "Pins.h"
#include "TFineTimer.h"
#include "TRawDevice.h"

namespace {

using lpt::bench::Now;

// Pins in the order workers are given to them.
constexpr int ORDER[] = {2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 1};

class TToggleCount final : public lpt::TPinEvents {
public:
    explicit TToggleCount(std::vector<int> measured) : FMeasured(std::move(measured)) {}
    void Toggled(int pin) override {
        if (std::find(FMeasured.begin(), FMeasured.end(), pin) != FMeasured.end())
            FCount.fetch_add(1, std::memory_order_release);
    }
    long Count() const { return FCount.load(std::memory_order_acquire); }

private:
    const std::vector<int> FMeasured;
    std::atomic<long> FCount{0};
};

// The floor as one loop; see --raw above.
int RawCycle(long delay, long halfPeriods) {
    lpt::bench::TRawDevice raw;
    if (!raw.IsOpen()) {
        std::fprintf(stderr, "bench_cycle: no device (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("start_us %.1f\n", Now() * 1e6);
    std::fflush(stdout);
    long toggles = 0;
    std::thread cycle([&] {
        const lpt::TFineTimer fineTimer;
        // The first toggle starts the first half-period, as a worker's does.
        for (; toggles <= halfPeriods; ++toggles) {
            SleepEx(static_cast<DWORD>(delay), TRUE);
            raw.Toggle(lpt::LPT_DATA, 0x01);
        }
    });
    cycle.join();
    std::printf("toggles %ld\n", toggles);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--raw") == 0) {
        const long delay = std::strtol(argv[2], nullptr, 10);
        const long halfPeriods = std::strtol(argv[3], nullptr, 10);
        if (delay < 0 || delay > 65535 || halfPeriods <= 0) {
            std::fprintf(stderr, "usage: bench_cycle --raw DELAY HALF_PERIODS\n");
            return 2;
        }
        return RawCycle(delay, halfPeriods);
    }
    const long delay = argc >= 4 ? std::strtol(argv[1], nullptr, 10) : -1;
    const long halfPeriods = argc >= 4 ? std::strtol(argv[2], nullptr, 10) : 0;
    const long workers = argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    const long floorSamples = argc >= 5 ? std::strtol(argv[4], nullptr, 10) : 20;
    if (delay < 0 || delay > 65535 || halfPeriods <= 0 || workers < 1 || workers > 24 || floorSamples < 1) {
        std::fprintf(stderr, "usage: bench_cycle DELAY HALF_PERIODS WORKERS [FLOOR_SAMPLES]\n"
                             "       bench_cycle --raw DELAY HALF_PERIODS\n");
        return 2;
    }
    lpt::TLptPortConnection connection;
    lpt::bench::TRawDevice raw;
    if (!connection.IsOpen() || !raw.IsOpen()) {
        std::fprintf(stderr, "bench_cycle: no device (error %lu)\n", GetLastError());
        return 1;
    }

    // The floor's two parts apart, with nothing else running. The sleep is timed with the 1 ms
    // timer period the workers hold.
    {
        const lpt::TFineTimer fineTimer;
        std::vector<double> over;
        for (long i = 0; i < floorSamples; ++i) {
            const double start = Now();
            SleepEx(static_cast<DWORD>(delay), TRUE);
            over.push_back((Now() - start) * 1e3 - delay);
        }
        std::sort(over.begin(), over.end());
        double sum = 0;
        for (double x : over)
            sum += x;
        std::printf("floor_sleep_ms %.4f %.4f %.4f %zu\n", sum / over.size(),
                    over[std::min(over.size() - 1, over.size() * 99 / 100)], over.back(), over.size());
        constexpr int TOGGLES = 200;
        const double start = Now();
        for (int i = 0; i < TOGGLES; ++i)
            raw.Toggle(lpt::LPT_DATA, 0x02);
        std::printf("floor_toggle_ms %.4f\n", (Now() - start) * 1e3 / TOGGLES);
    }

    std::vector<int> pins;
    for (long w = 0; w < workers; ++w) {
        if (w < 12)
            pins.push_back(ORDER[w]);
        else
            pins.push_back(ORDER[10 - (w - 12) % 11]);
    }
    std::vector<int> measured;
    for (int pin : pins)
        if (std::count(pins.begin(), pins.end(), pin) == 1)
            measured.push_back(pin);
    std::printf("measured_pins");
    for (int pin : measured)
        std::printf(" %d", pin);
    std::printf("\nstart_us %.1f\n", Now() * 1e6);
    std::fflush(stdout);

    TToggleCount count(measured);
    // Each measured pin's first toggle starts its first half-period.
    const long wanted = halfPeriods + static_cast<long>(measured.size());
    {
        lpt::TPinControl control;
        control.SetConnection(&connection);
        control.SetEvents(&count);
        control.SetSelectorText("$378");
        control.SetAllDelays(static_cast<std::uint16_t>(delay));
        for (int pin : pins)
            control.StartCycle(pin);
        // The counter is looked at far more often than the pins toggle at
        // the longer delays, and this thread sleeps meanwhile.
        while (count.Count() < wanted)
            Sleep(delay < 20 ? 1 : 10);
        control.Shutdown();
    }
    std::printf("toggles %ld\n", count.Count());
    return 0;
}
