// The Win32 side of the OS seam: what the fake of the native tests assumes
// about the real calls.
#include <gtest/gtest.h>

#include <string>

#include "LPTIO.h"
#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

TEST(Win32Seam, ReportsTheNtFamily) {
    std::uint32_t platform = 0;
    EXPECT_TRUE(SystemOs().QueryVersion(148, platform));
    EXPECT_EQ(platform, static_cast<std::uint32_t>(VER_PLATFORM_WIN32_NT));
}

// The name the service functions get names the running file itself, in
// any folder: spelled exactly in the ANSI code page, in its long form or
// its short one.
TEST(Win32Seam, ExeNameIsTheFullPathOfTheRunningProgram) {
    const std::string name = SystemOs().ExeName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.substr(1, 2), ":\\");
    // A short form is in capitals.
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.substr(name.size() - 4).c_str(), -1,
                             ".exe", -1),
              CSTR_EQUAL)
        << name;
    wchar_t module[4096];
    const DWORD length = GetModuleFileNameW(nullptr, module, 4096);
    ASSERT_GT(length, 0u);
    wchar_t back[4096];
    const int converted = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, back, 4096);
    ASSERT_GT(converted, 0);
    wchar_t longBack[4096];
    const DWORD longLength = GetLongPathNameW(back, longBack, 4096);
    ASSERT_GT(longLength, 0u) << name << " names no file";
    EXPECT_EQ(std::wstring(longBack, longLength), std::wstring(module, length)) << name;
}

TEST(Win32Seam, ResolvesTheSixServiceEntryPointsByName) {
    TOsApi& os = SystemOs();
    const TModule advapi = os.LoadLibraryA(LPT_ADVAPI_NAME);
    ASSERT_NE(advapi, 0u);
    for (const char* name : {"OpenSCManagerA", "CloseServiceHandle", "CreateServiceA", "StartServiceA",
                             "OpenServiceA", "DeleteService"})
        EXPECT_NE(os.GetProcAddress(advapi, name), nullptr) << name;
    EXPECT_EQ(os.GetProcAddress(advapi, "NoSuchEntry"), nullptr);
    // Called through the resolved pointer with the seam's own signature.
    auto open = reinterpret_cast<TOpenSCManagerA>(os.GetProcAddress(advapi, "OpenSCManagerA"));
    auto close = reinterpret_cast<TCloseServiceHandle>(os.GetProcAddress(advapi, "CloseServiceHandle"));
    TScHandle manager = open(nullptr, nullptr, LPT_SCM_ACCESS);
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(close(manager), 0);
    EXPECT_TRUE(os.FreeLibrary(advapi));
}

TEST(Win32Seam, LastErrorCrossesTheSeamBothWays) {
    TOsApi& os = SystemOs();
    os.SetLastError(1234);
    EXPECT_EQ(GetLastError(), 1234u);
    os.SetLastError(0);
    const THandle h = os.CreateFileA("\\\\.\\LptNoSuchDevice", 0xC0000000, 3, 3, 0x80);
    EXPECT_EQ(h, INVALID_HANDLE);
    EXPECT_EQ(os.GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace lpt::wintest
