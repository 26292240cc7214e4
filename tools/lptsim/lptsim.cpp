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

#include "LptLogLines.h"
#include "LptVcdCommand.h"
#include "LptsimCli.h"
#include "TSimControl.h"
#include "lptproto.h"
#include "lptsimid.h"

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
                          "  vcd [--from K] [FILE]  write the logged transfers from entry K on as a Value\n"
                          "                         Change Dump (to standard output without FILE): one\n"
                          "                         scope per port (lpt3bc, lpt378, lpt278), wires pin1\n"
                          "                         to pin17 at their electrical levels (1 is +5 V),\n"
                          "                         time in microseconds from the first entry; a K past\n"
                          "                         the newest entry gives the levels at the end and a\n"
                          "                         comment, no change; where the ring overwrote entries\n"
                          "                         before they were read, a comment says how many, and\n"
                          "                         every pin is x until the log shows it again\n"
                          "  clear                  empty the log\n"
                          "  reset                  registry presence, power-on registers, no failure,\n"
                          "                         no plug, no quirk, empty log, call counter 0\n"
                          "  plug data|control|none [--stuck PIN=high|low | --short PIN,PIN]\n"
                          "                         a loopback plug on every port: data brings pins 2 to\n"
                          "                         6 back to 15, 13, 12, 10 and 11; control brings 1 to\n"
                          "                         13, 2 to 15, 16 to 10, 17 to 11 and 14 to 12; the\n"
                          "                         status inputs follow at their electrical levels;\n"
                          "                         --stuck holds one line at a level, --short joins two\n"
                          "                         (a low wins); none takes it off\n"
                          "  quirk write-elsewhere|read-unchanged|first-record-only|none\n"
                          "                         serve the protocol otherwise on purpose: a write\n"
                          "                         reaches the next register of its port; a read leaves\n"
                          "                         the value byte as sent; of a batch only the first\n"
                          "                         record is done (the others logged unserved)\n"
                          "  load PATH [NAME]       register the driver file PATH as the kernel service\n"
                          "                         NAME (default lptsim) and start it\n"
                          "  unload [NAME]          stop and delete the service NAME (default lptsim), if\n"
                          "                         it is the simulator: a kernel driver whose file's\n"
                          "                         version resource names it so; any other service is\n"
                          "                         left as it is (exit code 3)\n"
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
                          "           refused before any record), unserved (a quirk left it undone)\n"
                          "  A line \"# lost N entries to the ring\" stands where the log, which keeps\n"
                          "  the newest 65536 transfers, overwrote N of them before they were read.\n"
                          "\n"
                          "Exit code: 0 done, 1 the simulator refused or is not loaded, 2 bad usage,\n"
                          "3 unload refused: the service is not the simulator.\n";

// The simulator serves a batch under one lock; the operator should know
// why a long one fails.
void PrintUsage() {
    // USAGE holds a bare percent sign ("10 %"), which printf would take for the start of a
    // conversion, so it goes out through fputs.
    std::fputs(USAGE, stdout);
    // The limit is printed from LPT_MAX_BATCH, at two bytes a record, so this paragraph follows
    // the constant.
    std::printf("\nThe simulator refuses a protocol call of more than %u records (%u bytes) at once\n"
                "with invalid parameter (error 87), logged as one norecord line.\n",
                LPT_MAX_BATCH, LPT_MAX_BATCH * 2u);
}

// Reports the thread's last error, so it has to be called straight after the call that failed:
// closing a handle or printing in between could replace the code. It returns 1, the exit code for
// a failure, so that callers can write "return Fail(...)".
int Fail(const char* what) {
    DWORD e = GetLastError();
    // Starts empty, so that an error code the system has no text for still prints with its number
    // alone.
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e, 0, text,
                   sizeof(text), nullptr);
    // System messages end in a line break, which would split the line printed below. The test p >
    // text comes before p[-1] is read, so an empty text is left alone.
    for (char* p = text + std::strlen(text); p > text && (p[-1] == '\n' || p[-1] == '\r'); --p)
        p[-1] = '\0';
    // Errors go to stderr, which keeps standard output clear for scripts that read the registers
    // or the log from it.
    std::fprintf(stderr, "lptsim: %s: error %lu %s\n", what, e, text);
    return 1;
}

using lpt::TSimCommand;
using lpt::TSimCommandKind;
using lpt::TSimControl;
using lpt::TUsageError;

