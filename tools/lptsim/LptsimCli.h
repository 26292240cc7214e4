// The portable part of lptsim.exe: its command line, read into what the
// command is to do, and the lines it prints for the log. No <windows.h>:
// the native tests and the fuzzer build it as well.
#pragma once

#include <string>
#include <vector>

#include "lptpins.h"
#include "lptsimctl.h"

namespace lpt {

// A command line lptsim cannot act on: exit code 2, with the message.
struct TUsageError {
    std::string Message;
};

enum class TSimCommandKind {
    Help,
    State,
    Ports,
    Peek,
    Poke,
    Fail,
    FailRate,
    Log,
    Vcd,
    Clear,
    Reset,
    Plug,
    Quirk,
    Load,
    Unload
};

struct TSimCommand {
    TSimCommandKind Kind = TSimCommandKind::Help;
    // ports: the mask, when one is given, and whether to store it.
    bool HasMask = false;
    unsigned Mask = 0;
    bool Save = false;
    // peek, poke, status: the register's I/O address (status: base + 1) and
    // the value to set.
    unsigned Address = 0;
    unsigned Value = 0;
    // fail: how many calls, and the NTSTATUS they fail with.
    LPTSIM_FAILURE Failure{};
    // fail --rate: the chance in 1000, the NTSTATUS and the generator's seed.
    LPTSIM_FAILURE_RATE FailureRate{};
    // plug: the plug and its line fault.
    LPTSIM_PLUG Plug{};
    // quirk: LPTSIM_QUIRK_*.
    unsigned Quirk = LPTSIM_QUIRK_NONE;
    // log, vcd: from which entry; log: whether to empty the log afterwards.
    unsigned long long From = 0;
    bool Clear = false;
    // vcd: the file to write, empty for standard output.
    // load, unload: the driver file and the service name.
    std::string Path;
    std::string Service;
};

inline constexpr const char* LPTSIM_DEFAULT_SERVICE = "lptsim";
inline constexpr unsigned LPTSIM_DEFAULT_FAILURE_ERROR = 1117; // ERROR_IO_DEVICE

// The words of lptsim quirk, in the order of LPTSIM_QUIRK_*.
inline constexpr const char* LPTSIM_QUIRK_WORDS[] = {"none", "write-elsewhere", "read-unchanged",
                                                     "first-record-only"};

// A number as the commands take it: decimal, or hexadecimal after 0x or $,
// no sign, no blanks, at most limit.
unsigned long long ParseNumber(const std::string& text, unsigned long long limit);

// The arguments after the program's name; throws TUsageError.
TSimCommand ParseCommandLine(const std::vector<std::string>& args);

// GetFullPathNameA's contract: the length written without the terminating
// NUL; the size needed, NUL included, when the buffer is too small (nothing
// is written then); 0 on failure, with the thread's last error set.
using TFullPathName = unsigned long (*)(const char* path, unsigned long size, char* buffer);
// The buffer load resolves the driver's path in: MAX_PATH.
inline constexpr unsigned long LPTSIM_PATH_BUFFER = 260;

// The full path of the driver file for load. False when the system could not
// resolve it (its last error tells why); throws TUsageError when the full
// path does not fit the buffer.
bool FullDriverPath(const std::string& path, TFullPathName fullPathName, std::string& full);

// The file a kernel driver service's image path names, read as the kernel
// reads it: "\??\C:\d\x.sys" is C:\d\x.sys; "\SystemRoot\..." and a path
// with neither drive nor leading backslash ("System32\drivers\x.sys") lie
// in the Windows folder (windowsDirectory); quotes around it are dropped.
std::string DriverImageFile(const std::string& imagePath, const std::string& windowsDirectory);

} // namespace lpt
