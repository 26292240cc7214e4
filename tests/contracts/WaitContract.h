// What a worker's wait must do, whatever it sleeps on: sleep the delay it is
// given, wake every waiting worker at the first interrupt, and refuse every
// wait after it. One test file of each test program includes this and
// instantiates WaitContract with the waits that program has.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "TInterruptibleWait.h"

namespace lpt {

struct TWaitKind {
    const char* Name;
    std::unique_ptr<TInterruptibleWait> (*Make)();
};

inline void PrintTo(const TWaitKind& kind, std::ostream* os) {
    *os << kind.Name;
}

inline std::string WaitKindName(const testing::TestParamInfo<TWaitKind>& info) {
    return info.param.Name;
}

class WaitContract : public testing::TestWithParam<TWaitKind> {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        Wait = GetParam().Make();
        ASSERT_NE(Wait, nullptr);
    }

    // The longest delay a worker can be given, and a ceiling far below it
    // that only a wait nobody cut short reaches.
    static constexpr std::uint32_t LONGEST = 65535;
    static constexpr std::chrono::seconds CEILING{10};

    std::unique_ptr<TInterruptibleWait> Wait;
};

TEST_P(WaitContract, SleepsTheDelayWhenNothingInterrupts) {
    EXPECT_TRUE(Wait->Wait(0));
    EXPECT_TRUE(Wait->Wait(1));
    const auto start = Clock::now();
    EXPECT_TRUE(Wait->Wait(30));
    // Below 30 ms by a margin: a clock tick may end a timed wait early.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST_P(WaitContract, InterruptWakesEveryWaitingWorker) {
    constexpr int WORKERS = 15;
    std::vector<char> slept(WORKERS, true);
    std::vector<std::thread> workers;
    for (int i = 0; i < WORKERS; ++i) {
        workers.emplace_back([&, i] {
            slept[i] = Wait->Wait(LONGEST);
            Wait->ThreadEnds();
        });
    }
    // Let them reach their waits; one that has not yet must still return
    // false when it gets there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    Wait->Interrupt();
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_LT(Clock::now() - start, CEILING);
    for (int i = 0; i < WORKERS; ++i) {
        EXPECT_FALSE(slept[i]) << "worker " << i;
    }
}

TEST_P(WaitContract, EveryWaitAfterAnInterruptReturnsAtOnce) {
    Wait->Interrupt();
    // The window's close and the object's destruction both interrupt.
    Wait->Interrupt();
    for (std::uint32_t ms : {0u, 1u, LONGEST, LONGEST}) {
        const auto start = Clock::now();
        EXPECT_FALSE(Wait->Wait(ms)) << ms << " ms";
        EXPECT_LT(Clock::now() - start, CEILING) << ms << " ms";
    }
}

} // namespace lpt
