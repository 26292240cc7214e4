// Project1: the program entry. One application, one main window; the exit
// code is 0 on every path, a failed start included. The command line only
// asks for a diagnostic log: without /log nothing is written anywhere, and
// a command line not understood is told in a box before the usual start.
#include <windows.h>
// The toolkit's own MessageBox, not the A/W macro.
#undef MessageBox

#include <memory>
#include <string>

#include "CommandLine.h"
#include "TDiagLog.h"
#include "TOsApi.h"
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

// The log the command line asks for, or null. A log that cannot be opened,
// or that would go to a device, is told in a box and the program goes on
// without it.
std::unique_ptr<lpt::TDiagLog> OpenLog(const char* commandLine) {
    const ui::TCommandLine line = ui::ParseCommandLine(commandLine ? commandLine : "");
    if (!line.Error.empty()) {
        ui::MessageBox(ui::CommandLineMessage(line), LOG_CAPTION, ui::MB_OK_ONLY);
        return nullptr;
    }
    if (line.LogPath.empty())
        return nullptr;
    std::uint32_t error = 0;
    std::unique_ptr<lpt::TDiagLog> log = lpt::OpenFileLog(line.LogPath, error);
    if (!log) {
        const std::string reason =
            error == lpt::LOG_NOT_A_DISK_FILE ? ": it names a device or a pipe, not a file on a disk" : "";
        ui::MessageBox("The diagnostic log " + line.LogPath + " cannot be opened (error " +
                           std::to_string(error) + ")" + reason + ".\n\nThe program starts without it.",
                       LOG_CAPTION, ui::MB_OK_ONLY);
        return nullptr;
    }
    log->Write(std::string("start: lpttest ") + BUILD + ", process " + std::to_string(GetCurrentProcessId()) +
               ", log " + line.LogPath);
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
