// The diagnostic log's file as Win32 opens it: a file on a disk is appended
// to, any other target a path can name is refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TDiagLog.h"
#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

std::string ReadFileText(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

TEST(Win32Log, AFileOnADiskIsAppendedToOneStampedLineAnEvent) {
    const std::string path = ExeDirectory() + "win32log-test.log";
    DeleteFileA(path.c_str());
    for (const char* event : {"first", "second"}) {
        std::uint32_t error = 1;
        std::unique_ptr<TDiagLog> log = OpenFileLog(path, error);
        ASSERT_NE(log, nullptr) << error;
        EXPECT_EQ(error, 0u);
        SetLastError(1234);
        log->Write(event);
        EXPECT_EQ(GetLastError(), 1234u) << "the caller's last error stays";
    }
    const std::string text = ReadFileText(path);
    const std::size_t first = text.find("] first\r\n");
    const std::size_t second = text.find("] second\r\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// Names that open something other than a file: the log's text would go to
// a device (for LPT1, the port under test) or to whoever serves the pipe. A
// device name with an extension is the device up to Windows 10, and under
// Wine.
TEST(Win32Log, ADeviceOrAPipeIsRefusedLikeALogThatCannotBeOpened) {
    const char* pipeName = "\\\\.\\pipe\\lpttest-log-target";
    HANDLE pipe = CreateNamedPipeA(pipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                   0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    for (const char* target : {"NUL", "nul.log", pipeName}) {
        SCOPED_TRACE(target);
        std::uint32_t error = 0;
        EXPECT_EQ(OpenFileLog(target, error), nullptr);
        EXPECT_EQ(error, LOG_NOT_A_DISK_FILE);
    }
    CloseHandle(pipe);
}

} // namespace
} // namespace lpt::wintest
