// The diagnostic log's file as Win32 opens it: a file on a disk is appended
// to, however its path is spelled; any other target a path can name is
// refused, a device's name before anything is opened.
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

// The other spellings of a file on a disk: a relative name (in the current
// folder) and the long-path form, which names the file unparsed.
TEST(Win32Log, ARelativeNameAndTheLongPathFormAreFilesOnADiskToo) {
    const std::string name = "win32log-forms.log";
    const std::string path = ExeDirectory() + name;
    char previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(ExeDirectory().c_str()));
    DeleteFileA(path.c_str());
    for (const std::string& target : {name, "\\\\?\\" + path}) {
        SCOPED_TRACE(target);
        std::uint32_t error = 1;
        std::unique_ptr<TDiagLog> log = OpenFileLog(target, error);
        ASSERT_NE(log, nullptr) << error;
        log->Write(target);
    }
    SetCurrentDirectoryA(previous);
    const std::string text = ReadFileText(path);
    EXPECT_NE(text.find("] " + name + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] \\\\?\\" + path + "\r\n"), std::string::npos) << text;
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// Names that open something other than a file: the log's text would go to
// a device (for LPT1, the port under test) or to whoever serves the pipe. A
// device name with an extension, in any folder, is the device up to Windows
// 10, and under Wine. Wine has no LPT1 here (no /dev/lp0): a name opened
// before it is refused fails there with the open's error instead. Wine's
// drive Z: leads to /dev/null by no device's name: the open shows it.
TEST(Win32Log, ADeviceOrAPipeIsRefusedLikeALogThatCannotBeOpened) {
    const char* pipeName = "\\\\.\\pipe\\lpttest-log-target";
    HANDLE pipe = CreateNamedPipeA(pipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                   0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    const std::string folderDevice = ExeDirectory() + "lpt1.log";
    for (const char* target :
         {"NUL", "nul.log", "LPT1", "lpt1.log", folderDevice.c_str(), "\\\\.\\PhysicalDrive0",
          "\\\\?\\GLOBALROOT\\Device\\Null", pipeName, "Z:\\dev\\null"}) {
        SCOPED_TRACE(target);
        std::uint32_t error = 0;
        EXPECT_EQ(OpenFileLog(target, error), nullptr);
        EXPECT_EQ(error, LOG_NOT_A_DISK_FILE);
    }
    CloseHandle(pipe);
}

// A name the log refuses by itself is refused before anything opens it: the
// pipe's server sees no client come and go.
TEST(Win32Log, ADeviceNameIsRefusedBeforeItIsOpened) {
    const char* pipeName = "\\\\.\\pipe\\lpttest-log-unopened";
    HANDLE pipe = CreateNamedPipeA(pipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    std::uint32_t error = 0;
    EXPECT_EQ(OpenFileLog(pipeName, error), nullptr);
    EXPECT_EQ(error, LOG_NOT_A_DISK_FILE);
    OVERLAPPED wait = {};
    wait.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(wait.hEvent, nullptr);
    // A client that came and went leaves ERROR_NO_DATA; one still there,
    // ERROR_PIPE_CONNECTED; none, a wait for the first.
    EXPECT_FALSE(ConnectNamedPipe(pipe, &wait));
    const DWORD connect = GetLastError();
    EXPECT_EQ(connect, static_cast<DWORD>(ERROR_IO_PENDING));
    if (connect == ERROR_IO_PENDING) {
        CancelIo(pipe);
        DWORD unused = 0;
        GetOverlappedResult(pipe, &wait, &unused, TRUE);
    }
    CloseHandle(wait.hEvent);
    CloseHandle(pipe);
}

} // namespace
} // namespace lpt::wintest
