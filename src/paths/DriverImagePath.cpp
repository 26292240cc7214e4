/*
 * Rewrites a driver's registered path as a plain file path by text work alone, asking the system
 * only through the two callbacks. Order matters: quotes go first and environment strings next, so
 * the prefix and drive tests see the text these leave.
 */
#include "DriverImagePath.h"

#include <cctype>
#include <cstring>

namespace lpt {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Without a callback, or when it returns nothing, the relative path comes back unchanged.
std::string InWindowsFolder(const TImagePathSystem& system, const std::string& relative) {
    std::string path = system.WindowsFolder ? system.WindowsFolder() : std::string();
    if (path.empty())
        return relative;
    if (path.back() != '\\')
        path += '\\';
    return path + relative;
}

// The names of the object manager's folder of drive letters, and the
// Win32 prefix that hands a path to it unparsed.
constexpr const char* DRIVE_LETTER_PREFIXES[] = {"\\??\\", "\\DosDevices\\", "\\GLOBAL??\\", "\\\\?\\"};

} // namespace

std::string DriverImageFile(const std::string& imagePath, const TImagePathSystem& system) {
    std::string path = imagePath;
    // A lone quote is both front and back; the size test leaves it alone.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    if (path.find('%') != std::string::npos && system.Expand)
        path = system.Expand(path);
    for (const char* prefix : DRIVE_LETTER_PREFIXES) {
        if (!StartsWithNoCase(path, prefix))
            continue;
        path.erase(0, std::strlen(prefix));
        // Three letters become one backslash and the one after them stays: "UNC\server\share"
        // gives "\\server\share".
        if (StartsWithNoCase(path, "UNC\\"))
            path.replace(0, 3, "\\");
        return path;
    }
    if (StartsWithNoCase(path, "\\SystemRoot\\"))
        return InWindowsFolder(system, path.substr(std::strlen("\\SystemRoot\\")));
    const bool drive = path.size() >= 2 && path[1] == ':';
    // An empty path stays empty instead of turning into the Windows folder itself.
    if (!path.empty() && path[0] != '\\' && !drive)
        return InWindowsFolder(system, path);
    return path;
}

} // namespace lpt
