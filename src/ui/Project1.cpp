// Project1: the program entry. One application, one main window; the exit
// code is 0 on every path, a failed start included. The command line only
// asks for a diagnostic log: without /log nothing is written anywhere, and
// words the program does not take change nothing.
#include <windows.h>
// The toolkit's own MessageBox, not the A/W macro.
#undef MessageBox

#include <memory>
#include <string>

#include "CommandLine.h"
#include "TDiagLog.h"
#include "TOsApi.h"
#include "TimerThrottling.h"
#include "Toolkit.h"
#include "Unit1.h"
#include "Win32Backend.h"

namespace {

constexpr const char* LOG_CAPTION = "lpttest";

#if defined(_WIN64)
constexpr const char* BUILD = "x86_64";
#else
constexpr const char* BUILD = "i686";
#endif

// A file name from the command line (the system's ANSI code page) in the
// window's code page, for a box; what CP1251 lacks shows as "?".
std::string Cp1251Of(const std::string& ansi) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    if (wide <= 0)
        return ansi;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, text.data(), wide);
    const int bytes = WideCharToMultiByte(1251, 0, text.c_str(), -1, nullptr, 0, "?", nullptr);
    if (bytes <= 0)
        return ansi;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(1251, 0, text.c_str(), -1, out.data(), bytes, "?", nullptr);
    out.resize(static_cast<std::size_t>(bytes - 1));
    return out;
}

// The log the command line asks for, or null. A log that cannot be opened,
// or that would go to a device, is told in a box, and the program goes on
// without it; words the program does not take are only named in the log.
std::unique_ptr<lpt::TDiagLog> OpenLog(const char* commandLine) {
    const ui::TCommandLine line = ui::ParseCommandLine(commandLine ? commandLine : "");
    if (line.LogPath.empty())
        return nullptr;
    std::uint32_t error = 0;
    std::unique_ptr<lpt::TDiagLog> log = lpt::OpenFileLog(line.LogPath, error);
    if (!log) {
        // The first box of a start, in front as the start-up message is.
        ui::MessageBox(ui::LogNotOpenedMessage(Cp1251Of(line.LogPath), error), LOG_CAPTION,
                       ui::MB_OK_ONLY | ui::MB_IN_FRONT);
        return nullptr;
    }
    log->Write(std::string("start: lpttest ") + BUILD + ", process " + std::to_string(GetCurrentProcessId()) +
               ", log " + line.LogPath);
    for (const std::string& word : line.Ignored)
        log->Write("start: command line: ignored \"" + word + "\"");
    return log;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    std::unique_ptr<lpt::TDiagLog> log;
    try {
        ui::TWin32Backend backend(instance);
        ui::TApplication application(backend);
        // The boxes about the command line need the application, and the
        // log must outlive the window, which the application destroys.
        log = OpenLog(commandLine);
        // Before the first worker takes the 1 ms period: a cycle keeps it
        // while the operator covers the window with the scope's software.
        const lpt::TTimerThrottlingResult throttling = lpt::IgnoreTimerThrottling(lpt::SystemOs());
        if (log)
            log->Write("start: " + lpt::TimerThrottlingNote(throttling));
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1, lpt::SystemOs(), log.get());
        ui::Application->Run();
        if (log)
            log->Write("close: the message loop has ended");
        // Leaving the scope destroys the window: FormDestroy, then the controls.
    } catch (...) {
        if (log)
            log->Write("close: an exception ended the program");
    }
    if (log)
        log->Write("close: exit code 0");
    return 0;
}
