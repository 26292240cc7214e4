// Which paths the diagnostic log refuses before it opens anything: those
// that name a device rather than a file. Portable, so that the rule is
// tested natively; the Win32 file (TWin32Log.cpp) gives it the full path.
#pragma once

#include <string_view>

namespace lpt {

// Whether a full path, as GetFullPathNameA gives it, names a device: the
// device namespace (\\.\..., \\?\... but for a drive's or a share's long
// path, \??\...), or a last component that is a DOS device's name (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$; any case,
// with any extension, trailing blanks or dots), which Windows before 11
// opens as that device in any folder. A long path (\\?\C:\..., \\?\UNC\...)
// reaches the file system unparsed, so its last name is a file's.
bool LogPathNamesADevice(std::string_view fullPath);

} // namespace lpt
