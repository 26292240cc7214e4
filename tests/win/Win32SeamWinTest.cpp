// The Win32 side of the OS seam: what the fake of the native tests assumes
// about the real calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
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

// One file by its long name, its short one and other capitals has one
// identity; another file has another; a missing one gives the system's
// error, and the caller's last error stays.
TEST(Win32Seam, FileIdentityIsOneForEveryNameOfAFile) {
    const std::string exe = SystemOs().ExeName().Ansi;
    const std::string folder = exe.substr(0, exe.rfind('\\'));
    char shortName[MAX_PATH];
    const DWORD shortLength = GetShortPathNameA(exe.c_str(), shortName, MAX_PATH);
    ASSERT_GT(shortLength, 0u);
    ASSERT_LT(shortLength, static_cast<DWORD>(MAX_PATH));
    std::string upper = exe;
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    SetLastError(1234);
    TFileIdentity identity, other;
    ASSERT_EQ(SystemOs().FileIdentity(exe.c_str(), identity), 0u);
    EXPECT_NE(identity.Index, 0u);
    for (const std::string& name : {std::string(shortName), upper}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(SystemOs().FileIdentity(name.c_str(), other), 0u);
        EXPECT_EQ(other, identity);
    }
    ASSERT_EQ(SystemOs().FileIdentity(folder.c_str(), other), 0u) << "a folder opens too";
    EXPECT_NE(other, identity);
    const std::string missing = folder + "\\no such file.sys";
    EXPECT_EQ(SystemOs().FileIdentity(missing.c_str(), other),
              static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), 1234u);
}

// What "\\SystemRoot" and "%SystemRoot%" name, as the system says; and the
// drive the tests run from (Wine's drives all lie on the machine's own
// disks) is read as a local disk: not remote, no SUBST target.
TEST(Win32Seam, TheWindowsFolderAndTheDriveOfTheProgram) {
    char windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(SystemOs().WindowsFolder(), std::string(windows, length));
    EXPECT_EQ(SystemOs().ExpandStrings("%SystemRoot%\\x.sys"), std::string(windows, length) + "\\x.sys");
    EXPECT_EQ(SystemOs().ExpandStrings("no strings"), "no strings");
    const std::string exe = SystemOs().ExeName().Ansi;
    const std::string root = exe.substr(0, 3), drive = exe.substr(0, 2);
    EXPECT_NE(SystemOs().DriveType(root.c_str()), DRIVE_TYPE_REMOTE);
    SetLastError(1234);
    const std::string target = SystemOs().DosDeviceTarget(drive.c_str());
    EXPECT_EQ(GetLastError(), 1234u);
    std::printf("drive %s type %u, device %s\n", drive.c_str(), SystemOs().DriveType(root.c_str()),
                target.c_str());
    EXPECT_FALSE(target.rfind("\\??\\", 0) == 0) << target;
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
