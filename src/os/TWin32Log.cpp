// The diagnostic log's file on Win32: appended to, shared for reading, one
// line per event with the local time to the millisecond and the thread.
#include "TDiagLog.h"

#include <windows.h>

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

} // namespace

std::unique_ptr<TDiagLog> OpenFileLog(const std::string& path, std::uint32_t& error) {
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else
    // appends; readers may look while the program runs.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return nullptr;
    }
    // A name such as LPT1, NUL or CON (with any extension, up to Windows
    // 10), or a pipe's, opens that device: the log's text would go out on
    // it, on the port under test itself for LPT1.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        error = LOG_NOT_A_DISK_FILE;
        return nullptr;
    }
    error = 0;
    return std::make_unique<TWin32FileLog>(file);
}

} // namespace lpt