// Prints one snapshot, taken by a single request, with one keyword at the start of each line. The
// ports come in the order of the Port array: $3BC, $378, $278.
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
    // The status is a signed int and is cast for the hexadecimal format. Win32 error 1117 (0x45D),
    // wrapped by LPTSIM_STATUS_FROM_WIN32, shows here as 0xC007045D.
    std::printf("fail %u 0x%08X\n", s.FailCount, static_cast<unsigned>(s.FailStatus));
    std::printf("fail-rate %u/1000\n", s.FailPerMille);
    // LogTotal goes on counting after the ring is full, so the first number can exceed the second:
    // "log 70000 of 65536" means that the oldest 4464 entries have been overwritten.
    std::printf("log %llu of %u\n", s.LogTotal, s.LogCapacity);
    std::printf("frequency %lld\n", s.Frequency);
    return 0;
}

// The save hands its error code back as a result, while Fail reads the thread's last error. The
// code is stored there so that the caller can report this failure like the others.
bool SaveRegistryPorts(DWORD ports) {
    const LONG r = lpt::SaveSimulatorPorts(ports);
    SetLastError(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
}

// Fail prints the last error, so this belongs directly after the IsOpen test, before anything else
// can change that error.
int NotLoaded() {
    return Fail("the simulator is not loaded (" LPTSIM_CONTROL_NAME ")");
}

// The registry is written first: a mask saved before the simulator is
// loaded is the presence it starts with.
int Ports(const TSimCommand& c) {
    unsigned ports = c.Mask;
    // A failed save ends the command before the driver is touched, so the running ports do not
    // change when the mask could not be stored.
    if (c.Save && !SaveRegistryPorts(ports))
        return Fail("HKLM\\SOFTWARE\\LptSim");

    TSimControl control;
    // With --save the work is already done at this point, because the driver reads the stored mask
    // when it loads, so a missing simulator is no error. Without --save there is nothing to show
    // or set, and it is one.
    if (!control.IsOpen())
        return c.Save ? 0 : NotLoaded();
    // Without a mask the command only shows the presence bits: 0x2 means that $378 alone exists,
    // 0x5 that $3BC and $278 do.
    if (!c.HasMask) {
        LPTSIM_STATE s{};
        if (!control.State(s))
            return Fail("state");
        std::printf("0x%X\n", s.Ports);
        return 0;
    }
    // Changes the running simulator at once. The registry value alone would take effect only at
    // the next load or reset.
    if (!control.Call(IOCTL_LPTSIM_SET_PORTS, &ports, sizeof(ports), nullptr, 0))
        return Fail("ports");
    return 0;
}

// One record serves as input and output. The control codes use buffered transfer, where the system
// copies the input in before the driver runs and the result out afterwards, so the two may share
// memory. Peeking 0x379 reads the status register of the port at $378, whose power-on value is
// 0x78.
int Peek(TSimControl& control, unsigned address) {
    LPTSIM_REGISTER r{};
    r.IoAddress = static_cast<unsigned short>(address);
    if (!control.Call(IOCTL_LPTSIM_PEEK, &r, sizeof(r), &r, sizeof(r)))
        return Fail("peek");
    std::printf("0x%02X\n", r.Value);
    return 0;
}

// Sends the address and value in one record and expects nothing back. Poking 0x379 with 0x80
// changes the status inputs of the port at $378, which is how a test plays the attached device.
int Poke(TSimControl& control, unsigned address, unsigned value) {
    LPTSIM_REGISTER r{};
    r.IoAddress = static_cast<unsigned short>(address);
    r.Value = static_cast<unsigned char>(value);
    if (!control.Call(IOCTL_LPTSIM_POKE, &r, sizeof(r), nullptr, 0))
        return Fail("poke");
    return 0;
}

// A new count replaces no part of the failure rate, which has its own control code; a Count of 0
// ends the injection.
int InjectFailure(TSimControl& control, LPTSIM_FAILURE f) {
    if (!control.Call(IOCTL_LPTSIM_SET_FAILURE, &f, sizeof(f), nullptr, 0))
        return Fail("fail");
    return 0;
}

int PrintLog(TSimControl& control, const TSimCommand& c) {
    // The printer and ReadLog are given the same start index, and one printer serves all the pages
    // of the read, so that the numbering runs on from page to page.
    lpt::TLogPrinter printer(c.From);
    auto print = [&](const LPTSIM_LOG_HEADER& h, const std::vector<LPTSIM_LOG_ENTRY>& entries) {
        std::fputs(printer.Page(h, entries.data(), static_cast<unsigned>(entries.size())).c_str(), stdout);
    };
    if (!control.ReadLog(c.From, print))
        return Fail("log");
    // Clearing comes last and is reached only after a successful read, so a read that fails leaves
    // the entries in the driver.
    if (c.Clear && !control.Call(IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, nullptr, 0))
        return Fail("clear");
    return 0;
}

// Service steps for loading the simulator by hand, each a small routine.
int LoadDriver(const char* path, const char* name) {
    std::string full;
    // Fits GetFullPathNameA to the three-argument form FullDriverPath takes, by leaving out the
    // pointer to the file part.
    auto fullPathName = [](const char* p, unsigned long size, char* buffer) -> unsigned long {
        return GetFullPathNameA(p, size, buffer, nullptr);
    };
    // The path is stored in the service's configuration and used outside this process, where the
    // console's current directory means nothing, so a relative path has to be made absolute first.
    if (!lpt::FullDriverPath(path, fullPathName, full))
        return Fail(path);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Fail("service control manager");
    // Demand start keeps the simulator from coming up at boot: it runs only when something starts
    // it.
    SC_HANDLE service =
        CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, full.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // A service of this name may be left from an earlier load. It is then opened and started as it
    // is registered.
    if (!service && GetLastError() == ERROR_SERVICE_EXISTS)
        service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    int rc = 0;
    if (!service) {
        rc = Fail("register");
    } else {
        // A driver that is already running counts as loaded, so repeating the command gives 0.
        // Fail runs before the handles are closed, while the last error is still that of the
        // start.
        if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            rc = Fail("start");
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return rc;
}

// Exit code of an unload refused because the service is not the simulator.
constexpr int NOT_THE_SIMULATOR = 3;

// Gives the number only, because it is set in parentheses inside the one-line reasons that
// UnloadDriver prints.
std::string ErrorText(DWORD error) {
    return "error " + std::to_string(error);
}

// Whether the file's version resource names it the simulator, in any of the
// languages it declares; why not, when it does not.
bool IsSimulatorFile(const std::string& file, std::string& why) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    std::vector<unsigned char> info(size);
    // A size of 0 means the size query failed. It is tested first, so the empty buffer is not
    // passed on and the last error is still that of the query.
    if (size == 0 || !GetFileVersionInfoA(file.c_str(), 0, size, info.data())) {
        why = "its file " + file + " has no version resource to read (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    // The Translation value is an array of these pairs of 16-bit words, four bytes each, so a
    // length of 8 bytes declares two languages.
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    };
    void* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translations, &length) ||
        length < sizeof(TTranslation)) {
        why = "its file " + file + " declares no language in its version resource";
        return false;
    }
    // Keeps the last product name found, so that the refusal can say what the file is instead.
    std::string product;
    for (UINT i = 0; i < length / sizeof(TTranslation); ++i) {
        // Copied out byte by byte, which asks nothing of the alignment of the block the pointer
        // leads into.
        TTranslation t;
        std::memcpy(&t, static_cast<const unsigned char*>(translations) + i * sizeof(t), sizeof(t));
        char key[64];
        // The string table is named by language and code page, four hexadecimal digits each:
        // 0x0409 and 0x04B0 give \StringFileInfo\040904b0\ProductName.
        std::snprintf(key, sizeof(key), "\\StringFileInfo\\%04x%04x\\ProductName", t.Language, t.CodePage);
        void* value = nullptr;
        UINT chars = 0;
        // A language without a product name does not settle the question, since a later one may
        // still match.
        if (!VerQueryValueA(info.data(), key, &value, &chars) || chars == 0)
            continue;
        const char* text = static_cast<const char*>(value);
        // The search for the terminator stops after the length reported, so a value stored without
        // one is taken whole and nothing behind it is read.
        const void* end = std::memchr(text, '\0', chars);
        product.assign(text, end ? static_cast<const char*>(end) - text : chars);
        if (product == LPTSIM_PRODUCT_NAME)
            return true;
    }
    why = "its file " + file + (product.empty() ? " names no product" : " is \"" + product + "\"");
    return false;
}

