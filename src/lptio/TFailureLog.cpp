#include "TFailureLog.h"

#include <algorithm>
#include <string>

#include "lptproto.h"

namespace lpt {

namespace {

const char* CodeName(std::uint32_t code) {
    return code == IOCTL_LPT_READ ? "IOCTL_LPT_READ" : "IOCTL_LPT_WRITE";
}

// "$378 data": the port and register an address byte names.
std::string RegisterText(std::uint8_t address) {
    static constexpr const char* NAMES[] = {"data", "status", "control"};
    const std::uint16_t io = LptIoAddressOf(address);
    const unsigned reg = address & LPT_REGISTER_MASK;
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about a chain of +.
    std::string text = LogHex(io - reg, 3);
    text += ' ';
    if (reg < 3) {
        text += NAMES[reg];
    } else {
        text += "register ";
        text += std::to_string(reg);
    }
    return text;
}

std::string KindText(std::uint32_t code, std::uint8_t address) {
    return std::string(CodeName(code)) + " " + RegisterText(address);
}

} // namespace

TFailureLog::~TFailureLog() {
    std::lock_guard lock(FLock);
    // A log that throws here loses the rest of the summaries; the exception
    // would end the program, from a destructor and more so from one run
    // while a failed connection's start unwinds.
    try {
        for (auto& [key, kind] : FKinds)
            if (kind.Repeats)
                Tell(key, kind, kind.LastRepeat);
    } catch (...) {
    }
}

void TFailureLog::Failed(std::uint32_t code, std::uint8_t address, std::uint32_t count, std::uint32_t error) {
    const TKey key{code, address, error};
    std::lock_guard lock(FLock);
    const TTime now = FLog.Now();
    auto [it, first] = FKinds.try_emplace(key, TCount{});
    if (first) {
        it->second.LastTold = now;
        FLog.Write("transfer failed: " + KindText(code, address) +
                   (count > 1 ? " (first of " + std::to_string(count) + " records)" : "") + ", error " +
                   std::to_string(error));
        return;
    }
    TCount& kind = it->second;
    if (kind.Repeats++ == 0)
        kind.FirstRepeat = now;
    kind.LastRepeat = now;
    FUntold.store(true, std::memory_order_relaxed);
    TellDue(now);
}

void TFailureLog::Succeeded(std::uint32_t code, std::uint8_t address) {
    std::atomic<bool>& worked = FWorked[Slot(code, address)];
    // Read first: a flag already set costs the workers no shared write.
    if (!worked.load(std::memory_order_relaxed))
        worked.store(true, std::memory_order_relaxed);
    if (!FUntold.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(FLock);
    TellDue(FLog.Now());
}

std::size_t TFailureLog::Slot(std::uint32_t code, std::uint8_t address) {
    return (code == IOCTL_LPT_READ ? 0 : 256) + address;
}

void TFailureLog::TellDue(TTime now) {
    bool untold = false;
    // The kinds of one call and register, whatever their error, sit side
    // by side in the map and share one flag.
    const TKey* group = nullptr;
    bool worked = false;
    for (auto& [key, kind] : FKinds) {
        if (group == nullptr || std::get<0>(*group) != std::get<0>(key) ||
            std::get<1>(*group) != std::get<1>(key)) {
            group = &key;
            std::atomic<bool>& flag = FWorked[Slot(std::get<0>(key), std::get<1>(key))];
            worked = flag.load(std::memory_order_relaxed) && flag.exchange(false, std::memory_order_relaxed);
        }
        if (worked)
            kind.Interval = FIRST_INTERVAL;
        if (kind.Repeats == 0)
            continue;
        if (now - kind.LastTold >= kind.Interval)
            Tell(key, kind, now);
        else
            untold = true;
    }
    FUntold.store(untold, std::memory_order_relaxed);
}

void TFailureLog::Tell(const TKey& key, TCount& kind, TTime now) {
    const auto span =
        std::chrono::duration_cast<std::chrono::milliseconds>(kind.LastRepeat - kind.FirstRepeat);
    FLog.Write("transfer failed: " + KindText(std::get<0>(key), std::get<1>(key)) + ", error " +
               std::to_string(std::get<2>(key)) + ": " + std::to_string(kind.Repeats) +
               " more time(s) over " + std::to_string(span.count()) + " ms");
    kind.Repeats = 0;
    kind.LastTold = now;
    kind.Interval = std::min(kind.Interval * 2, LONGEST_INTERVAL);
}

} // namespace lpt
