// The diagnostic log's file on Win32: appended to, shared for reading, one
// line per event with the local time to the millisecond and the thread.
#include "TDiagLog.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace lpt {

static_assert(LOG_NOT_A_DISK_FILE == ERROR_BAD_FILE_TYPE);

namespace {

class TWin32FileLog final : public TDiagLog {
public:
    explicit TWin32FileLog(HANDLE file) : FFile(file) {}
    ~TWin32FileLog() override { ::CloseHandle(FFile); }

    void Write(std::string_view line) override {
        // The port unit reads the last error of the call it just made after
        // it has written about it.
        const DWORD error = ::GetLastError();
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        char stamp[64];
        const int n = std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ",
                                    now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                    now.wMilliseconds, ::GetCurrentThreadId());
        std::string text(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
        text.append(line);
        text += "\r\n";
        {
            // One WriteFile per line: appends from several threads never
            // interleave inside a line.
            std::lock_guard lock(FLock);
            DWORD written = 0;
            ::WriteFile(FFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        }
        ::SetLastError(error);
    }

private:
    HANDLE FFile;
    std::mutex FLock;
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