// The simulator is loaded under the port driver's own service and file
// names (lptwdmio, LPTWDMIO.SYS), so a name alone does not tell it from the
// real driver, or from any other: only a kernel driver whose file carries
// the simulator's version resource is the simulator.
bool IsSimulatorService(SC_HANDLE service, std::string& why) {
    DWORD needed = 0;
    // This call is expected to fail: with no buffer it only reports the bytes needed.
    QueryServiceConfigA(service, nullptr, 0, &needed);
    // The strings the structure points to lie behind it in the same buffer, so more than one
    // structure's size is needed. Counting in whole structures keeps the start aligned, and the
    // added one rounds up: with 64-byte structures, 300 bytes needed give 300 / 64 + 1 = 5, or 320
    // bytes. It also ensures that config[0] exists when needed stayed 0.
    std::vector<QUERY_SERVICE_CONFIGA> config(needed / sizeof(QUERY_SERVICE_CONFIGA) + 1);
    if (!QueryServiceConfigA(service, config.data(), static_cast<DWORD>(config.size() * sizeof(config[0])),
                             &needed)) {
        why = "its configuration cannot be read (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    // Checked before the file, so a service of another type is refused without its file being
    // opened.
    if (config[0].dwServiceType != SERVICE_KERNEL_DRIVER) {
        why = "it is no kernel driver (service type " + std::to_string(config[0].dwServiceType) + ")";
        return false;
    }
    const char* image = config[0].lpBinaryPathName ? config[0].lpBinaryPathName : "";
    char expanded[lpt::LPTSIM_PATH_BUFFER * 4];
    // The result counts the terminator, and a result above the buffer size means that the text did
    // not fit. The unexpanded path is used below in that case, and when the call fails.
    const DWORD n = ExpandEnvironmentStringsA(image, expanded, sizeof(expanded));
    char windows[lpt::LPTSIM_PATH_BUFFER] = "";
    // On success this gives the length without the terminator, otherwise 0 or the size required.
    // In the last two cases the buffer is no usable path and is emptied.
    const UINT w = GetSystemWindowsDirectoryA(windows, sizeof(windows));
    if (w == 0 || w >= sizeof(windows))
        windows[0] = '\0';
    // A driver's image path may be written relative to the Windows directory, so that directory is
    // handed over to find the file on disk.
    const std::string file = lpt::DriverImageFile(n > 0 && n <= sizeof(expanded) ? expanded : image, windows);
    return IsSimulatorFile(file, why);
}

int UnloadDriver(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Fail("service control manager");
    // Asks only for the rights the steps below use: reading the configuration, stopping and
    // deleting.
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG | SERVICE_STOP | DELETE);
    int rc = 0;
    std::string why;
    if (!service) {
        rc = Fail(name);
    } else if (!IsSimulatorService(service, why)) {
        // No system call need have failed here, so the reason comes from why and not from the last
        // error that Fail would print.
        std::fprintf(stderr,
                     "lptsim: unload: the service %s is not the LPT simulator: %s; it is left as it is\n",
                     name, why.c_str());
        rc = NOT_THE_SIMULATOR;
    } else {
        SERVICE_STATUS status;
        // A service that is not running counts as stopped. The deletion below is tried even after
        // a failed stop, and either failure makes the exit code 1.
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status) &&
            GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
            rc = Fail("stop");
        // DeleteService only marks the service; it disappears once it has stopped and its last
        // handle is closed. One that is already marked therefore counts as deleted.
        if (!DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            rc = Fail("delete");
    }
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return rc;
}

