// The system DLLs that are no known DLLs, loaded at run time: from the
// system directory, every name the program looks up found there, and the
// timer period still granted through them.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "TFineTimer.h"
#include "TWin32SystemLibrary.h"
#include "Win32Backend.h"

namespace lpt::wintest {
namespace {

// Takes its own copy, so the caller's string is unchanged. Both folder helpers pass through here
// because Windows may report the same path in different letter case.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring SystemDirectory() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // On success the length excludes the terminator; a folder that does not fit reports the size
    // needed, and a failure reports 0. Either way the result is an empty string.
    return Lower(std::wstring(folder, length < MAX_PATH ? length : 0));
}

std::wstring ModuleFolder(HMODULE module) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    // A truncated name reports the full buffer size, so it counts as no path at all. Otherwise
    // C:\Windows\System32\winmm.dll becomes c:\windows\system32, without the closing backslash, as
    // SystemDirectory gives it.
    const std::wstring path(name, length < MAX_PATH ? length : 0);
    return Lower(path.substr(0, path.rfind(L'\\')));
}

struct TRunTimeDll {
    const wchar_t* FileName;
    std::vector<const char*> Entries;
};

TEST(SystemLibrary, LoadsEachRunTimeDllFromTheSystemDirectoryWithEveryEntryItLooksUp) {
    const TRunTimeDll dlls[] = {
        {L"winmm.dll", {std::begin(LPT_WINMM_ENTRIES), std::end(LPT_WINMM_ENTRIES)}},
        {L"comctl32.dll", {std::begin(ui::LPT_COMCTL32_ENTRIES), std::end(ui::LPT_COMCTL32_ENTRIES)}},
    };
    const std::wstring system = SystemDirectory();
    // Both helpers answer a failure with an empty string, and two empty strings would compare
    // equal below.
    ASSERT_FALSE(system.empty());
    for (const TRunTimeDll& dll : dlls) {
        SCOPED_TRACE(std::string(dll.FileName, dll.FileName + wcslen(dll.FileName)));
        const HMODULE module = LoadSystemLibrary(dll.FileName);
        ASSERT_NE(module, nullptr) << GetLastError();
        EXPECT_EQ(ModuleFolder(module), system);
        for (const char* entry : dll.Entries)
            EXPECT_NE(SystemEntry<void (*)()>(module, entry), nullptr) << entry;
        // A lookup that answered every name would make the loop above meaningless.
        EXPECT_EQ(SystemEntry<void (*)()>(module, "NoSuchEntry"), nullptr);
        // Gives back the reference taken by the load.
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST(SystemLibrary, ADllTheSystemDirectoryLacksIsNotLoaded) {
    EXPECT_EQ(LoadSystemLibrary(L"lpt-no-such-library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(SystemLibrary, TheTimerPeriodIsGrantedThroughWinmmLoadedAtRunTime) {
    // Each worker holds its own request, and they overlap.
    const TFineTimer first;
    const TFineTimer second;
    EXPECT_TRUE(first.Active());
    EXPECT_TRUE(second.Active());
}

} // namespace
} // namespace lpt::wintest
