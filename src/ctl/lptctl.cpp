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

class TConsoleHost final : public ctl::TCtlHost {
public:
    TConsoleHost() : FWait(lpt::PlatformWait()) {}

    std::string ErrorText(std::uint32_t error) override { return SystemErrorText(error); }
    std::uint64_t NowUs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    lpt::TInterruptibleWait& Wait() override { return *FWait; }
    bool Interrupted() override { return FInterrupted.load(); }

    // The console's handler thread.
    void Interrupt() {
        FInterrupted = true;
        FWait->Interrupt();
    }

private:
    std::unique_ptr<lpt::TInterruptibleWait> FWait;
    std::atomic<bool> FInterrupted{false};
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
