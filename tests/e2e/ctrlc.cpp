// Ctrl+C or Ctrl+Break to a console program, the way a person's key press
// reaches it: the event goes through the console the program is attached
// to. Wine gives a program started from a script no console, so this
// helper makes one, starts the program on it with the helper's own standard
// handles, lets it run, sends the event through the console
// (GenerateConsoleCtrlEvent) and ends with the program's exit code.
//
//   ctrlc.exe c|break MILLISECONDS PROGRAM [ARGUMENT...]
//
// The helper itself swallows the event. Exit code 125 when the helper could
// not do its part.
//
// Wine 8 delivers only Ctrl+C this way: GenerateConsoleCtrlEvent with
// CTRL_BREAK_EVENT fails there with error 6, to the whole console and to
// the program's own process group alike, so the tests send Ctrl+C; lptctl
// handles both events in one branch.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

BOOL WINAPI Swallow(DWORD) {
    return TRUE;
}

// One argument as the C runtime splits it back: quoted, with the quotes and
// the backslashes before them escaped.
std::string Quoted(const std::string& word) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ctrlc c|break MILLISECONDS PROGRAM [ARGUMENT...]\n");
        return 125;
    }
    const DWORD event = std::string(argv[1]) == "break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
    const DWORD delay = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    // The handles this helper was given, before a new console could replace them.
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                 err = GetStdHandle(STD_ERROR_HANDLE);
    // A console of the helper's own: the one a script's process may have
    // carries no events.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "ctrlc: no console: error %lu\n", GetLastError());
        return 125;
    }
    SetConsoleCtrlHandler(&Swallow, TRUE);
    std::string line;
    for (int i = 3; i < argc; ++i) {
        if (!line.empty())
            line += ' ';
        line += Quoted(argv[i]);
    }
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    for (HANDLE h : {in, out, err})
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process = {};
    // Ctrl+Break goes to the program's own process group, as Windows wants
    // it named; Ctrl+C to every process of the console (a new group would
    // start with Ctrl+C switched off).
    const bool group = event == CTRL_BREAK_EVENT;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, group ? CREATE_NEW_PROCESS_GROUP : 0,
                        nullptr, nullptr, &start, &process)) {
        std::fprintf(stderr, "ctrlc: %s not started: error %lu\n", argv[3], GetLastError());
        return 125;
    }
    if (WaitForSingleObject(process.hProcess, delay) == WAIT_TIMEOUT) {
        if (!GenerateConsoleCtrlEvent(event, group ? process.dwProcessId : 0)) {
            std::fprintf(stderr, "ctrlc: the event was not sent: error %lu\n", GetLastError());
            TerminateProcess(process.hProcess, 125);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        std::fprintf(stderr, "ctrlc: %s ended before the event\n", argv[3]);
    }
    DWORD code = 125;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
