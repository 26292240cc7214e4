// lptctl.exe: the console around the portable core (LptCtl*.cpp): the
// arguments, the log, the system's error texts, the clock, standard input
// and output, and the console's events. Ctrl+C, Ctrl+Break and a closed
// console cut the command's wait short, so that the run still ends the way
// every run does: a pulse's pin put back, the device closed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "LogPath.h"
#include "LptCtl.h"
#include "LptCtlConsole.h"
#include "LptCtlText.h"
#include "TDiagLog.h"
#include "TFineTimer.h"
#include "TInterruptibleWait.h"
#include "TOsApi.h"
#include "TimerThrottling.h"

static_assert(CTRL_C_EVENT == ctl::CTL_CTRL_C_EVENT && CTRL_BREAK_EVENT == ctl::CTL_CTRL_BREAK_EVENT &&
                  CTRL_CLOSE_EVENT == ctl::CTL_CTRL_CLOSE_EVENT &&
                  CTRL_LOGOFF_EVENT == ctl::CTL_CTRL_LOGOFF_EVENT &&
                  CTRL_SHUTDOWN_EVENT == ctl::CTL_CTRL_SHUTDOWN_EVENT,
              "the console's events by the system's numbers");
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's wide text is UTF-16");

namespace {

#if defined(_WIN64)
constexpr const char* BUILD = "x86_64";
#else
constexpr const char* BUILD = "i686";
#endif

const wchar_t* AsWide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The arguments come in the ANSI code page; the core works in UTF-8.
std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty())
        return ansi;
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length <= 0 || MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                           length) != length)
        return ansi;
    return ctl::CtlUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// Back to the ANSI code page, for what takes an ANSI name (the log): the
// round trip from an argument gives the argument.
std::string Utf8ToAnsi(const std::string& utf8) {
    const std::u16string wide = ctl::CtlUtf16(utf8);
    if (wide.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, AsWide(wide), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length <= 0 || WideCharToMultiByte(CP_ACP, 0, AsWide(wide), static_cast<int>(wide.size()), &ansi[0],
                                           length, nullptr, nullptr) != length)
        return utf8;
    return ansi;
}

// In the language of Windows, so not ASCII: asked for as UTF-16, handed
// on as UTF-8.
std::string SystemErrorText(std::uint32_t error) {
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text / sizeof text[0], nullptr);
    const std::string line = ctl::CtlSystemText(
        ctl::CtlUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), std::min<DWORD>(length, 511))));
    return line.empty() ? "no text for this error" : line;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Standard output or error: UTF-8 to a file or a pipe as it is, to a
// console as Unicode (WriteConsoleW), so the system's texts read right in
// whatever code page the console has; nothing changes that code page. A
// write that fails fails the stream for good, and its error is kept.
class TStandardStream final : public std::streambuf {
public:
    explicit TStandardStream(DWORD which) : FHandle(GetStdHandle(which)), FConsole(IsConsole(FHandle)) {
        setp(FBuffer, FBuffer + sizeof FBuffer);
    }

    std::uint32_t Error() const { return FError; }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        const std::string_view text(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(FBuffer, FBuffer + sizeof FBuffer);
        if (FFailed)
            return -1;
        if (text.empty() || (FConsole ? WriteConsoleText(text) : WriteBytes(text)))
            return 0;
        FFailed = true;
        FError = GetLastError();
        return -1;
    }

private:
    bool WriteBytes(std::string_view text) {
        while (!text.empty()) {
            DWORD done = 0;
            if (!WriteFile(FHandle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) ||
                done == 0)
                return false;
            text.remove_prefix(done);
        }
        return true;
    }

    bool WriteConsoleText(std::string_view text) {
        // A character cut at the buffer's end waits for the rest.
        const std::u16string wide = ctl::CtlUtf16(text, &FPending);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD done = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 4096));
            if (!WriteConsoleW(FHandle, AsWide(wide) + at, count, &done, nullptr) || done == 0)
                return false;
            at += done;
        }
        return true;
    }

    const HANDLE FHandle;
    const bool FConsole;
    char FBuffer[4096];
    std::string FPending;
    bool FFailed = false;
    DWORD FError = 0;
};

