// The Win32 side of the OS seam: what the fake of the native tests assumes
// about the real calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DriverAccess.h"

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
    const std::string name = SystemOs().ExeName().Ansi;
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

// Who may change a file, read through the seam in the binary layouts the
// log's reading takes, is what Windows' own functions say of it; a path
// that names nothing gives the system's error. Either way the caller's last
// error stays.
TEST(Win32Seam, FileSecurityHandsOverTheOwnerAndTheListAsWindowsHasThem) {
    const std::string exe = SystemOs().ExeName().Ansi;
    const std::string folder = exe.substr(0, exe.rfind('\\'));
    for (const std::string& path : {exe, folder}) {
        SCOPED_TRACE(path);
        std::vector<std::uint8_t> owner, list;
        bool hasList = false;
        SetLastError(1234);
        ASSERT_EQ(SystemOs().FileSecurity(path.c_str(), owner, list, hasList), 0u);
        EXPECT_EQ(GetLastError(), 1234u);

        PSID ownerSid = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &ownerSid,
                                        nullptr, &dacl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        char* ownerText = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(ownerSid, &ownerText));
        EXPECT_EQ(SidText(owner.data(), owner.size()), ownerText);
        LocalFree(ownerText);
        EXPECT_EQ(hasList, dacl != nullptr);
        if (dacl != nullptr) {
            ASSERT_EQ(list.size(), dacl->AclSize);
            // Every entry's account, as Windows reads it.
            std::vector<std::string> accounts;
            for (DWORD i = 0; i < dacl->AceCount; ++i) {
                void* entry = nullptr;
                ASSERT_TRUE(GetAce(dacl, i, &entry));
                const auto* header = static_cast<const ACE_HEADER*>(entry);
                if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
                    continue;
                char* text = nullptr;
                ASSERT_TRUE(
                    ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &text));
                accounts.emplace_back(text);
                LocalFree(text);
            }
            std::vector<std::string> writers;
            ASSERT_TRUE(OutsideWriters(owner, list, hasList, TObjectKind::Folder, writers));
            for (const std::string& writer : writers) {
                const std::string sid = writer.substr(0, writer.find(' '));
                EXPECT_TRUE(sid == SidText(owner.data(), owner.size()) ||
                            std::find(accounts.begin(), accounts.end(), sid) != accounts.end())
                    << writer << " is named by no entry";
            }
        }
        LocalFree(descriptor);
    }
    std::vector<std::uint8_t> owner{1}, list{1};
    bool hasList = true;
    SetLastError(1234);
    const std::string missing = folder + "\\no such file.sys";
    EXPECT_EQ(SystemOs().FileSecurity(missing.c_str(), owner, list, hasList),
              static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_TRUE(owner.empty() && list.empty() && !hasList);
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
