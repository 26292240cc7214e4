// Failed transfers for the connection's diagnostic log: counted, not repeated.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "TDiagLog.h"

namespace lpt {

// Each kind of failure (control code, address byte of the first record,
// error) gets a line the first time it happens. Its repeats are counted and
// summed up, how many and the time they span, once the kind's summary
// interval is over (whenever a transfer, failed or not, finds it over) and
// at destruction.
//
// The interval starts at FIRST_INTERVAL and doubles with every summary of
// the kind, up to LONGEST_INTERVAL: a dead driver under 14 workers and the
// 20 ms refresh writes six lines per kind in its first minute, six more in
// its first hour, then one an hour, some three dozen a day instead of a
// line a second. A transfer of the same call and address byte that works
// puts the kind's interval back to FIRST_INTERVAL, so a register that fails
// now and then is summed up every second as it goes; one of another call or
// register leaves it, or the transfers that work beside a dead register
// would bring its line a second back. However failures interleave, the file
// grows by at most a line a second per kind.
class TFailureLog {
public:
    static constexpr std::chrono::seconds FIRST_INTERVAL{1};
    static constexpr std::chrono::seconds LONGEST_INTERVAL{3600};

    explicit TFailureLog(TDiagLog& log) : FLog(log) {}
    ~TFailureLog();
    TFailureLog(const TFailureLog&) = delete;
    TFailureLog& operator=(const TFailureLog&) = delete;

    // A call with code (IOCTL_LPT_READ or IOCTL_LPT_WRITE), count records
    // from address on, failed with error.
    void Failed(std::uint32_t code, std::uint8_t address, std::uint32_t count, std::uint32_t error);
    // A call with code whose first record is at address went through.
    void Succeeded(std::uint32_t code, std::uint8_t address);

private:
    using TTime = std::chrono::steady_clock::time_point;
    using TKey = std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>;
    struct TCount {
        std::uint64_t Repeats = 0;
        TTime FirstRepeat{};
        TTime LastRepeat{};
        TTime LastTold{};
        std::chrono::seconds Interval = FIRST_INTERVAL;
    };

    // The flag of a call and address byte in FWorked.
    static std::size_t Slot(std::uint32_t code, std::uint8_t address);
    // Tells the repeats whose kind's interval is over at now, each kind's
    // interval first put back if a transfer of its call and register worked
    // since; with FLock held.
    void TellDue(TTime now);
    void Tell(const TKey& key, TCount& kind, TTime now);

    TDiagLog& FLog;
    std::mutex FLock;
    std::map<TKey, TCount> FKinds;
    // A transfer of the call (read, write) and address byte worked since
    // its kinds last looked. Set without the lock, so the transfers that
    // work never wait for it; the kinds look before any summary, so the
    // interval a summary is judged by is the one the success left.
    std::atomic<bool> FWorked[2 * 256]{};
    // Some kind has repeats not yet told: a transfer that works looks at the
    // kinds only then.
    std::atomic<bool> FUntold{false};
};

} // namespace lpt
