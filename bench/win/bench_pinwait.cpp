// How far a worker's step overshoots its delay, through TPinControl's own
// wait: the APC wait the program uses, the event wait it replaced and the
// portable condition variable, beside the bare system sleeps they build on
// (SleepEx alertable, Sleep with and without the 1 ms timer period), in
// alternating rounds; then how long the close takes with 15 workers in the
// longest wait. A figure to read, not a test. No connection: the steps
// toggle nothing, so the figure is the wait alone. Prints Markdown rows.
//
//   bench_pinwait.exe [ROUNDS]   (default 3)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Pins.h"
#include "TFineTimer.h"

namespace {

using Clock = std::chrono::steady_clock;
using TMakeWait = std::unique_ptr<lpt::TInterruptibleWait> (*)();

// A wait through TPinControl (Make), or a bare system sleep (Sleep).
struct TWaitUnderTest {
    const char* Name;
    TMakeWait Make;
    void (*Sleep)(DWORD ms);
    bool FineTimer; // the bare sleeps: with the 1 ms period held
};

void BareSleepEx(DWORD ms) {
    SleepEx(ms, TRUE);
}
void BareSleep(DWORD ms) {
    Sleep(ms);
}

const TWaitUnderTest WAITS[] = {
    {"APC wait", &lpt::ApcWait, nullptr, false},
    {"event wait", &lpt::EventWait, nullptr, false},
    {"condition variable", &lpt::PortableWait, nullptr, false},
    {"bare SleepEx, alertable", nullptr, &BareSleepEx, true},
    {"bare Sleep, 1 ms period", nullptr, &BareSleep, true},
    {"bare Sleep, default period", nullptr, &BareSleep, false},
};

struct TDelayCase {
    std::uint16_t Delay;
    int Steps; // per round
};

const TDelayCase DELAYS[] = {{1, 200}, {10, 60}, {50, 20}, {100, 10}};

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

std::vector<double> MeasureSleeps(const TWaitUnderTest& wait, const TDelayCase& delay) {
    std::unique_ptr<lpt::TFineTimer> fineTimer;
    if (wait.FineTimer)
        fineTimer = std::make_unique<lpt::TFineTimer>();
    std::vector<double> over;
    for (int i = 0; i < delay.Steps; ++i) {
        const auto start = Clock::now();
        wait.Sleep(delay.Delay);
        over.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() - delay.Delay);
    }
    return over;
}

std::vector<double> MeasureSteps(const TWaitUnderTest& wait, const TDelayCase& delay) {
    if (wait.Make == nullptr)
        return MeasureSleeps(wait, delay);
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

struct TSummary {
    double Mean, P99, Worst;
};

TSummary Summarise(std::vector<double> over) {
    std::sort(over.begin(), over.end());
    double sum = 0;
    for (double x : over) {
        sum += x;
    }
    return {sum / over.size(), over[std::min(over.size() - 1, over.size() * 99 / 100)], over.back()};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: bench_pinwait [ROUNDS]\n");
        return 2;
    }
    if (lpt::EventWait() == nullptr) {
        std::fprintf(stderr, "bench_pinwait: no event for the wait\n");
        return 1;
    }
    std::vector<double> all[std::size(WAITS)][std::size(DELAYS)];
    // Alternating rounds, so that a busy moment of the machine shows as one
    // odd round rather than as a difference between two waits.
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t d = 0; d < std::size(DELAYS); ++d) {
            for (std::size_t w = 0; w < std::size(WAITS); ++w) {
                const auto over = MeasureSteps(WAITS[w], DELAYS[d]);
                all[w][d].insert(all[w][d].end(), over.begin(), over.end());
            }
        }
    }
    std::printf("| Delay (steps) |");
    for (const auto& wait : WAITS) {
        std::printf(" %s |", wait.Name);
    }
    std::printf("\n|---|");
    for (std::size_t w = 0; w < std::size(WAITS); ++w) {
        std::printf("---|");
    }
    std::printf("\n");
    for (std::size_t d = 0; d < std::size(DELAYS); ++d) {
        std::printf("| %u ms (%zu) |", DELAYS[d].Delay, all[0][d].size());
        for (std::size_t w = 0; w < std::size(WAITS); ++w) {
            const TSummary s = Summarise(all[w][d]);
            std::printf(" %.3f / %.3f / %.3f |", s.Mean, s.P99, s.Worst);
        }
        std::printf("\n");
    }
    std::printf("\n| Close, 15 workers at 65535 ms | round times |\n|---|---|\n");
    for (const auto& wait : WAITS) {
        if (wait.Make == nullptr) {
            continue;
        }
        std::printf("| %s |", wait.Name);
        for (int round = 1; round <= rounds; ++round) {
            std::printf(" %.3f ms", MeasureShutdown(wait));
        }
        std::printf(" |\n");
    }
    return 0;
}
