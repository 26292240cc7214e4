// The opt-out of Windows 11's timer throttling, call by call, on each kind
// of Windows: where the call exists, where it does not (XP to 7), where it
// is refused. The thread's last error is the caller's again afterwards, so
// that the start-up's own error read is not disturbed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TFakeOs.h"
#include "TimerThrottling.h"

namespace lpt {
namespace {

struct TThrottlingCase {
    const char* Windows;
    TModule Kernel32;
    bool Exported;
    TFakeStart Call;
    TTimerThrottling Outcome;
    std::uint32_t Error;
    std::vector<std::string> Calls; // between the caller's error saved and put back
};

const std::string LOAD = "LoadLibraryA(kernel32.dll)";
const std::string LOOKUP = "GetProcAddress(KERNEL32, SetProcessInformation)";
// Version 1, ControlMask IGNORE_TIMER_RESOLUTION, StateMask 0; 12 bytes.
const std::string OPT_OUT = "SetProcessInformation(-1, 4, [01 00 00 00 04 00 00 00 00 00 00 00], 12)";
const std::string FREE = "FreeLibrary(KERNEL32)";

const TThrottlingCase CASES[] = {
    {"Windows 11: the call exists and takes the policy",
     FAKE_KERNEL32,
     true,
     {1, 0},
     TTimerThrottling::OptedOut,
     0,
     {LOAD, LOOKUP, OPT_OUT, FREE}},
    {"Windows XP to 7: no SetProcessInformation",
     FAKE_KERNEL32,
     false,
     {1, 0},
     TTimerThrottling::NotOffered,
     0,
     {LOAD, LOOKUP, FREE}},
    {"a Windows that does not know the policy",
     FAKE_KERNEL32,
     true,
     {0, 87},
     TTimerThrottling::Refused,
     87,
     {LOAD, LOOKUP, OPT_OUT, "GetLastError", FREE}},
    {"kernel32 not to be had", 0, true, {1, 0}, TTimerThrottling::NotOffered, 0, {LOAD}},
};

TEST(TimerThrottling, OptsOutWhereWindowsOffersItAndLeavesTheErrorAsItWas) {
    for (const TThrottlingCase& c : CASES) {
        SCOPED_TRACE(c.Windows);
        TFakeOs os;
        os.Kernel32Module = c.Kernel32;
        os.HasSetProcessInformation = c.Exported;
        os.ProcessInformation = c.Call;
        os.SetLastError(1234);
        os.ClearCalls();
        const TTimerThrottlingResult result = IgnoreTimerThrottling(os);
        EXPECT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(result.Error, c.Error);
        std::vector<std::string> expected{"GetLastError"};
        expected.insert(expected.end(), c.Calls.begin(), c.Calls.end());
        expected.push_back("SetLastError(1234)");
        EXPECT_EQ(os.Calls(), expected);
        EXPECT_EQ(os.LastError(), 1234u);
        EXPECT_TRUE(os.Held().empty()) << "kernel32 is given back";
        EXPECT_TRUE(os.UnheldReleases().empty());
    }
}

TEST(TimerThrottling, TheLogSaysWhatCameOfIt) {
    EXPECT_EQ(TimerThrottlingNote({TTimerThrottling::OptedOut, 0}),
              "timer throttling: opted out, the 1 ms period holds while the window is covered");
    EXPECT_EQ(TimerThrottlingNote({TTimerThrottling::NotOffered, 0}),
              "timer throttling: not offered by this Windows");
    EXPECT_EQ(TimerThrottlingNote({TTimerThrottling::Refused, 87}),
              "timer throttling: the opt-out was refused, error 87");
}

} // namespace
} // namespace lpt
