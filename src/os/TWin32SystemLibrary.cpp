// Loading a system DLL by its full path; see TWin32SystemLibrary.h.
#include "TWin32SystemLibrary.h"

#include <string>

namespace lpt {

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    // The first call tells the length the folder needs, its end included.
    const UINT needed = ::GetSystemDirectoryW(nullptr, 0);
    if (needed == 0)
        return nullptr;
    std::wstring path(needed, L'\0');
    const UINT length = ::GetSystemDirectoryW(path.data(), needed);
    if (length == 0 || length >= needed)
        return nullptr;
    path.resize(length);
    if (path.back() != L'\\')
        path += L'\\';
    path += fileName;
    // A full path alone keeps the DLL itself out of the program's folder;
    // the altered search path also looks for the DLL's own imports in the
    // system directory before the program's folder (Windows XP has both).
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace lpt
