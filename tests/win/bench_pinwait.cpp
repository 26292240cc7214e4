// How far a worker's step overshoots its delay, through TPinControl's own
// wait: the event wait the program uses beside the portable condition
// variable, in alternating rounds; then how long closing the window takes
// with 15 workers in the longest wait. A figure to read, not a test. No
// connection: the steps toggle nothing, so the figure is the wait alone.
//
//   bench_pinwait.exe [ROUNDS]   (default 3)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Pins.h"

namespace {

using Clock = std::chrono::steady_clock;
using TMakeWait = std::unique_ptr<lpt::TInterruptibleWait> (*)();

struct TWaitUnderTest {
    const char* Name;
    TMakeWait Make;
};

const TWaitUnderTest WAITS[] = {{"event (the program's)", &lpt::SystemWait},
                                {"condition variable", &lpt::PortableWait}};

struct TDelayCase {
    std::uint16_t Delay;
    int Steps; // per round
};

const TDelayCase DELAYS[] = {{1, 300}, {10, 100}, {250, 8}};

// Time from a step's WaitBegins to its Toggled, less the delay: what the
// step took beyond the delay it was given.
class TStepTimes final : public lpt::TPinEvents {
public:
    explicit TStepTimes(int steps) : FSteps(steps) { FOver.reserve(steps); }

    void WaitBegins(int, std::uint16_t delay) override {
        FDelay = delay;
        FStart = Clock::now();
    }
    void Toggled(int) override {
        if (static_cast<int>(FOver.size()) < FSteps) {
            FOver.push_back(std::chrono::duration<double, std::milli>(Clock::now() - FStart).count() -
                            FDelay);
            FCount.store(static_cast<int>(FOver.size()), std::memory_order_release);
        }
    }

    int Count() const { return FCount.load(std::memory_order_acquire); }
    // Only once the worker has been joined.
    const std::vector<double>& Over() const { return FOver; }

private:
    const int FSteps;
    std::uint16_t FDelay = 0;
    Clock::time_point FStart;
    std::vector<double> FOver;
    std::atomic<int> FCount{0};
};

std::vector<double> MeasureSteps(const TWaitUnderTest& wait, const TDelayCase& delay) {
    lpt::TPinControl pins(wait.Make());
    TStepTimes times(delay.Steps);
    pins.SetEvents(&times);
    pins.SetAllDelays(delay.Delay);
    pins.StartCycle(2);
    while (times.Count() < delay.Steps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pins.Shutdown();
    return times.Over();
}

// Counts the workers that have begun their first wait.
class TWaitsBegun final : public lpt::TPinEvents {
public:
    void WaitBegins(int, std::uint16_t) override { ++FCount; }
    int Count() const { return FCount; }

private:
    std::atomic<int> FCount{0};
};

double MeasureShutdown(const TWaitUnderTest& wait) {
    constexpr int WORKERS = lpt::PIN_COUNT + 3;
    lpt::TPinControl pins(wait.Make());
    TWaitsBegun begun;
    pins.SetEvents(&begun);
    pins.SetAllDelays(65535);
    for (const lpt::TPinInfo& info : lpt::PIN_TABLE) {
        pins.StartCycle(info.Pin);
    }
    pins.StartCycle(2);
    pins.StartSweep(lpt::TSweepDirection::LeftToRight);
    pins.StartSweep(lpt::TSweepDirection::RightToLeft);
    while (begun.Count() < WORKERS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    pins.Shutdown();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintSteps(const char* name, std::uint16_t delay, std::vector<double> over) {
    std::sort(over.begin(), over.end());
    double sum = 0;
    for (double x : over) {
        sum += x;
    }
    std::printf("  %-22s %5u ms x %4zu: over by mean %7.3f  median %7.3f  worst %7.3f  least %7.3f ms\n",
                name, delay, over.size(), sum / over.size(), over[over.size() / 2], over.back(),
                over.front());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: bench_pinwait [ROUNDS]\n");
        return 2;
    }
    if (lpt::SystemWait() == nullptr) {
        std::fprintf(stderr, "bench_pinwait: no event for the wait\n");
        return 1;
    }
    std::vector<double> all[std::size(WAITS)][std::size(DELAYS)];
    // Alternating rounds, so that a busy moment of the machine shows as one
    // odd round rather than as a difference between the two waits.
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        for (std::size_t d = 0; d < std::size(DELAYS); ++d) {
            for (std::size_t w = 0; w < std::size(WAITS); ++w) {
                const auto over = MeasureSteps(WAITS[w], DELAYS[d]);
                PrintSteps(WAITS[w].Name, DELAYS[d].Delay, over);
                all[w][d].insert(all[w][d].end(), over.begin(), over.end());
            }
        }
    }
    std::printf("all rounds\n");
    for (std::size_t d = 0; d < std::size(DELAYS); ++d) {
        for (std::size_t w = 0; w < std::size(WAITS); ++w) {
            PrintSteps(WAITS[w].Name, DELAYS[d].Delay, all[w][d]);
        }
    }
    std::printf("closing with %d workers at 65535 ms\n", lpt::PIN_COUNT + 3);
    for (int round = 1; round <= rounds; ++round) {
        for (const auto& wait : WAITS) {
            std::printf("  %-22s round %d: Shutdown took %8.3f ms\n", wait.Name, round,
                        MeasureShutdown(wait));
        }
    }
    return 0;
}
