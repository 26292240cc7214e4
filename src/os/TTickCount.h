// A 64-bit millisecond tick count made from the 32-bit one, for Windows that
// has no GetTickCount64 (XP). Portable, so the natives tests can hold it to
// the counter's wrap after 49.7 days.
#pragma once

#include <cstdint>

namespace lpt {

// The 64-bit count that follows last, given the 32-bit counter's value now:
// the same high part, one more when the low part went backwards (the
// counter wrapped). Exact as long as it is asked at least once per wrap.
constexpr std::uint64_t NextTickCount64(std::uint64_t last, std::uint32_t now) {
    std::uint64_t next = (last & ~std::uint64_t{0xFFFFFFFF}) | now;
    if (now < static_cast<std::uint32_t>(last))
        next += std::uint64_t{1} << 32;
    return next;
}

} // namespace lpt
