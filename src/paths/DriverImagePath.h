// The file a kernel driver's service registration names. The service
// manager stores a driver's path in its own form, and QueryServiceConfig
// gives that form back: "C:\d\x.sys" as "\??\C:\d\x.sys", "%SystemRoot%\..."
// as "System32\...", while "\SystemRoot\..." and paths relative to the
// Windows folder are kept. Whoever compares a registration with a file
// must read it back the way the kernel opens it.
#pragma once

#include <functional>
#include <string>

namespace lpt {

// What the reading asks of the system, and only when the path needs it:
// the system's Windows folder (GetSystemWindowsDirectory), and a text with
// its environment strings expanded (ExpandEnvironmentStrings). Either may be
// left empty: the path is then read without it.
struct TImagePathSystem {
    std::function<std::string()> WindowsFolder;
    std::function<std::string(const std::string&)> Expand;
};

// The file imagePath names, as the kernel reads it: quotes dropped,
// environment strings expanded; "\??\", "\DosDevices\", "\GLOBAL??\" and
// "\\?\" taken off ("...\UNC\server\share" is "\\server\share");
// "\SystemRoot\..." and a path with neither drive nor leading backslash
// ("System32\drivers\x.sys") in the Windows folder. Any other form (a drive
// path, "\\server\share\...", a kernel device path) as it is. Case is kept:
// the prefixes are matched in any case of their ASCII letters, nothing else
// is folded.
std::string DriverImageFile(const std::string& imagePath, const TImagePathSystem& system);

} // namespace lpt
