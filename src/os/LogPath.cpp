// The log's refusal of device paths; see LogPath.h.
#include "LogPath.h"

namespace lpt {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

constexpr std::string_view DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::string_view NUMBERED_DEVICES[] = {"COM", "LPT"};

bool IsDosDeviceName(std::string_view name) {
    // The device's name ends at an extension or a stream, and blanks before
    // those do not count: "lpt1 .log", "nul.", "con:x" are devices.
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    for (std::string_view device : DEVICES)
        if (SameText(name, device))
            return true;
    for (std::string_view device : NUMBERED_DEVICES)
        if (name.size() == 4 && SameText(name.substr(0, 3), device) && name[3] >= '1' && name[3] <= '9')
            return true;
    return false;
}

// After \\?\: a drive's path (C:\...) or a share's (UNC\...), which name
// files; anything else (GLOBALROOT, a volume, a device) is the object
// namespace.
bool IsLongFilePath(std::string_view rest) {
    const bool drive = rest.size() >= 3 && Upper(rest[0]) >= 'A' && Upper(rest[0]) <= 'Z' && rest[1] == ':' &&
                       rest[2] == '\\';
    const bool share = rest.size() >= 4 && SameText(rest.substr(0, 4), "UNC\\");
    return drive || share;
}

} // namespace

bool LogPathNamesADevice(std::string_view path) {
    if (path.substr(0, 4) == "\\??\\")
        return true;
    const bool prefixed = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                          (path[2] == '.' || path[2] == '?') && (path.size() == 3 || IsSeparator(path[3]));
    if (prefixed)
        return path[2] == '.' || path.size() == 3 || !IsLongFilePath(path.substr(4));
    const std::size_t last = path.find_last_of("\\/");
    return IsDosDeviceName(last == std::string_view::npos ? path : path.substr(last + 1));
}

} // namespace lpt
