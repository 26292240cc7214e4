// lptctl.exe: the console around the portable core (LptCtl.cpp): the
// arguments, the log, the system's error texts, the clock, and Ctrl+C and
// Ctrl+Break, which cut the wave's or the watch's wait short so that the
// run still ends the way every run does, with the driver's registration
// deleted when this run made it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LptCtl.h"
#include "TDiagLog.h"
#include "TInterruptibleWait.h"
#include "TOsApi.h"

namespace {

#if defined(_WIN64)
constexpr const char* BUILD = "x86_64";
#else
constexpr const char* BUILD = "i686";
#endif

std::string SystemErrorText(std::uint32_t error) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line.empty() ? "no text for this error" : line;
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

    static bool IsConsole(HANDLE handle) {
        DWORD mode = 0;
        return GetConsoleMode(handle, &mode) != 0;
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
        for (;;) {
            EnterCriticalSection(&FLock);
            const bool data = !FPending.empty(), ended = FEnded;
            const DWORD failure = FError;
            piece.swap(FPending);
            FPending.clear();
            if (!ended)
                ResetEvent(FReady);
            LeaveCriticalSection(&FLock);
            if (data)
                return ctl::TCtlInput::Data;
            if (ended) {
                error = failure;
                return failure != 0 ? ctl::TCtlInput::Failed : ctl::TCtlInput::End;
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
            SetEvent(FReady);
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
    DWORD FError = 0;
};

// A run's file is read whole before its first line runs; one larger than
// this is no list of commands.
constexpr DWORD MAX_RUN_FILE = 16u << 20;

bool ReadWholeFile(const std::string& name, std::string& text, std::uint32_t& error) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

class TConsoleHost final : public ctl::TCtlHost {
public:
    TConsoleHost()
        : FWait(lpt::PlatformWait()), FInterruptedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          FInput(GetStdHandle(STD_INPUT_HANDLE), FInterruptedEvent) {}

    std::string ErrorText(std::uint32_t error) override { return SystemErrorText(error); }
    std::uint64_t NowUs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    lpt::TInterruptibleWait& Wait() override { return *FWait; }
    bool Interrupted() override { return FInterrupted.load(); }
    bool ReadFile(const std::string& name, std::string& text, std::uint32_t& error) override {
        return ReadWholeFile(name, text, error);
    }
    ctl::TCtlInput ReadInput(std::string& piece, std::uint32_t& error) override {
        return FInput.Read(piece, error);
    }
    bool InputIsConsole() override { return FInput.Console(); }

    // The console's handler thread.
    void Interrupt() {
        FInterrupted = true;
        FWait->Interrupt();
        if (FInterruptedEvent != nullptr)
            SetEvent(FInterruptedEvent);
    }

private:
    std::unique_ptr<lpt::TInterruptibleWait> FWait;
    std::atomic<bool> FInterrupted{false};
    const HANDLE FInterruptedEvent;
    TInputReader FInput;
};

// Lives as long as the process, so the handler never reaches a host gone.
TConsoleHost* Host = nullptr;

BOOL WINAPI ConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // Handled: the process goes on to its own end, the connection's
    // destruction included.
    if (Host != nullptr)
        Host->Interrupt();
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ctl::TCtlCommand command;
    try {
        command = ctl::ParseCtlCommandLine(args);
    } catch (const ctl::TCtlUsageError& e) {
        std::cerr << "lptctl: " << e.Message << "\nlptctl --help tells the commands\n";
        return ctl::CTL_USAGE;
    }
    std::unique_ptr<lpt::TDiagLog> log;
    if (!command.LogPath.empty()) {
        std::uint32_t error = 0;
        log = lpt::OpenFileLog(command.LogPath, error);
        if (!log) {
            std::cerr << "lptctl: the log " << command.LogPath << " cannot be opened: error " << error << ": "
                      << SystemErrorText(error) << '\n';
            return ctl::CTL_FAILED;
        }
        std::string line = std::string("start: lptctl ") + BUILD + ", process " +
                           std::to_string(GetCurrentProcessId()) + ", arguments:";
        for (const std::string& a : args)
            line += " " + a;
        log->Write(line);
    }
    Host = new TConsoleHost;
    SetConsoleCtrlHandler(&ConsoleEvent, TRUE);
    int code = ctl::CTL_FAILED;
    try {
        code = ctl::RunCtl(command, lpt::SystemOs(), *Host, log.get(), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "lptctl: " << e.what() << '\n';
    }
    std::cout.flush();
    if (log)
        log->Write("close: exit code " + std::to_string(code));
    return code;
}
