// The bench the pin tests stand on. What its device does is the protocol's
// contract (ProtocolFakeTest.cpp, the same cases the simulator passes);
// here is what only the fake has: the record of calls, turning it off for
// tests that make thousands of them, and the count of what is handed out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// What is out is counted by the name the calls show, until given back;
// giving back what is not out is its own record.
TEST(FakeOsBench, CountsWhatIsHandedOutUntilItIsGivenBack) {
    TFakeOs os;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    EXPECT_EQ(os.CreateFileA("x", 0, 0, 0, 0), FAKE_DEVICE);
    EXPECT_EQ(os.CreateFileA("x", 0, 0, 0, 0), INVALID_HANDLE);
    EXPECT_EQ(os.LoadLibraryA("ADVAPI32.DLL"), FAKE_ADVAPI);
    EXPECT_EQ(os.OpenSCManager(nullptr, nullptr, 0), FAKE_MANAGER);
    EXPECT_EQ(os.OpenSCManager(nullptr, nullptr, 0), FAKE_MANAGER);
    os.Creates.Next = {{nullptr, WIN_ERROR_SERVICE_EXISTS}};
    EXPECT_EQ(os.CreateService(FAKE_MANAGER, "s", "s", 0, 1, 3, 1, "p", nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              nullptr);
    EXPECT_EQ(os.OpenService(FAKE_MANAGER, "s", 0), FAKE_SERVICE);
    EXPECT_EQ(os.Held(), (std::map<std::string, int>{{"ADVAPI", 1}, {"DEV", 1}, {"SCM", 2}, {"SVC", 1}}));
    os.CloseServiceHandle(FAKE_SERVICE);
    os.CloseServiceHandle(FAKE_MANAGER);
    os.CloseHandle(FAKE_DEVICE);
    os.FreeLibrary(FAKE_ADVAPI);
    EXPECT_EQ(os.Held(), (std::map<std::string, int>{{"SCM", 1}}));
    EXPECT_TRUE(os.UnheldReleases().empty());
    os.CloseHandle(FAKE_DEVICE);
    os.CloseServiceHandle(FAKE_SERVICE);
    EXPECT_EQ(os.UnheldReleases(), (std::vector<std::string>{"DEV", "SVC"}));
}

} // namespace
} // namespace lpt