int Run(const std::vector<std::string>& argv) {
    const TSimCommand c = lpt::ParseCommandLine(argv);
    switch (c.Kind) {
    case TSimCommandKind::Help:
        PrintUsage();
        return 0;
    case TSimCommandKind::Load:
        return LoadDriver(c.Path.c_str(), c.Service.c_str());
    case TSimCommandKind::Unload:
        return UnloadDriver(c.Service.c_str());
    case TSimCommandKind::Ports:
        return Ports(c);
    default:
        break;
    }

    TSimControl control;
    if (!control.IsOpen())
        return NotLoaded();
    switch (c.Kind) {
    case TSimCommandKind::State:
        return PrintState(control);
    case TSimCommandKind::Peek:
        return Peek(control, c.Address);
    case TSimCommandKind::Poke:
        return Poke(control, c.Address, c.Value);
    case TSimCommandKind::Fail:
        return InjectFailure(control, c.Failure);
    case TSimCommandKind::FailRate:
        return control.Call(IOCTL_LPTSIM_SET_FAILURE_RATE, &c.FailureRate, sizeof(c.FailureRate), nullptr, 0)
                   ? 0
                   : Fail("fail --rate");
    case TSimCommandKind::Log:
        return PrintLog(control, c);
    case TSimCommandKind::Vcd:
        return lptsim::DumpVcd(control, c.From, c.Path.empty() ? nullptr : c.Path.c_str());
    case TSimCommandKind::Clear:
        return control.Call(IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, nullptr, 0) ? 0 : Fail("clear");
    case TSimCommandKind::Reset:
        return control.Call(IOCTL_LPTSIM_RESET, nullptr, 0, nullptr, 0) ? 0 : Fail("reset");
    case TSimCommandKind::Plug:
        return control.Call(IOCTL_LPTSIM_SET_PLUG, &c.Plug, sizeof(c.Plug), nullptr, 0) ? 0 : Fail("plug");
    case TSimCommandKind::Quirk:
        return control.Call(IOCTL_LPTSIM_SET_QUIRK, &c.Quirk, sizeof(c.Quirk), nullptr, 0) ? 0
                                                                                           : Fail("quirk");
    default:
        return 0;
    }
}

} // namespace

// Drops the program name and hands the rest to Run. Usage errors travel as exceptions and end here
// with exit code 2, apart from the 1 that Fail gives, so a script can tell a mistyped command from
// a simulator that refused.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "lptsim: %s\n(lptsim --help for the commands)\n", e.Message.c_str());
        return 2;
    }
}
