// What one pin operation costs through the driver device, beside the raw
// device calls it is made of, in the same run: ReadPort against one raw
// DeviceIoControl, TogglePin against a raw read and write. Then how fast the
// workers toggle at delay 0, against raw read-and-write loops on as many
// threads. Run beside LPTWDMIO.SYS (the simulator); prints Markdown rows.
//
//   bench_port.exe [CALLS [SECONDS]]   (default 20000 calls per round, 3 s per rate)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "LPTIO.h"
#include "Pins.h"
#include "TRawDevice.h"

namespace {

using lpt::bench::Now;
using lpt::bench::TRawDevice;

template <typename TCall> double MeanMicroseconds(unsigned calls, TCall call) {
    const double start = Now();
    for (unsigned i = 0; i < calls; ++i)
        call();
    return (Now() - start) * 1e6 / calls;
}

struct TStats {
    double Mean = 0, Best = 1e30;
    void Add(double x, int rounds) {
        Mean += x / rounds;
        Best = std::min(Best, x);
    }
};

class TToggleCount final : public lpt::TPinEvents {
public:
    void Toggled(int) override { FCount.fetch_add(1, std::memory_order_relaxed); }
    long Count() const { return FCount.load(std::memory_order_relaxed); }

private:
    std::atomic<long> FCount{0};
};

// Toggles a second made by the given number of workers at delay 0: one
// cycle of pin 2; fourteen: the twelve cycles and both sweeps.
double WorkerRate(lpt::TLptPortConnection& connection, int workers, double seconds) {
    TToggleCount count;
    lpt::TPinControl pins;
    pins.SetConnection(&connection);
    pins.SetEvents(&count);
    pins.SetSelectorText("$378");
    pins.SetAllDelays(0);
    if (workers == 1) {
        pins.StartCycle(2);
    } else {
        for (const lpt::TPinInfo& info : lpt::PIN_TABLE)
            pins.StartCycle(info.Pin);
        pins.StartSweep(lpt::TSweepDirection::LeftToRight);
        pins.StartSweep(lpt::TSweepDirection::RightToLeft);
    }
    Sleep(200);
    const long before = count.Count();
    const double start = Now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const long after = count.Count();
    const double elapsed = Now() - start;
    pins.Shutdown();
    return (after - before) / elapsed;
}

// Raw toggles a second on the given number of threads, each with its own
// handle, spread over the data and control registers as the workers are.
// Locked: each toggle holds its register's lock from the read to the write,
// as TogglePin must so that no other pin's toggle is lost in between.
// Shared: every thread calls through one handle, as the workers do through
// the one connection.
double RawRate(int threads, double seconds, bool locked, bool shared = false) {
    std::mutex registerLocks[2];
    TRawDevice sharedDevice;
    std::atomic<bool> go{false}, stop{false};
    std::vector<long> counts(threads, 0);
    std::vector<std::thread> loops;
    for (int t = 0; t < threads; ++t) {
        loops.emplace_back([&, t] {
            TRawDevice ownDevice;
            TRawDevice& device = shared ? sharedDevice : ownDevice;
            const unsigned char reg = t % 3 == 2 ? lpt::LPT_CONTROL : lpt::LPT_DATA;
            while (!go)
                Sleep(1);
            long n = 0;
            std::mutex& lock = registerLocks[reg == lpt::LPT_CONTROL];
            while (!stop.load(std::memory_order_relaxed)) {
                if (locked) {
                    std::lock_guard guard(lock);
                    device.Toggle(reg, 0x01);
                } else {
                    device.Toggle(reg, 0x01);
                }
                ++n;
            }
            counts[t] = n;
        });
    }
    Sleep(200);
    go = true;
    const double start = Now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    stop = true;
    const double elapsed = Now() - start;
    for (auto& loop : loops)
        loop.join();
    long total = 0;
    for (long n : counts)
        total += n;
    return total / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned calls = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 20000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3;
    if (calls == 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_port [CALLS [SECONDS]]\n");
        return 2;
    }
    lpt::TLptPortConnection connection;
    TRawDevice raw;
    if (!connection.IsOpen() || !raw.IsOpen()) {
        std::fprintf(stderr, "bench_port: no device (error %lu)\n", GetLastError());
        return 1;
    }
    lpt::TPinControl pins;
    pins.SetConnection(&connection);
    pins.SetSelectorText("$378");

    volatile unsigned sink = 0;
    auto readPort = [&] { sink = sink + connection.ReadPort(lpt::LPT2, lpt::LPT_DATA); };
    auto rawRead = [&] { sink = sink + raw.Read(lpt::LPT_DATA); };
    auto togglePin = [&] { pins.TogglePin(2); };
    auto rawToggle = [&] { raw.Toggle(lpt::LPT_DATA, 0x01); };

    MeanMicroseconds(calls / 10 + 1, rawRead); // warm-up
    // Alternating rounds, so that a busy moment of the machine shows as one
    // odd round rather than as a difference between two loops.
    constexpr int ROUNDS = 3;
    TStats readStats, rawReadStats, toggleStats, rawToggleStats;
    for (int round = 1; round <= ROUNDS; ++round) {
        rawReadStats.Add(MeanMicroseconds(calls, rawRead), ROUNDS);
        readStats.Add(MeanMicroseconds(calls, readPort), ROUNDS);
        rawToggleStats.Add(MeanMicroseconds(calls / 2, rawToggle), ROUNDS);
        toggleStats.Add(MeanMicroseconds(calls / 2, togglePin), ROUNDS);
    }
    std::printf("| Figure | Measured | Floor | Ratio | Target |\n|---|---|---|---|---|\n");
    std::printf(
        "| `ReadPort` (%u calls x %d rounds; best round) | %.1f us (%.1f) | one raw DeviceIoControl: %.1f "
        "us (%.1f) | %.3f | |\n",
        calls, ROUNDS, readStats.Mean, readStats.Best, rawReadStats.Mean, rawReadStats.Best,
        readStats.Mean / rawReadStats.Mean);
    const double toggleRatio = toggleStats.Mean / rawToggleStats.Mean;
    std::printf(
        "| `TogglePin` (%u calls x %d rounds; best round) | %.1f us (%.1f) | two raw DeviceIoControl: "
        "%.1f us (%.1f) | %.3f | within 10 %%: %s |\n",
        calls / 2, ROUNDS, toggleStats.Mean, toggleStats.Best, rawToggleStats.Mean, rawToggleStats.Best,
        toggleRatio, toggleRatio <= 1.10 ? "met" : "missed");
    std::fflush(stdout);

    // Rates: alternating too, two rounds each.
    for (int workers : {1, 14}) {
        double worker = 0, rawLoop = 0, lockedLoop = 0, sharedLoop = 0;
        for (int round = 0; round < 2; ++round) {
            rawLoop += RawRate(workers, seconds, false) / 2;
            worker += WorkerRate(connection, workers, seconds) / 2;
            if (workers > 1) {
                lockedLoop += RawRate(workers, seconds, true) / 2;
                sharedLoop += RawRate(workers, seconds, true, true) / 2;
            }
        }
        const double ratio = worker / rawLoop;
        const char* plural = workers == 1 ? "" : "s";
        std::printf("| Toggle rate at delay 0, %d worker%s (2 x %.0f s) | %.0f /s | raw two-call loop on %d "
                    "thread%s: "
                    "%.0f /s | %.3f | at least 0.9: %s |\n",
                    workers, plural, seconds, worker, workers, plural, rawLoop, ratio,
                    ratio >= 0.9 ? "met" : "missed");
        if (workers > 1)
            std::printf("| (the same, against raw loops holding a lock per register) | %.0f /s | raw "
                        "two-call loop on %d "
                        "threads, a lock per register: %.0f /s | %.3f | |\n",
                        worker, workers, lockedLoop, worker / lockedLoop);
        if (workers > 1)
            std::printf("| (the same, against raw loops through one shared handle, a lock per register) | "
                        "%.0f /s | raw "
                        "two-call loop on %d threads, one handle: %.0f /s | %.3f | |\n",
                        worker, workers, sharedLoop, worker / sharedLoop);
        std::fflush(stdout);
    }
    return 0;
}