// A run's file is read whole before its first line runs; one larger than
// this is no list of commands.
constexpr DWORD MAX_RUN_FILE = 16u << 20;

bool ReadWholeFile(const std::string& name, std::string& text, std::uint32_t& error) {
    HANDLE file = CreateFileW(AsWide(ctl::CtlUtf16(name)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    text.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            error = GetLastError();
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (text.size() + got > MAX_RUN_FILE) {
            error = ERROR_FILE_TOO_LARGE;
            ok = false;
            break;
        }
        text.append(buffer, got);
    }
    CloseHandle(file);
    return ok;
}

// A capture's file: each piece handed to the system at once, so that it
// stays in the file however the process ends afterwards.
class TWin32OutputFile final : public ctl::TCtlOutputFile {
public:
    explicit TWin32OutputFile(HANDLE file) : FFile(file) {}
    ~TWin32OutputFile() override { CloseHandle(FFile); }
    TWin32OutputFile(const TWin32OutputFile&) = delete;
    TWin32OutputFile& operator=(const TWin32OutputFile&) = delete;

    bool Write(const std::string& bytes, std::uint32_t& error) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(FFile, bytes.data() + done, piece, &written, nullptr) || written == 0) {
                error = GetLastError();
                return false;
            }
            done += written;
        }
        return true;
    }

private:
    const HANDLE FFile;
};

// The capture's file, made new. A name that leads to a device (LPT1, a
// pipe, \\.\...) is refused before anything opens it, as the log's is:
// the waveform would go out on it.
std::unique_ptr<ctl::TCtlOutputFile> CreateCaptureFile(const std::string& name, std::uint32_t& error) {
    const std::u16string wide = ctl::CtlUtf16(name);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFullPathNameW(AsWide(wide), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            error = GetLastError();
            if (error == 0)
                error = ERROR_INVALID_NAME;
            return nullptr;
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (lpt::LogPathNamesADevice(
            ctl::CtlUtf8(std::u16string(reinterpret_cast<const char16_t*>(full.data()), full.size())))) {
        error = lpt::LOG_NOT_A_DISK_FILE;
        return nullptr;
    }
    HANDLE file = CreateFileW(AsWide(wide), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return nullptr;
    }
    // What the name does not show: a drive letter or a link that leads to
    // a device, a pipe on another computer.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = lpt::LOG_NOT_A_DISK_FILE;
        return nullptr;
    }
    return std::make_unique<TWin32OutputFile>(file);
}

// Standard input read on a thread of its own: a read from a pipe cannot be
// cut short on Windows XP, and Ctrl+C must end a run that waits for its
// next line however long none comes. The thread is never joined; it ends
// with the process.
class TInputReader {
public:
    TInputReader(HANDLE input, HANDLE interrupted)
        : FInput(input), FInterrupted(interrupted), FReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          FConsole(IsConsole(input)) {
        InitializeCriticalSection(&FLock);
    }

    bool Console() const { return FConsole; }

