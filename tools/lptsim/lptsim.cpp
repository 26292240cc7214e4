// lptsim.exe: the LPT simulator's console tool. It speaks to the simulator
// driver through its control channel, for people at a console and for the
// test scripts: which ports exist, the registers, failure injection, the log
// of transfers, and loading or unloading the simulator as a service.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TSimControl.h"
#include "lptproto.h"

namespace {

const char* const USAGE = "usage: lptsim COMMAND [ARGUMENTS]\n"
                          "\n"
                          "Talks to the LPT simulator driver (LPTWDMIO.SYS built from tools/lptsim)\n"
                          "through its control channel \\\\.\\LptSimControl. Numbers are decimal, or\n"
                          "hexadecimal with 0x or $ in front.\n"
                          "\n"
                          "  state                  presence, registers, open handles, failures, log fill\n"
                          "  ports [MASK] [--save]  show or set which ports exist: bit 0 $3BC, bit 1 $378,\n"
                          "                         bit 2 $278; --save also stores MASK as the presence\n"
                          "                         read at load and reset (HKLM\\SOFTWARE\\LptSim Ports),\n"
                          "                         also while the simulator is not loaded\n"
                          "  peek ADDR              print a register (I/O address: base+0 data, +1 status,\n"
                          "                         +2 control), present or not, without logging\n"
                          "  poke ADDR VALUE        set a register without logging; base+1 sets the status\n"
                          "                         inputs\n"
                          "  status BASE VALUE      set the status inputs of the port at BASE\n"
                          "  fail N [ERROR]         make the next N protocol calls fail; the caller's\n"
                          "                         GetLastError then gives ERROR (a Win32 error code,\n"
                          "                         default 1117), or give an NTSTATUS such as 0xC0000185;\n"
                          "                         fail 0 ends an injection\n"
                          "  fail --rate PERMILLE [ERROR [SEED]]\n"
                          "                         make each protocol call fail with a chance of PERMILLE\n"
                          "                         in 1000 (100: 10 %) until fail --rate 0 or a reset;\n"
                          "                         the draws repeat for the same SEED (default 1)\n"
                          "  log [--clear] [--from K]\n"
                          "                         print the transfers logged since the last clear, one\n"
                          "                         line each, oldest first, from entry K on; --clear\n"
                          "                         empties the log after printing it\n"
                          "  clear                  empty the log\n"
                          "  reset                  registry presence, power-on registers, no failure,\n"
                          "                         empty log, call counter 0\n"
                          "  load PATH [NAME]       register the driver file PATH as the kernel service\n"
                          "                         NAME (default lptsim) and start it\n"
                          "  unload [NAME]          stop and delete the service NAME (default lptsim)\n"
                          "  --help                 this text\n"
                          "\n"
                          "Log lines: time_us call kind address io value status flags\n"
                          "  time_us  the performance counter at the call, in microseconds (the same\n"
                          "           clock as QueryPerformanceCounter)\n"
                          "  call     number of the protocol call since load or reset; the records of\n"
                          "           one batch share it\n"
                          "  kind     R read, W write, ? unknown control code\n"
                          "  address  the record's address byte; io the register it names (- with norecord)\n"
                          "  value    the byte written, or the byte the read returned\n"
                          "  status   the NTSTATUS the call completed with (0x00000000 success)\n"
                          "  flags    - none, absent (the port is not present), norecord (the call was\n"
                          "           refused before any record)\n"
                          "\n"
                          "Exit code: 0 done, 1 the simulator refused or is not loaded, 2 bad usage.\n";

const char* const DEFAULT_SERVICE = "lptsim";
const unsigned DEFAULT_FAILURE_ERROR = 1117; // ERROR_IO_DEVICE

struct TUsageError {
    std::string Message;
};

// A number as the commands take it; signs and blanks are refused rather than
// wrapped by strtoull into a huge value.
unsigned long long ParseNumber(const char* text, unsigned long long limit) {
    std::string s = text;
    int base = 10;
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
        s = s.substr(2);
        base = 16;
    } else if (s.rfind("$", 0) == 0) {
        s = s.substr(1);
        base = 16;
    }
    if (s.empty() || !std::isxdigit(static_cast<unsigned char>(s[0])))
        throw TUsageError{std::string("not a number in range: ") + text};
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || v > limit)
        throw TUsageError{std::string("not a number in range: ") + text};
    return v;
}

int Fail(const char* what) {
    DWORD e = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0, text,
                   sizeof(text), nullptr);
    for (char* p = text + std::strlen(text); p > text && (p[-1] == '\n' || p[-1] == '\r'); --p)
        p[-1] = '\0';
    std::fprintf(stderr, "lptsim: %s: error %lu %s\n", what, e, text);
    return 1;
}

using lpt::TSimControl;

