// The workers' waits as the Win32 builds have them: the event wait the
// program uses, and the portable one over winpthreads beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "WaitContract.h"

namespace lpt {
namespace {

INSTANTIATE_TEST_SUITE_P(Win32, WaitContract,
                         testing::Values(TWaitKind{"Event", &SystemWait},
                                         TWaitKind{"Portable", &PortableWait}),
                         WaitKindName);

// Wine's GetProcessHandleCount answers 0, so each handle value is asked in turn.
int HandlesOfThisProcess() {
    int count = 0;
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
    }
    return count;
}

// The event lives exactly as long as its wait: one handle more while it exists, none after.
TEST(Win32Wait, OneEventPerWaitClosedWithIt) {
    const int before = HandlesOfThisProcess();
    ASSERT_GT(before, 0);
    auto wait = SystemWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(HandlesOfThisProcess(), before + 1);
    wait.reset();
    EXPECT_EQ(HandlesOfThisProcess(), before);
}

} // namespace
} // namespace lpt
