// The program's diagnostic log, opt-in: the port unit, the pins and the
// window write one line per event through a pointer that is null unless the
// operator asked for a log. Portable: the Win32 file sink lives in the OS
// seam (TWin32Log.cpp), the native tests keep the lines in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lpt {

class TDiagLog {
public:
    virtual ~TDiagLog() = default;
    // One event, any thread: the text without time stamp or line end. The
    // sink stamps it, and leaves the calling thread's last error as it was.
    virtual void Write(std::string_view line) = 0;
};

// A number as the lines show handles, addresses and bytes: "$" and upper-case
// hexadecimal digits, at least `digits` of them.
inline std::string LogHex(std::uint64_t value, int digits = 1) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[value % 16]);
        value /= 16;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return "$" + text;
}

// The error OpenFileLog gives for a path that names no file on a disk (a
// device such as NUL or LPT1, a pipe, a console), which would take the
// log's text somewhere other than a file: ERROR_BAD_FILE_TYPE.
inline constexpr std::uint32_t LOG_NOT_A_DISK_FILE = 222;

// The file sink of the Win32 builds: the file at path (ANSI), created if
// missing, opened for appending and shared for reading. Null when it cannot
// be opened or is no file on a disk; error is then the open's last error or
// LOG_NOT_A_DISK_FILE.
std::unique_ptr<TDiagLog> OpenFileLog(const std::string& path, std::uint32_t& error);

} // namespace lpt
