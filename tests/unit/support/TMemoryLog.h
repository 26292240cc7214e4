// A diagnostic log sink for the native tests: the lines as written, in
// order, from any thread.
#pragma once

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

private:
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
};

} // namespace lpt
