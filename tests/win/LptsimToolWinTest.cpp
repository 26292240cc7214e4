// lptsim.exe as people and scripts run it, beside the test executable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "LPTIO.h"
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

// lptsim unload's answer when the service is not the simulator: it is left
// registered, and running if it ran.
constexpr DWORD NOT_THE_SIMULATOR = 3;

std::string SimulatorFile() {
    return ExeDirectory() + LPT_DRIVER_FILE_NAME;
}

std::string WindowsDirectory() {
    char windows[MAX_PATH] = "";
    GetSystemWindowsDirectoryA(windows, sizeof(windows));
    return windows;
}

bool Gone(const char* service) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QueryService(service) != TServiceState::Missing) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool RegisterService(const char* name, DWORD type, const std::string& path) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service =
        CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, type, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

// The simulator runs under the port driver's names, so unload stops and
// deletes only a kernel driver whose file says it is the simulator: any
// other service given to it, here registered but not started, is refused
// and left registered.
TEST(LptsimTool, UnloadLeavesEveryOtherServiceAlone) {
    const std::string notADriver = ExeDirectory() + "lptsim-not-a-driver.sys";
    std::FILE* f = std::fopen(notADriver.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a driver\n", f);
    std::fclose(f);
    struct TCase {
        const char* Service;
        DWORD Type;
        std::string Path;
    };
    const TCase cases[] = {
        {"lptsimtextfile", SERVICE_KERNEL_DRIVER, notADriver},
        {"lptsimnofile", SERVICE_KERNEL_DRIVER, ExeDirectory() + "missing\\" + LPT_DRIVER_FILE_NAME},
        // A program, without the simulator's version resource.
        {"lptsimprogram", SERVICE_KERNEL_DRIVER, ExeDirectory() + "lptsim.exe"},
        // The system's kernel, with a version resource of its own.
        {"lptsimsystem", SERVICE_KERNEL_DRIVER, "\\SystemRoot\\System32\\ntoskrnl.exe"},
        // The simulator's file, but as a service of another type.
        {"lptsimprocess", SERVICE_WIN32_OWN_PROCESS, SimulatorFile()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Service);
        RemoveService(c.Service);
        ASSERT_TRUE(RegisterService(c.Service, c.Type, c.Path)) << GetLastError();
        EXPECT_EQ(RunLptsim(std::string("unload ") + c.Service), NOT_THE_SIMULATOR);
        EXPECT_EQ(QueryService(c.Service), TServiceState::Stopped);
        TServiceConfig config;
        EXPECT_TRUE(QueryServiceConfig(c.Service, config));
        EXPECT_EQ(config.BinaryPath, c.Path);
        RemoveService(c.Service);
    }
    DeleteFileA(notADriver.c_str());
}

// The simulator unloads whatever form of path it was registered with: as
// the program registers it beside itself, in the object manager's form, and
// in the Windows folder as the kernel names it.
TEST(LptsimTool, UnloadRemovesTheSimulatorByAnyPath) {
    const std::string inWindows = WindowsDirectory() + "\\lptsimunload.sys";
    ASSERT_TRUE(CopyFileA(SimulatorFile().c_str(), inWindows.c_str(), FALSE)) << GetLastError();
    const std::string paths[] = {
        SimulatorFile(),    "\\??\\" + SimulatorFile(),       "\\SystemRoot\\lptsimunload.sys",
        "lptsimunload.sys", "%SystemRoot%\\lptsimunload.sys",
    };
    const char* const service = "lptsimunload";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RemoveService(service);
        ASSERT_TRUE(RegisterService(service, SERVICE_KERNEL_DRIVER, path)) << GetLastError();
        EXPECT_EQ(RunLptsim(std::string("unload ") + service), 0u);
        EXPECT_TRUE(Gone(service));
        RemoveService(service);
    }
    DeleteFileA(inWindows.c_str());
}

// As the scripts unload it after a run of the program, which registered and
// started the simulator as the port driver's service.
TEST(LptsimTool, UnloadStopsTheRunningSimulator) {
    RemoveService(LPT_SERVICE_NAME);
    RemoveService(SIMULATOR_SERVICE);
    ASSERT_FALSE(DeviceAvailable()) << "a driver of an earlier test is still loaded";
    ASSERT_TRUE(RegisterDriver(LPT_SERVICE_NAME, SimulatorFile()));
    ASSERT_TRUE(StartDriver(LPT_SERVICE_NAME)) << GetLastError();
    EXPECT_EQ(RunLptsim(std::string("unload ") + LPT_SERVICE_NAME), 0u);
    EXPECT_TRUE(Gone(LPT_SERVICE_NAME));
    EXPECT_FALSE(DeviceAvailable());
    RemoveService(LPT_SERVICE_NAME);
}

} // namespace
} // namespace lpt::wintest