int PrintState(TSimControl& control) {
    LPTSIM_STATE s{};
    if (!control.State(s))
        return Fail("state");
    std::printf("ports 0x%X\n", s.Ports);
    for (const LPTSIM_PORT_STATE& p : s.Port)
        std::printf("port 0x%03X %-7s data 0x%02X control 0x%02X status 0x%02X\n", p.Base,
                    p.Present ? "present" : "absent", p.Data, p.Control, p.Status);
    std::printf("open %u\n", s.OpenHandles);
    std::printf("calls %llu\n", s.Calls);
    std::printf("fail %u 0x%08X\n", s.FailCount, static_cast<unsigned>(s.FailStatus));
    std::printf("fail-rate %u/1000\n", s.FailPerMille);
    std::printf("log %llu of %u\n", s.LogTotal, s.LogCapacity);
    std::printf("frequency %lld\n", s.Frequency);
    return 0;
}

bool SaveRegistryPorts(DWORD ports) {
    HKEY key;
    LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\LptSim", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr);
    if (r == ERROR_SUCCESS) {
        r = RegSetValueExA(key, "Ports", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ports), sizeof(ports));
        RegCloseKey(key);
    }
    SetLastError(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
}

int NotLoaded() {
    return Fail("the simulator is not loaded (" LPTSIM_CONTROL_NAME ")");
}

// The registry is written first: a mask saved before the simulator is
// loaded is the presence it starts with.
int Ports(const std::vector<std::string>& args) {
    bool save = false;
    const char* mask = nullptr;
    for (const std::string& a : args) {
        if (a == "--save")
            save = true;
        else if (!mask)
            mask = a.c_str();
        else
            throw TUsageError{"ports takes one mask"};
    }
    if (save && !mask)
        throw TUsageError{"ports --save needs a mask"};
    unsigned ports = mask ? static_cast<unsigned>(ParseNumber(mask, LPTSIM_PORTS_ALL)) : 0;
    if (save && !SaveRegistryPorts(ports))
        return Fail("HKLM\\SOFTWARE\\LptSim");

    TSimControl control;
    if (!control.IsOpen())
        return save ? 0 : NotLoaded();
    if (!mask) {
        LPTSIM_STATE s{};
        if (!control.State(s))
            return Fail("state");
        std::printf("0x%X\n", s.Ports);
        return 0;
    }
    if (!control.Call(IOCTL_LPTSIM_SET_PORTS, &ports, sizeof(ports), nullptr, 0))
        return Fail("ports");
    return 0;
}

int Peek(TSimControl& control, const char* address) {
    LPTSIM_REGISTER r{};
    r.IoAddress = static_cast<unsigned short>(ParseNumber(address, 0xFFFF));
    if (!control.Call(IOCTL_LPTSIM_PEEK, &r, sizeof(r), &r, sizeof(r)))
        return Fail("peek");
    std::printf("0x%02X\n", r.Value);
    return 0;
}

int Poke(TSimControl& control, unsigned address, const char* value) {
    LPTSIM_REGISTER r{};
    r.IoAddress = static_cast<unsigned short>(address);
    r.Value = static_cast<unsigned char>(ParseNumber(value, 0xFF));
    if (!control.Call(IOCTL_LPTSIM_POKE, &r, sizeof(r), nullptr, 0))
        return Fail("poke");
    return 0;
}

// An error as the fail commands take it: a Win32 error code, or an NTSTATUS.
int FailureStatus(const char* error) {
    unsigned long long e = error ? ParseNumber(error, 0xFFFFFFFFul) : DEFAULT_FAILURE_ERROR;
    // Error 0 would reach the caller as GetLastError() == 0: a failed call
    // that looks like a success.
    if (e == 0)
        throw TUsageError{"fail: ERROR 0 is no failure"};
    // Small numbers are Win32 error codes; NTSTATUS values all have a top bit set.
    return e <= 0xFFFF ? LPTSIM_STATUS_FROM_WIN32(e) : static_cast<int>(e);
}

int InjectFailureRate(TSimControl& control, const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 4)
        throw TUsageError{"fail --rate takes PERMILLE [ERROR [SEED]]"};
    LPTSIM_FAILURE_RATE f{};
    f.PerMille = static_cast<unsigned>(ParseNumber(args[1].c_str(), LPTSIM_FAILURE_RATE_MAX));
    f.Status = FailureStatus(args.size() > 2 ? args[2].c_str() : nullptr);
    f.Seed = args.size() > 3 ? static_cast<unsigned>(ParseNumber(args[3].c_str(), 0xFFFFFFFFul)) : 1;
    if (!control.Call(IOCTL_LPTSIM_SET_FAILURE_RATE, &f, sizeof(f), nullptr, 0))
        return Fail("fail --rate");
    return 0;
}

int InjectFailure(TSimControl& control, const char* count, const char* error) {
    LPTSIM_FAILURE f{};
    f.Count = static_cast<unsigned>(ParseNumber(count, 0xFFFFFFFFul));
    f.Status = FailureStatus(error);
    if (!control.Call(IOCTL_LPTSIM_SET_FAILURE, &f, sizeof(f), nullptr, 0))
        return Fail("fail");
    return 0;
}

