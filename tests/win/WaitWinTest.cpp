// The workers' waits as the Win32 builds have them: the APC wait the program
// uses, the event wait it is measured against, and the portable one over
// winpthreads beside them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "WaitContract.h"

namespace lpt {
namespace {

INSTANTIATE_TEST_SUITE_P(Win32, WaitContract,
                         testing::Values(TWaitKind{"System", &SystemWait}, TWaitKind{"Apc", &ApcWait},
                                         TWaitKind{"Event", &EventWait},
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
    auto wait = EventWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(HandlesOfThisProcess(), before + 1);
    wait.reset();
    EXPECT_EQ(HandlesOfThisProcess(), before);
}

// The APC wait holds a handle to each thread that has slept in it, so that
// the close can reach it; the handle must go with its thread, or a program
// that starts and stops workers all day would pile them up.
TEST(Win32Wait, ApcWaitLetsGoOfEachWorkersHandleWhenTheWorkerEnds) {
    auto wait = ApcWait();
    auto worker = [&] {
        std::thread thread([&] {
            EXPECT_TRUE(wait->Wait(1));
            EXPECT_TRUE(wait->Wait(1));
            wait->ThreadEnds();
        });
        thread.join();
    };
    // The first thread of a process sets up what the thread library keeps
    // for good; only what each later thread leaves behind counts.
    worker();
    const int before = HandlesOfThisProcess();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 5; ++i) {
        worker();
    }
    EXPECT_EQ(HandlesOfThisProcess(), before);
}

} // namespace
} // namespace lpt
