// The diagnostic log's file on Win32: appended to, shared for reading, one
// line per event with the local time to the millisecond and the thread.
#include "TDiagLog.h"

#include <windows.h>

#include "LogPath.h"

#include <cstdio>
#include <utility>

namespace lpt {

static_assert(LOG_NOT_A_DISK_FILE == ERROR_BAD_FILE_TYPE);

namespace {

class TWin32FileOutput final : public TLogOutput {
public:
    explicit TWin32FileOutput(HANDLE file) : FFile(file) {}
    ~TWin32FileOutput() override { ::CloseHandle(FFile); }
    TWin32FileOutput(const TWin32FileOutput&) = delete;
    TWin32FileOutput& operator=(const TWin32FileOutput&) = delete;

    bool WriteLine(std::string_view line, std::uint32_t& error) override {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        char stamp[64];
        const int n = std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ",
                                    now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                    now.wMilliseconds, ::GetCurrentThreadId());
        std::string text(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
        text.append(line);
        text += "\r\n";
        // One WriteFile per line: appends from several threads never
        // interleave inside a line.
        DWORD written = 0;
        if (!::WriteFile(FFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        if (written != text.size()) {
            // Part of a line, which the next one will follow; the system
            // gave no reason.
            error = ERROR_WRITE_FAULT;
            return false;
        }
        return true;
    }

private:
    HANDLE FFile;
};

class TWin32FileLog final : public TDiagLog {
public:
    explicit TWin32FileLog(HANDLE file) : FLines(std::make_unique<TWin32FileOutput>(file)) {}

    void Write(std::string_view line) override {
        // The port unit reads the last error of the call it just made after
        // it has written about it.
        const DWORD error = ::GetLastError();
        FLines.Write(line);
        ::SetLastError(error);
    }

private:
    TLossCountingLog FLines;
};

// The path as the open will take it, relative parts and device names
// resolved; empty, with the reason, when Windows makes none of it.
std::string FullPathName(const std::string& path, std::uint32_t& error) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            error = ::GetLastError();
            if (error == 0)
                error = ERROR_INVALID_NAME;
            return {};
        }
        // Too small a buffer gives the size needed, its terminator counted.
        const bool fits = length < full.size();
        full.resize(length);
        if (fits)
            return full;
    }
}

} // namespace

std::unique_ptr<TDiagLog> OpenFileLog(const std::string& path, std::uint32_t& error) {
    // A device's name (LPT1, NUL, \\.\PhysicalDrive0, ...) is refused before
    // it is opened: an open alone can act on a device, the port under test
    // for LPT1, and for an administrator \\.\PhysicalDrive0 is the raw disk.
    const std::string full = FullPathName(path, error);
    if (full.empty())
        return nullptr;
    if (LogPathNamesADevice(full)) {
        error = LOG_NOT_A_DISK_FILE;
        return nullptr;
    }
    // The path as given, not its full form: the open resolves a relative
    // one in Unicode, which also reaches a current folder the ANSI code page
    // cannot spell. FILE_APPEND_DATA alone: every write lands at the end,
    // whoever else appends; readers may look while the program runs.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return nullptr;
    }
    // What the name does not show: a pipe on another computer
    // (\\server\pipe\...), a drive letter or a link that leads to a device.
    // The log's text would go out on it.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        error = LOG_NOT_A_DISK_FILE;
        return nullptr;
    }
    error = 0;
    return std::make_unique<TWin32FileLog>(file);
}

} // namespace lpt