    ctl::TCtlInput Read(std::string& piece, std::uint32_t& error) {
        if (FReady == nullptr) {
            error = GetLastError();
            return ctl::TCtlInput::Failed;
        }
        if (!FStarted) {
            FStarted = true;
            HANDLE thread = CreateThread(nullptr, 0, &Thread, this, 0, nullptr);
            if (thread == nullptr) {
                error = GetLastError();
                return ctl::TCtlInput::Failed;
            }
            CloseHandle(thread);
        }
        const HANDLE events[] = {FReady, FInterrupted};
        // A program at the other end of a pipe answers a status line with
        // its next line within microseconds: look for it a little while
        // before waiting, so that a step costs no event round trip (each one
        // a call into the system, and under Wine a trip to its server).
        LARGE_INTEGER now{}, frequency{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        const LONGLONG lookUntil = now.QuadPart + frequency.QuadPart / 5000;  // 200 us
        for (;;) {
            EnterCriticalSection(&FLock);
            const bool data = !FPending.empty(), ended = FEnded;
            const DWORD failure = FError;
            piece.swap(FPending);
            FPending.clear();
            bool wait = false;
            if (!data && !ended) {
                QueryPerformanceCounter(&now);
                wait = now.QuadPart >= lookUntil || now.QuadPart < lookUntil - frequency.QuadPart;
                if (wait) {
                    ResetEvent(FReady);
                    FWaiting = true;
                }
            }
            LeaveCriticalSection(&FLock);
            if (data)
                return ctl::TCtlInput::Data;
            if (ended) {
                error = failure;
                return failure != 0 ? ctl::TCtlInput::Failed : ctl::TCtlInput::End;
            }
            // Ctrl+C is seen by the wait at the latest 200 us later.
            if (!wait) {
                SwitchToThread();
                continue;
            }
            const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 + 1)
                return ctl::TCtlInput::Interrupted;
            if (woken != WAIT_OBJECT_0) {
                error = GetLastError();
                return ctl::TCtlInput::Failed;
            }
        }
    }

private:
    static DWORD WINAPI Thread(void* self) {
        static_cast<TInputReader*>(self)->ReadAll();
        return 0;
    }

    void ReadAll() {
        char buffer[4096];
        unsigned empty = 0;
        for (;;) {
            DWORD got = 0;
            DWORD error = 0;
            if (!ReadFile(FInput, buffer, sizeof buffer, &got, nullptr)) {
                error = GetLastError();
                // The writer's end of a pipe closed: the input is over.
                if (error == ERROR_BROKEN_PIPE)
                    error = 0;
                // Ctrl+C in a console's line read; the handler tells the run.
                else if (error == ERROR_OPERATION_ABORTED && FConsole)
                    continue;
            }
            // A console reads nothing at Ctrl+C; its end is a line of Ctrl+Z.
            if (error == 0 && got == 0 && FConsole) {
                if (++empty > 3)
                    Sleep(10);
                continue;
            }
            empty = 0;
            EnterCriticalSection(&FLock);
            FPending.append(buffer, got);
            if (error != 0 || got == 0) {
                FEnded = true;
                FError = error;
            }
            // Only a reader that waits needs waking; one that looks finds it.
            if (FWaiting) {
                FWaiting = false;
                SetEvent(FReady);
            }
            LeaveCriticalSection(&FLock);
            if (error != 0 || got == 0)
                return;
        }
    }

    const HANDLE FInput;
    const HANDLE FInterrupted;
    const HANDLE FReady;
    const bool FConsole;
    bool FStarted = false;
    CRITICAL_SECTION FLock;
    std::string FPending;
    bool FEnded = false;
    bool FWaiting = false;
    DWORD FError = 0;
};

class TConsoleHost final : public ctl::TCtlHost {
public:
    explicit TConsoleHost(const TStandardStream& out)
        : FOut(out), FWait(lpt::PlatformWait()),
          FInterruptedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          FInput(GetStdHandle(STD_INPUT_HANDLE), FInterruptedEvent) {}

    std::string ErrorText(std::uint32_t error) override { return SystemErrorText(error); }
    std::uint64_t NowUs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    lpt::TInterruptibleWait& Wait() override { return *FWait; }
    bool Interrupted() override { return FInterrupted.load(); }
    std::uint32_t OutputError() override { return FOut.Error(); }
    bool ReadFile(const std::string& name, std::string& text, std::uint32_t& error) override {
        return ReadWholeFile(name, text, error);
    }
    ctl::TCtlInput ReadInput(std::string& piece, std::uint32_t& error) override {
        return FInput.Read(piece, error);
    }
    bool InputIsConsole() override { return FInput.Console(); }
    void HoldFinePeriod() override { FFinePeriod.emplace(); }
    void ReleaseFinePeriod() override { FFinePeriod.reset(); }
    std::unique_ptr<ctl::TCtlOutputFile> CreateOutputFile(const std::string& name,
                                                          std::uint32_t& error) override {
        return CreateCaptureFile(name, error);
    }

