// The bench the pin tests stand on: the register model and failure
// injection behave like the simulator driver.
#include <gtest/gtest.h>

#include "TFakeOs.h"

namespace lpt {
namespace {

TEST(FakeOsBench, PresentAndAbsentPorts) {
    TFakeLpt lpt;
    lpt.Os.SetPortPresent(LPT1, false);
    lpt.Os.SetStatus(LPT2, 0x78);
    for (const std::uint8_t reg : {LPT_DATA, LPT_CONTROL})
        EXPECT_TRUE(lpt.Connection->WritePort(LPT2, reg, 0xA5));
    EXPECT_TRUE(lpt.Connection->WritePort(LPT2, LPT_STATE, 0x00)) << "a write to an input is simply lost";
    EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_DATA), 0xA5);
    EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_CONTROL), 0xA5);
    EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_STATE), 0x78);

    EXPECT_TRUE(lpt.Connection->WritePort(LPT1, LPT_DATA, 0x00));
    EXPECT_EQ(lpt.Connection->ReadPort(LPT1, LPT_DATA), 0xFF);
    // An address byte no port decodes reads like an open bus.
    TPortTransfer stray{0x05, 0};
    EXPECT_TRUE(lpt.Connection->ReadPorts(&stray, 1));
    EXPECT_EQ(stray.Value, 0xFF);
}

TEST(FakeOsBench, InjectedFailuresLastExactlyNCalls) {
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
}

} // namespace
} // namespace lpt
