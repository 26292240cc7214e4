// The program's diagnostic log, opt-in: the port unit, the pins and the
// window write one line per event through a pointer that is null unless the
// operator asked for a log. Portable: the Win32 file sink lives in the OS
// seam (TWin32Log.cpp), the native tests keep the lines in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lpt {

class TDiagLog {
public:
    virtual ~TDiagLog() = default;
    // One event, any thread: the text without time stamp or line end. The
    // sink stamps it, and leaves the calling thread's last error as it was.
    virtual void Write(std::string_view line) = 0;
    // The clock that paces the lines which sum up repeated events; the
    // native tests move it by hand.
    virtual std::chrono::steady_clock::time_point Now() const { return std::chrono::steady_clock::now(); }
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

// Where a log's lines end up: a file in the Win32 builds, whatever a test
// needs in the native ones.
class TLogOutput {
public:
    virtual ~TLogOutput() = default;
    // One event's text, stamped and ended by the output as it writes it.
    // False when it was not written whole; error is then the system's
    // reason.
    virtual bool WriteLine(std::string_view line, std::uint32_t& error) = 0;
};

// A log that never blocks on or gives up for an output that fails (a full
// disk, a drive gone): a line that cannot be written is counted and
// dropped, never retried. The count goes out as a line of its own as soon
// as a write works again, ahead of the line that works, and once more at
// the close if lines were lost since. Any thread; one write at a time.
class TLossCountingLog final : public TDiagLog {
public:
    explicit TLossCountingLog(std::unique_ptr<TLogOutput> output);
    ~TLossCountingLog() override;
    TLossCountingLog(const TLossCountingLog&) = delete;
    TLossCountingLog& operator=(const TLossCountingLog&) = delete;

    void Write(std::string_view line) override;

private:
    // Writes the count of lines lost, if any; false when that write failed.
    bool WriteLosses();

    std::mutex FLock;
    std::unique_ptr<TLogOutput> FOutput;
    std::uint64_t FLost = 0;
    std::uint32_t FLastError = 0;
};

// The line that tells lines were lost, with the error of the last write
// that failed.
std::string LostLinesLine(std::uint64_t lost, std::uint32_t error);

// The error OpenFileLog gives for a path that names no file on a disk (a
// device such as NUL or LPT1, a pipe, a console), which would take the
// log's text somewhere other than a file: ERROR_BAD_FILE_TYPE.
inline constexpr std::uint32_t LOG_NOT_A_DISK_FILE = 222;

// The file sink of the Win32 builds: the file at path (ANSI), created if
// missing, opened for appending and shared for reading, its lost lines
// counted (TLossCountingLog). Null when it cannot be opened or is no file
// on a disk; error is then the open's last error or LOG_NOT_A_DISK_FILE.
// A path whose full form names a device (LogPathNamesADevice) is refused
// so before anything opens it.
std::unique_ptr<TDiagLog> OpenFileLog(const std::string& path, std::uint32_t& error);

} // namespace lpt
