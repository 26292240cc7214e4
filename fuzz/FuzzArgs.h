// What the command-line fuzzers share: the input as a command line, and a
// check that stops the run where a parsed command breaks a promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzargs {

inline void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The bytes as words, a zero byte between two: empty input is no word at
// all, and every other input at least one (possibly empty) word.
inline std::vector<std::string> Words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size == 0)
        return args;
    args.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    return args;
}

} // namespace fuzzargs
