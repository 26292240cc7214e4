// A diagnostic log sink for the native tests: the lines as written, in
// order, from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "TDiagLog.h"

namespace lpt {

class TMemoryLog final : public TDiagLog {
public:
    void Write(std::string_view line) override {
        std::lock_guard lock(FLock);
        FLines.emplace_back(line);
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(FLock);
        return FLines;
    }

    // The lines that start with prefix.
    std::vector<std::string> Lines(std::string_view prefix) const {
        std::vector<std::string> kept;
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                kept.push_back(line);
        return kept;
    }

    void Clear() {
        std::lock_guard lock(FLock);
        FLines.clear();
    }

    // The log's clock stands still unless a test moves it.
    std::chrono::steady_clock::time_point Now() const override {
        std::lock_guard lock(FLock);
        return FNow;
    }
    void Advance(std::chrono::milliseconds by) {
        std::lock_guard lock(FLock);
        FNow += by;
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
    std::chrono::steady_clock::time_point FNow{std::chrono::hours(1)};
};

} // namespace lpt
