// System DLLs that are not known DLLs (winmm, comctl32). Windows looks for
// such a DLL in the program's own folder before the system directory, so a
// file planted beside lpttest.exe under one of these names would run inside
// a process that often has administrator rights. The program imports only
// known DLLs statically; the others are loaded here by their full path in
// the system directory and their functions looked up by name (the tables of
// names are what the import check reads). advapi32 is a known DLL, but the
// program links it nowhere either: its functions are looked up by name too.
#pragma once

#include <windows.h>

#include <iterator>

namespace lpt {

// winmm: the workers' 1 ms timer period (TWin32FineTimer.cpp).
enum TWinmmEntry { WE_TIME_BEGIN_PERIOD, WE_TIME_END_PERIOD, WE_COUNT };
inline constexpr const char* LPT_WINMM_ENTRIES[] = {"timeBeginPeriod", "timeEndPeriod"};
static_assert(std::size(LPT_WINMM_ENTRIES) == WE_COUNT, "one name for each winmm entry point");

// advapi32: who may change the driver, for the diagnostic log (TWin32Os.cpp).
enum TSecurityEntry { SEC_GET_NAMED_SECURITY_INFO, SEC_COUNT };
inline constexpr const char* LPT_SECURITY_ENTRIES[] = {"GetNamedSecurityInfoA"};
static_assert(std::size(LPT_SECURITY_ENTRIES) == SEC_COUNT, "one name for each advapi32 entry point");

// The DLL fileName (a bare name, L"winmm.dll") from the system directory
// and from nowhere else, its own imports looked for beside it first; null
// when it cannot be loaded from there. The caller holds one reference.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// An entry point of a loaded module as the function type the caller knows
// it by; null when the module does not export it.
template <typename TEntry> TEntry SystemEntry(HMODULE module, const char* name) {
    // Through void*: FARPROC's own type says nothing of the entry's.
    return reinterpret_cast<TEntry>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace lpt