    // The console's handler thread.
    void Interrupt() {
        FInterrupted = true;
        FWait->Interrupt();
        if (FInterruptedEvent != nullptr)
            SetEvent(FInterruptedEvent);
    }

private:
    const TStandardStream& FOut;
    std::unique_ptr<lpt::TInterruptibleWait> FWait;
    std::optional<lpt::TFineTimer> FFinePeriod;
    std::atomic<bool> FInterrupted{false};
    const HANDLE FInterruptedEvent;
    TInputReader FInput;
};

// Both live as long as the process, so the handler never reaches one gone.
TConsoleHost* Host = nullptr;
// Set once the run has ended: its connection closed, its output flushed.
HANDLE CleanedUp = nullptr;

BOOL WINAPI ConsoleEvent(DWORD event) {
    const ctl::TCtlConsoleAction action = ctl::CtlConsoleAction(event);
    if (action.Interrupt && Host != nullptr)
        Host->Interrupt();
    if (action.WaitMs != 0 && CleanedUp != nullptr)
        WaitForSingleObject(CleanedUp, action.WaitMs);
    return action.Handled ? TRUE : FALSE;
}

} // namespace

int main(int argc, char** argv) {
    // A bench that started lptctl in a process group of its own gets
    // Ctrl+C back, which that start turns off.
    SetConsoleCtrlHandler(nullptr, FALSE);
    static TStandardStream outStream(STD_OUTPUT_HANDLE), errStream(STD_ERROR_HANDLE);
    std::ostream out(&outStream), err(&errStream);
    err.setf(std::ios::unitbuf);

    const std::vector<std::string> ansiArgs(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (const std::string& a : ansiArgs)
        args.push_back(AnsiToUtf8(a));
    ctl::TCtlCommand command;
    try {
        command = ctl::ParseCtlCommandLine(args);
    } catch (const ctl::TCtlUsageError& e) {
        err << "lptctl: " << ctl::CtlOneLine(e.Message) << "\nlptctl --help tells the commands\n";
        return ctl::CTL_USAGE;
    }
    std::unique_ptr<lpt::TDiagLog> log;
    if (!command.LogPath.empty()) {
        std::uint32_t error = 0;
        log = lpt::OpenFileLog(Utf8ToAnsi(command.LogPath), error);
        if (!log) {
            err << "lptctl: the log " << command.LogPath << " cannot be opened: error " << error << ": "
                << (error == lpt::LOG_NOT_A_DISK_FILE ? ctl::CTL_NOT_A_DISK_FILE_TEXT : SystemErrorText(error))
                << '\n';
            return ctl::CTL_FAILED;
        }
        // In the ANSI code page, as the window's log has its texts.
        std::string line = std::string("start: lptctl ") + BUILD + ", process " +
                           std::to_string(GetCurrentProcessId()) + ", arguments:";
        for (const std::string& a : ansiArgs)
            line += " " + a;
        log->Write(line);
    }
    // Windows 11 ignores the timer period of a process whose windows are
    // all covered; lptctl owns none (the console's window is the console
    // host's), and what the system does with such a process is not told,
    // so lptctl opts out as the window does: a wave's 1 ms must not step
    // at 15.6 ms.
    const lpt::TTimerThrottlingResult throttling = lpt::IgnoreTimerThrottling(lpt::SystemOs());
    if (log)
        log->Write("start: " + lpt::TimerThrottlingNote(throttling));
    CleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Host = new TConsoleHost(outStream);
    SetConsoleCtrlHandler(&ConsoleEvent, TRUE);
    int code = ctl::CTL_FAILED;
    try {
        code = ctl::RunCtl(command, lpt::SystemOs(), *Host, log.get(), out, err);
    } catch (const std::exception& e) {
        err << "lptctl: " << e.what() << '\n';
    }
    out.flush();
    if (log)
        log->Write("close: exit code " + std::to_string(code));
    if (CleanedUp != nullptr)
        SetEvent(CleanedUp);
    return code;
}
