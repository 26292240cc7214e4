// bench_cycle: a cycle of pin 2 on the port at $378 through the real
// connection, at a delay the window's cells cannot reach (its presets are
// 250 to 2000 ms and its steps 100 or 50). It toggles the pin a given number
// of times, then stops the cycle and shuts the workers down the way the
// window's close does. The half-periods are read from the simulator's log by
// measure-cycles.sh; this program only drives. Run beside LPTWDMIO.SYS.
//
//   bench_cycle.exe DELAY TOGGLES
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "LPTIO.h"
#include "Pins.h"

namespace {

class TToggleCount final : public lpt::TPinEvents {
public:
    void Toggled(int) override { FCount.fetch_add(1, std::memory_order_release); }
    int Count() const { return FCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> FCount{0};
};

} // namespace

int main(int argc, char** argv) {
    const long delay = argc == 3 ? std::strtol(argv[1], nullptr, 10) : -1;
    const long toggles = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (delay < 0 || delay > 65535 || toggles <= 0) {
        std::fprintf(stderr, "usage: bench_cycle DELAY TOGGLES\n");
        return 2;
    }
    lpt::TLptPortConnection connection;
    if (!connection.IsOpen()) {
        std::fprintf(stderr, "bench_cycle: no device (error %lu)\n", GetLastError());
        return 1;
    }
    TToggleCount count;
    {
        lpt::TPinControl pins;
        pins.SetConnection(&connection);
        pins.SetEvents(&count);
        pins.SetSelectorText("$378");
        pins.SetAllDelays(static_cast<std::uint16_t>(delay));
        pins.StartCycle(2);
        // The counter is looked at far more often than the pin toggles at
        // the longer delays, and this thread sleeps meanwhile.
        while (count.Count() < toggles) {
            Sleep(delay < 20 ? 1 : 10);
        }
        pins.StopCycle(2);
        pins.Shutdown();
    }
    std::printf("delay %ld ms: %d toggles\n", delay, count.Count());
    return 0;
}
