// The bench the pin tests stand on. What its device does is the protocol's
// contract (ProtocolFakeTest.cpp, the same cases the simulator passes);
// here is what only the fake has: the record of calls, and turning it off
// for tests that make thousands of them.
#include <gtest/gtest.h>

#include "TFakeOs.h"

namespace lpt {
namespace {

TEST(FakeOsBench, RecordsNoCallWhileRecordingIsOffAndStillServesThem) {
    TFakeLpt lpt;
    lpt.Os.SetRecording(false);
    lpt.Os.FailNextDeviceCalls(2, WIN_ERROR_GEN_FAILURE);
    EXPECT_FALSE(lpt.Connection->WritePort(LPT2, LPT_DATA, 0x01));
    std::uint8_t value = 0;
    EXPECT_FALSE(lpt.Connection->ReadPort(LPT2, LPT_DATA, value));
    EXPECT_EQ(lpt.Os.LastError(), WIN_ERROR_GEN_FAILURE);
    EXPECT_TRUE(lpt.Connection->WritePort(LPT2, LPT_DATA, 0x02));
    EXPECT_EQ(lpt.Os.Peek(LPT2, LPT_DATA), 0x02);
    EXPECT_EQ(lpt.Os.Calls().size(), 0u);

    lpt.Os.SetRecording(true);
    EXPECT_TRUE(lpt.Connection->WritePort(LPT2, LPT_DATA, 0x03));
    EXPECT_FALSE(lpt.Os.Calls().empty());
}

} // namespace
} // namespace lpt
