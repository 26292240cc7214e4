// The 64-bit tick count Windows XP lacks, made from the 32-bit counter: it
// must carry the counter's wrap into the high part and never go backwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "TTickCount.h"

namespace lpt {
namespace {

constexpr std::uint64_t WRAP = std::uint64_t{1} << 32;

TEST(TickCount64, FollowsTheCounterAndCarriesItsWrap) {
    struct TCase {
        std::uint64_t Last;
        std::uint32_t Now;
        std::uint64_t Next;
    } cases[] = {
        {0, 0, 0},                            // the first call
        {0, 1234, 1234},                      // the first call, any time after boot
        {1234, 1234, 1234},                   // asked twice in one tick
        {1234, 5000, 5000},                   // time goes on
        {0xFFFFFFF0, 0xFFFFFFFF, 0xFFFFFFFF}, // up to the wrap
        {0xFFFFFFF0, 0x10, WRAP + 0x10},      // across it
        {WRAP + 0x10, 0x20, WRAP + 0x20},     // after it
        {5 * WRAP - 1, 3, 5 * WRAP + 3},      // across a later wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextTickCount64(c.Last, c.Now), c.Next) << std::hex << c.Last << " then " << c.Now;
    }
}

TEST(TickCount64, ADelayAcrossTheWrapLastsItsLength) {
    // A 250 ms wait that starts 100 ms before the wrap ends 150 ms after it.
    const std::uint64_t start = NextTickCount64(0, 0xFFFFFFFF - 99);
    const std::uint64_t end = NextTickCount64(start, 150);
    EXPECT_EQ(end - start, 250u);
}

} // namespace
} // namespace lpt
