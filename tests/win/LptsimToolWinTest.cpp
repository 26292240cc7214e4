// lptsim.exe as people and scripts run it, beside the test executable.
#include <gtest/gtest.h>

#include <string>

#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

// Runs lptsim.exe with the command line given and returns its exit code.
DWORD RunLptsim(const std::string& arguments) {
    std::string line = "\"";
    line += ExeDirectory();
    line += "lptsim.exe\" ";
    line += arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A driver path whose full form does not fit: refused, and no service is
// registered with whatever the buffer held. (Wine's GetFullPathNameA
// refuses such a path itself, Windows reports the size it needs; the native
// tests of FullDriverPath take the second way.)
TEST(LptsimTool, LoadRefusesAPathTooLongForItsBuffer) {
    const char* const service = "lptsimlongpath";
    RemoveService(service);
    const std::string path = "C:\\" + std::string(300, 'a') + "\\LPTWDMIO.SYS";
    EXPECT_NE(RunLptsim("load " + path + " " + service), 0u);
    EXPECT_EQ(QueryService(service), TServiceState::Missing);
    RemoveService(service);
}

} // namespace
} // namespace lpt::wintest