const char* KindName(unsigned kind) {
    switch (kind) {
    case LPTSIM_KIND_READ:
        return "R";
    case LPTSIM_KIND_WRITE:
        return "W";
    default:
        return "?";
    }
}

int PrintLog(TSimControl& control, const std::vector<std::string>& args) {
    bool clear = false;
    unsigned long long from = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--clear")
            clear = true;
        else if (args[i] == "--from" && i + 1 < args.size())
            from = ParseNumber(args[++i].c_str(), ~0ull);
        else
            throw TUsageError{"log: unknown argument " + args[i]};
    }
    bool first = true;
    auto print = [&](const LPTSIM_LOG_HEADER& h, const std::vector<LPTSIM_LOG_ENTRY>& entries) {
        if (first) {
            std::printf("# total %llu first %llu frequency %lld\n", h.Total, h.First, h.Frequency);
            std::printf("# time_us call kind address io value status flags\n");
            first = false;
        }
        for (const LPTSIM_LOG_ENTRY& e : entries) {
            double us =
                h.Frequency ? static_cast<double>(e.Ticks) * 1e6 / static_cast<double>(h.Frequency) : 0.0;
            const char* flags = e.Flags & LPTSIM_FLAG_NO_RECORD ? "norecord"
                                : e.Flags & LPTSIM_FLAG_ABSENT  ? "absent"
                                                                : "-";
            char io[8] = "-";
            if (!(e.Flags & LPTSIM_FLAG_NO_RECORD))
                std::snprintf(io, sizeof(io), "0x%03X", LptIoAddressOf(e.Address));
            std::printf("%.1f %u %s 0x%02X %s 0x%02X 0x%08X %s\n", us, e.Call, KindName(e.Kind), e.Address,
                        io, e.Value, static_cast<unsigned>(e.Status), flags);
        }
    };
    if (!control.ReadLog(from, print))
        return Fail("log");
    if (clear && !control.Call(IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, nullptr, 0))
        return Fail("clear");
    return 0;
}

// Service steps for loading the simulator by hand, each a small routine.
int LoadDriver(const char* path, const char* name) {
    char full[MAX_PATH];
    if (!GetFullPathNameA(path, sizeof(full), full, nullptr))
        return Fail(path);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Fail("service control manager");
    SC_HANDLE service =
        CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, full, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service && GetLastError() == ERROR_SERVICE_EXISTS)
        service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    int rc = 0;
    if (!service) {
        rc = Fail("register");
    } else {
        if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            rc = Fail("start");
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return rc;
}

int UnloadDriver(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Fail("service control manager");
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    int rc = 0;
    if (!service) {
        rc = Fail(name);
    } else {
        SERVICE_STATUS status;
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status) &&
            GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
            rc = Fail("stop");
        if (!DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            rc = Fail("delete");
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return rc;
}

int Run(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw TUsageError{"no command"};
    const std::string& command = argv[0];
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    auto want = [&](size_t low, size_t high) {
        if (args.size() < low || args.size() > high)
            throw TUsageError{"wrong number of arguments for " + command};
    };

    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "load") {
        want(1, 2);
        return LoadDriver(args[0].c_str(), args.size() > 1 ? args[1].c_str() : DEFAULT_SERVICE);
    }
    if (command == "unload") {
        want(0, 1);
        return UnloadDriver(args.empty() ? DEFAULT_SERVICE : args[0].c_str());
    }

    if (command == "ports")
        return Ports(args);

    TSimControl control;
    if (!control.IsOpen())
        return NotLoaded();
    if (command == "state") {
        want(0, 0);
        return PrintState(control);
    }
    if (command == "peek") {
        want(1, 1);
        return Peek(control, args[0].c_str());
    }
    if (command == "poke") {
        want(2, 2);
        return Poke(control, static_cast<unsigned>(ParseNumber(args[0].c_str(), 0xFFFF)), args[1].c_str());
    }
    if (command == "status") {
        want(2, 2);
        return Poke(control, static_cast<unsigned>(ParseNumber(args[0].c_str(), 0xFFFE)) + 1,
                    args[1].c_str());
    }
    if (command == "fail" && !args.empty() && args[0] == "--rate")
        return InjectFailureRate(control, args);
    if (command == "fail") {
        want(1, 2);
        return InjectFailure(control, args[0].c_str(), args.size() > 1 ? args[1].c_str() : nullptr);
    }
    if (command == "log")
        return PrintLog(control, args);
    if (command == "clear") {
        want(0, 0);
        return control.Call(IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, nullptr, 0) ? 0 : Fail("clear");
    }
    if (command == "reset") {
        want(0, 0);
        return control.Call(IOCTL_LPTSIM_RESET, nullptr, 0, nullptr, 0) ? 0 : Fail("reset");
    }
    throw TUsageError{"unknown command " + command};
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "lptsim: %s\n(lptsim --help for the commands)\n", e.Message.c_str());
        return 2;
    }
}
