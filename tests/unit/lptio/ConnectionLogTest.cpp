// The connection's diagnostic log over the scripted OS: the lines of each
// start-up path, the probes, failed transfers counted instead of repeated,
// the close; and that a log changes nothing the connection does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LPTIO.h"
#include "TFakeOs.h"
#include "TMemoryLog.h"
#include "TSecurityBytes.h"

namespace lpt {
namespace {

using namespace std::chrono_literals;
using TLines = std::vector<std::string>;

const TFakeOpen DEVICE_OPENS{FAKE_DEVICE, 0};
const TFakeOpen DEVICE_MISSING{INVALID_HANDLE, WIN_ERROR_FILE_NOT_FOUND};

// True when want appears in lines in this order, other lines between.
bool InOrder(const TLines& lines, const TLines& want) {
    auto at = lines.begin();
    for (const std::string& line : want) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return false;
        ++at;
    }
    return true;
}

std::string Joined(const TLines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(DiagLog, MissingDriverTellsEveryInstallStepAndTheReopen) {
    TFakeOs os;
    os.Opens.Default = DEVICE_MISSING;
    // The driver file is not there: the manager registers it, the start fails.
    os.Starts.Default = {0, WIN_ERROR_FILE_NOT_FOUND};
    TMemoryLog log;
    {
        TLptPortConnection connection(os, &log);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_EQ(os.LastError(), WIN_ERROR_FILE_NOT_FOUND) << "the caller still reads the open's error";
    }
    EXPECT_EQ(
        log.Lines(),
        (TLines{
            "start: version query: result 1, platform 2 (NT), last error 0",
            R"(start: open \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 2)",
            "start: LoadLibraryA ADVAPI32.DLL: module $7FF70000, last error 2",
            "start: service entry points: all six found",
            "start: OpenSCManagerA: handle $5C0, last error 2",
            R"(start: who else may change the driver (besides SYSTEM, Administrators, TrustedInstaller): )"
            R"(file C:\Program Files\lpttest\LPTWDMIO.SYS: none; folder C:\Program Files\lpttest: none; )"
            R"(folders others may replace, up to C:\: none)",
            R"(start: CreateServiceA lptwdmio C:\Program Files\lpttest\LPTWDMIO.SYS: handle $5E0, last error 2)",
            "start: StartServiceA: result 0, last error 2",
            "start: CloseServiceHandle service: result 1, last error 2",
            "start: CloseServiceHandle manager: result 1, last error 2",
            R"(start: reopen \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 2)",
            "start: connection not open, last error 2",
            "close: OpenSCManagerA: handle $5C0, last error 2",
            "close: OpenServiceA lptwdmio: handle $5E0, last error 2",
            "close: DeleteService: result 1, last error 2",
            "close: CloseServiceHandle service: result 1, last error 2",
            "close: CloseServiceHandle manager: result 1, last error 2",
            "close: FreeLibrary ADVAPI32.DLL: result 1, last error 2",
            "close: connection released",
        }))
        << Joined(log.Lines());
}

// The other start-up paths, each by the lines that tell it apart.
TEST(DiagLog, EachStartUpPathTellsTheCallThatDecided) {
    struct TCase {
        const char* Name;
        std::function<void(TFakeOs&)> Script;
        TLines Lines;
    };
    const TCase cases[] = {
        {"device already there",
         [](TFakeOs& os) { os.Opens.Next = {DEVICE_OPENS}; },
         {R"(start: open \\.\LptAccessAgent: handle $1D0, last error 0)",
          "start: connection open on the device", "probe $3BC: absent, control reads $FF, status reads $FF",
          "probe $378: present, the data latch holds $00, $55 and $AA",
          "probe $278: absent, control reads $FF, status reads $FF"}},
        {"service manager refused",
         [](TFakeOs& os) {
             os.Opens.Default = {INVALID_HANDLE, WIN_ERROR_ACCESS_DENIED};
             os.Managers.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
         },
         {"start: OpenSCManagerA: handle $0, last error 5",
          R"(start: reopen \\.\LptAccessAgent: handle INVALID_HANDLE_VALUE, last error 5)",
          "start: connection not open, last error 5"}},
        {"registration there before, driver already running",
         [](TFakeOs& os) {
             os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
             os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
             os.Starts.Default = {0, WIN_ERROR_SERVICE_ALREADY_RUNNING};
         },
         {R"(start: CreateServiceA lptwdmio C:\Program Files\lpttest\LPTWDMIO.SYS: handle $0, last error 1073)",
          "start: OpenServiceA lptwdmio: handle $5E0, last error 1073",
          "start: StartServiceA: result 0, last error 1056",
          R"(start: reopen \\.\LptAccessAgent: handle $1D0, last error 0)",
          "start: connection open on the device", "close: CloseHandle device: result 1, last error 0",
          "close: service lptwdmio kept: registered before this run"}},
        {"service library missing",
         [](TFakeOs& os) { os.AdvApiModule = 0; },
         {"start: LoadLibraryA ADVAPI32.DLL: module $0, last error 2",
          "start: connection not open, last error 2"}},
        {"entry points missing",
         [](TFakeOs& os) {
             os.UnresolvedEntries = {"StartServiceA", "DeleteService"};
         },
         {"start: service entry points missing: StartServiceA DeleteService; no install, last error 2",
          "start: connection not open, last error 2"}},
        {"9x family without the device",
         [](TFakeOs& os) { os.PlatformId = 1; },
         {"start: version query: result 1, platform 1 (9x), last error 0",
          "start: connection open on the port instructions",
          "probe $378: present, the data latch holds $00, $55 and $AA", "close: connection released"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        c.Script(os);
        TMemoryLog log;
        { TLptPortConnection connection(os, &log); }
        EXPECT_TRUE(InOrder(log.Lines(), c.Lines)) << Joined(log.Lines());
    }
}

// A registration that was there before is what starts: the log says what
// it names, in the form the manager keeps, and whether that is the driver
// beside the program: the same file, however it is spelled.
TEST(DiagLog, ARegistrationFoundInPlaceIsNamed) {
    const std::string beside = "C:\\Program Files\\lpttest\\LPTWDMIO.SYS";
    const TFakeOs::TFakeFile ours{0, {7, 42}};
    struct TCase {
        std::uint32_t Type;
        const char* File;
        std::map<std::string, TFakeOs::TFakeFile> Files;
        const char* Verdict;
        std::vector<std::string> Asked;
    } cases[] = {
        // Windows stores the path it was given with "\??\" before it.
        {1,
         "\\??\\C:\\Program Files\\lpttest\\LPTWDMIO.SYS",
         {},
         "the one beside the program",
         {"FileIdentity(" + beside + ")", "FileIdentity(" + beside + ")"}},
        // One file, spelled short and in other capitals.
        {1,
         "\\??\\C:\\PROGRA~1\\LPTTEST\\lptwdmio.sys",
         {{beside, ours}, {"C:\\PROGRA~1\\LPTTEST\\lptwdmio.sys", ours}},
         "the one beside the program",
         {}},
        {1, "\\??\\C:\\old\\LPTWDMIO.SYS", {}, "not the one beside the program", {}},
        {1, "C:\\old\\LPTWDMIO.SYS", {}, "not the one beside the program", {}},
        {1,
         "\\SystemRoot\\System32\\drivers\\LPTWDMIO.SYS",
         {},
         "not the one beside the program",
         {"WindowsFolder", "FileIdentity(" + beside + ")",
          "FileIdentity(C:\\WINDOWS\\System32\\drivers\\LPTWDMIO.SYS)"}},
        {1,
         "%SystemRoot%\\System32\\drivers\\LPTWDMIO.SYS",
         {},
         "not the one beside the program",
         {"ExpandStrings(%SystemRoot%\\System32\\drivers\\LPTWDMIO.SYS)", "FileIdentity(" + beside + ")",
          "FileIdentity(C:\\WINDOWS\\System32\\drivers\\LPTWDMIO.SYS)"}},
        {1,
         "\\??\\C:\\gone\\LPTWDMIO.SYS",
         {{"C:\\gone\\LPTWDMIO.SYS", {WIN_ERROR_FILE_NOT_FOUND, {}}}},
         "not known whether it is the one beside the program: C:\\gone\\LPTWDMIO.SYS cannot be opened, error "
         "2",
         {}},
        {1,
         "\\??\\C:\\Program Files\\lpttest\\LPTWDMIO.SYS",
         {{beside, {WIN_ERROR_FILE_NOT_FOUND, {}}}},
         "not known whether it is the one beside the program: C:\\Program Files\\lpttest\\LPTWDMIO.SYS "
         "cannot be opened, error 2",
         {"FileIdentity(" + beside + ")"}},
        {16, "C:\\tools\\other.exe", {}, "not the one beside the program", {}},
        // Longer than the first buffer: asked again with the size it needs.
        {1, nullptr, {}, "not the one beside the program", {}},
    };
    for (const TCase& c : cases) {
        TFakeOs os;
        os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
        os.RegisteredServiceType = c.Type;
        os.Files = c.Files;
        const std::string longPath = "\\??\\C:\\" + std::string(9000, 'x') + "\\LPTWDMIO.SYS";
        os.RegisteredBinaryPath = c.File != nullptr ? c.File : longPath;
        SCOPED_TRACE(os.RegisteredBinaryPath.substr(0, 80));
        TMemoryLog log;
        { TLptPortConnection connection(os, &log); }
        const std::string expected = "start: registration found: type " + std::to_string(c.Type) + " (" +
                                     (c.Type == 1 ? "kernel driver" : "not a kernel driver") + "), file " +
                                     os.RegisteredBinaryPath + " (" + c.Verdict + ")";
        EXPECT_EQ(log.Lines("start: registration found"), TLines{expected}) << Joined(log.Lines());
        // Asked once, after the registration was opened and before its start;
        // the file's identity right after it.
        const auto calls = os.Calls();
        const auto query = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("QueryServiceConfigA");
        });
        ASSERT_NE(query, calls.end());
        EXPECT_TRUE(std::find_if(calls.begin(), query, [](const std::string& call) {
                        return call.starts_with("OpenServiceA");
                    }) != query);
        const auto start = std::find_if(
            query, calls.end(), [](const std::string& call) { return call.starts_with("StartServiceA"); });
        ASSERT_NE(start, calls.end());
        if (!c.Asked.empty()) {
            std::vector<std::string> asked;
            for (auto call = query; call != start; ++call)
                if (!call->starts_with("QueryServiceConfigA") && !call->starts_with("GetProcAddress"))
                    asked.push_back(*call);
            EXPECT_EQ(asked, c.Asked);
        }
    }
}

// Before registering the driver, the log says who besides the system's own
// accounts may change it or its folder, or put a folder of their own in the
// place of its folder or of one above it: such an account could swap the
// file before an administrator's next start.
TEST(DiagLog, WhoElseMayChangeTheDriverIsNamedOnce) {
    const std::string file = R"(C:\Program Files\lpttest\LPTWDMIO.SYS)";
    const std::string folder = R"(C:\Program Files\lpttest)";
    const std::string head =
        "start: who else may change the driver (besides SYSTEM, Administrators, TrustedInstaller): file ";
    const std::string none = "; folders others may replace, up to C:\\: none";
    const std::string advice =
        "; keep lpttest in a folder only administrators can write, such as Program Files";
    const std::string user = "S-1-5-21-1-2-3-1001";
    const TFakeOs::TFakeSecurity downloads{
        0, SidBytes(user),
        AclBytes({{0, 0, FULL_CONTROL, "S-1-5-18"}, {0, 0, MODIFY, "S-1-5-11"}, {0, 0, FULL_CONTROL, user}})};
    const TFakeOs::TFakeSecurity unreadable{WIN_ERROR_ACCESS_DENIED, {}, {}, false};
    const TFakeOs::TFakeSecurity noList{0, SidBytes("S-1-5-32-544"), {}, false};
    const TFakeOs::TFakeSecurity root{0, SidBytes(TRUSTED_INSTALLER_TEXT), AclBytes(DriveRootList())};
    const TFakeOs::TFakeSecurity programFiles{0, SidBytes(TRUSTED_INSTALLER_TEXT),
                                              AclBytes(ProgramFilesList())};
    const TFakeOs::TFakeSecurity tools{0, SidBytes(user), AclBytes(MadeUnderRootList())};
    struct TCase {
        const char* Name;
        std::string Exe;
        std::map<std::string, TFakeOs::TFakeSecurity> Security;
        std::string Line;
        std::vector<std::string> Asked;
    } cases[] = {
        {"Program Files and the root as Windows sets them",
         "",
         {{"C:\\Program Files", programFiles}, {"C:\\", root}},
         head + file + ": none; folder " + folder + ": none" + none,
         {file, folder, "C:\\Program Files", "C:\\"}},
        {"a folder locked to administrators in one a user made under the root",
         "C:\\Tools\\lpttest\\lpttest.exe",
         {{"C:\\Tools", tools}, {"C:\\", root}},
         head +
             "C:\\Tools\\lpttest\\LPTWDMIO.SYS: none; folder C:\\Tools\\lpttest: none; folders others may " +
             "replace, up to C:\\: C:\\Tools\\lpttest (" + user + "), C:\\Tools (" + user +
             ", S-1-5-11 Authenticated Users)" + advice,
         {"C:\\Tools\\lpttest\\LPTWDMIO.SYS", "C:\\Tools\\lpttest", "C:\\Tools", "C:\\"}},
        {"a folder the operator's own account made",
         "",
         {{folder, downloads}},
         head + file + ": none; folder " + folder + ": " + user + " (owner), S-1-5-11 Authenticated Users" +
             none + advice,
         {}},
        {"a file without an access list",
         "",
         {{file, noList}},
         head + file + ": S-1-1-0 Everyone (no access list); folder " + folder + ": none" + none + advice,
         {}},
        {"security that cannot be read",
         "",
         {{file, unreadable}, {folder, unreadable}},
         head + file + ": not known, error 5; folder " + folder +
             ": not known, error 5; folders others may replace, up to C:\\: C:\\Program Files\\lpttest (not "
             "known, error 5)",
         {}},
        {"a program in a drive's root",
         "C:\\lpttest.exe",
         {},
         head + "C:\\LPTWDMIO.SYS: none; folder C:\\: none" + none,
         {"C:\\LPTWDMIO.SYS", "C:\\"}},
        {"a network share",
         "\\\\server\\share\\lpttest\\lpttest.exe",
         {},
         head + "\\\\server\\share\\lpttest\\LPTWDMIO.SYS: none; folder \\\\server\\share\\lpttest: none; "
                "folders "
                "others may replace, up to \\\\server\\share\\: none",
         {"\\\\server\\share\\lpttest\\LPTWDMIO.SYS", "\\\\server\\share\\lpttest", "\\\\server\\share\\"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        if (!c.Exe.empty())
            os.ExeFileName = c.Exe;
        os.Security = c.Security;
        TMemoryLog log;
        { TLptPortConnection connection(os, &log); }
        EXPECT_EQ(log.Lines("start: who else"), TLines{c.Line}) << Joined(log.Lines());
        // Asked once each, the file first and then from its folder up, just
        // before the registration.
        if (c.Asked.empty())
            continue;
        std::vector<std::string> asked;
        for (const std::string& call : os.Calls()) {
            if (call.starts_with("CreateServiceA"))
                break;
            if (call.starts_with("FileSecurity("))
                asked.push_back(call.substr(13, call.size() - 14));
        }
        EXPECT_EQ(asked, c.Asked);
    }
    // A program with no folder to name registers nothing and asks nothing.
    TFakeOs nameless;
    nameless.ExeFileName.clear();
    TMemoryLog namelessLog;
    { TLptPortConnection connection(nameless, &namelessLog); }
    EXPECT_TRUE(namelessLog.Lines("start: who else").empty());
}

// A driver's folder on a drive of the network, mapped or not, or on a SUBST
// letter: the service manager, running as the system, does not see it.
TEST(DiagLog, ADriverOffTheLocalDisksIsTold) {
    const std::string tail = "LPTWDMIO.SYS from there; keep lpttest on a local disk";
    struct TCase {
        const char* Name;
        std::string Exe;
        std::function<void(TFakeOs&)> Script;
        TLines Lines;
        std::vector<std::string> Asked;
    } cases[] = {
        {"a local disk",
         "C:\\Program Files\\lpttest\\lpttest.exe",
         [](TFakeOs&) {},
         {},
         {"DriveType(C:\\)", "DosDeviceTarget(C:)"}},
        {"a mapped network drive",
         "Z:\\lpttest\\lpttest.exe",
         [](TFakeOs& os) { os.DriveTypes["Z:\\"] = 4; },
         {"start: the driver's folder Z:\\lpttest is on the network drive Z:, which belongs to this logon "
          "only: the "
          "service manager cannot load " +
          tail},
         {"DriveType(Z:\\)"}},
        {"a network share",
         "\\\\server\\share\\lpttest\\lpttest.exe",
         [](TFakeOs&) {},
         {"start: the driver's folder \\\\server\\share\\lpttest is on the network share \\\\server\\share, "
          "which "
          "belongs to this logon only: the service manager cannot load " +
          tail},
         {}},
        {"a SUBST drive",
         "S:\\lpttest\\lpttest.exe",
         [](TFakeOs& os) { os.DosDevices["S:"] = "\\??\\C:\\work"; },
         {"start: the driver's folder S:\\lpttest is on the SUBST drive S: (C:\\work), which belongs to this "
          "logon "
          "only: the service manager cannot load " +
          tail},
         {"DriveType(S:\\)", "DosDeviceTarget(S:)"}},
        {"a SUBST drive of a share",
         "S:\\lpttest.exe",
         [](TFakeOs& os) { os.DosDevices["S:"] = "\\??\\UNC\\server\\share"; },
         {"start: the driver's folder S:\\ is on the SUBST drive S: (UNC\\server\\share), which belongs to "
          "this "
          "logon only: the service manager cannot load " +
          tail},
         {}},
        {"a drive of Wine's",
         "Z:\\home\\lpt\\lpttest.exe",
         [](TFakeOs& os) { os.DosDevices["Z:"] = "\\Device\\Harddisk0\\Partition1"; },
         {},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        os.ExeFileName = c.Exe;
        c.Script(os);
        TMemoryLog log;
        { TLptPortConnection connection(os, &log); }
        EXPECT_EQ(log.Lines("start: the driver's folder"), c.Lines) << Joined(log.Lines());
        // The registration goes on all the same.
        EXPECT_EQ(log.Lines("start: CreateServiceA").size(), 1u);
        if (c.Asked.empty())
            continue;
        std::vector<std::string> asked;
        for (const std::string& call : os.Calls())
            if (call.starts_with("DriveType") || call.starts_with("DosDeviceTarget"))
                asked.push_back(call);
        EXPECT_EQ(asked, c.Asked);
    }
}

// A log only reads: the last error, what a registration found in place
// names and whether that is the file beside the program, who may change the
// driver and what drive it is on. Every other call, and the error the caller is left with, are those
// of a connection without one.
TEST(DiagLog, ALogChangesNoCallTheConnectionMakes) {
    const std::function<void(TFakeOs&)> scripts[] = {
        [](TFakeOs& os) { os.Opens.Next = {DEVICE_OPENS}; },
        [](TFakeOs& os) {
            os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
        },
        [](TFakeOs& os) {
            os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
        },
        [](TFakeOs& os) { os.PlatformId = 1; },
    };
    for (const auto& script : scripts) {
        std::vector<std::string> calls[2];
        std::uint32_t errors[2];
        for (int logged = 0; logged < 2; ++logged) {
            TFakeOs os;
            script(os);
            TMemoryLog log;
            {
                TLptPortConnection connection(os, logged ? &log : nullptr);
                errors[logged] = os.LastError();
                connection.ReadPort(LPT2, LPT_DATA);
            }
            for (const std::string& call : os.Calls())
                if (!logged ||
                    (call != "GetLastError" && call.find("QueryServiceConfigA") == std::string::npos &&
                     !call.starts_with("FileSecurity") && !call.starts_with("FileIdentity") &&
                     !call.starts_with("WindowsFolder") && !call.starts_with("ExpandStrings") &&
                     !call.starts_with("DriveType") && !call.starts_with("DosDeviceTarget")))
                    calls[logged].push_back(call);
            if (logged) {
                EXPECT_FALSE(log.Lines().empty());
                // Drop the reads the unlogged connection makes itself.
                std::erase(calls[0], "GetLastError");
            }
        }
        EXPECT_EQ(calls[1], calls[0]);
        EXPECT_EQ(errors[1], errors[0]);
    }
}

TEST(DiagLog, FailedTransfersAreToldOnceAndCounted) {
    TFakeOs os;
    os.Opens.Next = {DEVICE_OPENS};
    TMemoryLog log;
    {
        TLptPortConnection connection(os, &log);
        log.Clear();
        // A dead driver under the refresh: data and control of $378 in turn.
        os.FailNextDeviceCalls(40, WIN_ERROR_GEN_FAILURE);
        for (int i = 0; i < 20; ++i) {
            connection.ReadPort(LPT2, LPT_DATA);
            connection.ReadPort(LPT2, LPT_CONTROL);
        }
        EXPECT_EQ(log.Lines(), (TLines{"transfer failed: IOCTL_LPT_READ $378 data, error 31",
                                       "transfer failed: IOCTL_LPT_READ $378 control, error 31"}));
        // The driver answers again a second later: the repeats are told, once.
        log.Advance(std::chrono::seconds(1));
        EXPECT_TRUE(connection.WritePort(LPT2, LPT_DATA, 0x01));
        EXPECT_TRUE(connection.WritePort(LPT2, LPT_DATA, 0x00));
        EXPECT_EQ(
            log.Lines(),
            (TLines{"transfer failed: IOCTL_LPT_READ $378 data, error 31",
                    "transfer failed: IOCTL_LPT_READ $378 control, error 31",
                    "transfer failed: IOCTL_LPT_READ $378 data, error 31: 19 more time(s) over 0 ms",
                    "transfer failed: IOCTL_LPT_READ $378 control, error 31: 19 more time(s) over 0 ms"}))
            << Joined(log.Lines());
        // A new failure after that is news again; a batch names its first record.
        log.Clear();
        os.FailNextDeviceCalls(3, 1117);
        const TPortTransfer batch[] = {{LPT1 | LPT_CONTROL, 0x04}, {LPT2 | LPT_DATA, 0x00}};
        for (int i = 0; i < 3; ++i)
            connection.WritePorts(batch, 2);
    }
    // The close tells what was still being counted.
    EXPECT_EQ(
        log.Lines("transfer"),
        (TLines{"transfer failed: IOCTL_LPT_WRITE $3BC control (first of 2 records), error 1117",
                "transfer failed: IOCTL_LPT_WRITE $3BC control, error 1117: 2 more time(s) over 0 ms"}));
    EXPECT_EQ(log.Lines().back(), "close: connection released");
}

// Two workers and the refresh failing in turn, with transfers of other
// registers that work in between, for ten seconds of the log's clock: each
// kind has its first line, then summaries after 1, 2 and 4 s more (at 1, 3
// and 7 s: the transfers that work leave the interval doubling) and one at
// the close, and every failure is counted in them.
TEST(DiagLog, InterleavedFailuresGrowTheLogByKindsNotByFailures) {
    TFakeOs os;
    os.Opens.Next = {DEVICE_OPENS};
    TMemoryLog log;
    constexpr int ROUNDS = 1000;
    {
        TLptPortConnection connection(os, &log);
        log.Clear();
        for (int i = 0; i < ROUNDS; ++i) {
            os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
            connection.ReadPort(LPT2, LPT_DATA);
            EXPECT_TRUE(connection.WritePort(LPT2, LPT_DATA, 0x00));
            os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
            connection.ReadPort(LPT2, LPT_CONTROL);
            std::uint8_t status = 0;
            EXPECT_TRUE(connection.ReadPort(LPT2, LPT_STATE, status));
            log.Advance(std::chrono::milliseconds(10));
        }
    }
    const TLines lines = log.Lines("transfer failed");
    // Two first lines, then three summaries per kind and one at the close:
    // fewer than a line a second per kind.
    EXPECT_EQ(lines.size(), 2u + 2u * 4u) << Joined(lines);
    EXPECT_LE(lines.size(), 2u + 2u * 11u) << Joined(lines);
    std::uint64_t counted[2] = {0, 0};
    for (const std::string& line : lines) {
        const int kind = line.find(" data,") != std::string::npos ? 0 : 1;
        const auto times = line.find(" more time(s) over ");
        const auto more = times == std::string::npos ? times : line.rfind(": ", times);
        counted[kind] += more == std::string::npos ? 1 : std::stoull(line.substr(more + 2, times - more - 2));
        if (more != std::string::npos) {
            // No summary spans more than the interval it waited, 4 s at most here.
            EXPECT_LE(std::stoi(line.substr(times + 19)), 4000) << line;
        }
    }
    EXPECT_EQ(counted[0], static_cast<std::uint64_t>(ROUNDS));
    EXPECT_EQ(counted[1], static_cast<std::uint64_t>(ROUNDS));
}

// A connection on the device with a log, the lines of its start forgotten.
struct TLoggedLpt {
    TFakeOs Os;
    TMemoryLog Log;
    std::unique_ptr<TLptPortConnection> Connection;

    TLoggedLpt() {
        Os.Opens.Next = {DEVICE_OPENS};
        Connection = std::make_unique<TLptPortConnection>(Os, &Log);
        Log.Clear();
        Os.ClearCalls();
    }
    // One read of reg on $378 that fails with error 31.
    void FailRead(std::uint8_t reg) {
        Os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
        std::uint8_t value = 0;
        EXPECT_FALSE(Connection->ReadPort(LPT2, reg, value));
    }
};

// What the failure lines of one kind ("IOCTL_LPT_READ $378 data, error 31")
// tell: every failure they count, and each summary's count and span.
struct TToldKind {
    std::uint64_t Failures = 0;
    std::vector<std::uint64_t> Repeats;
    std::vector<std::uint64_t> SpansMs;
};

TToldKind Told(const TLines& lines, const std::string& kind) {
    const std::string first = "transfer failed: " + kind;
    const std::string summary = first + ": ";
    TToldKind told;
    for (const std::string& line : lines) {
        if (line == first) {
            ++told.Failures;
        } else if (line.starts_with(summary)) {
            const auto times = line.find(" more time(s) over ");
            told.Repeats.push_back(std::stoull(line.substr(summary.size(), times - summary.size())));
            told.SpansMs.push_back(std::stoull(line.substr(times + 19)));
            told.Failures += told.Repeats.back();
        }
    }
    return told;
}

// A dead register pair under the refresh for a whole day of the log's
// clock: reads of $378 data and control fail every STEP (200 ms), a write
// of the data register and a read of the status register work between
// them. Each kind writes its first line, summaries after 1, 2, 4 ... 2048 s
// (twelve, the last at 4095 s), then one an hour (twenty-two, the last at
// 83295 s) and one at the close: 36 lines a kind, 72 in all for 864,000
// failures, where a line a second would have been 172,802. The figure:
//   build/native/tests/unit/lptio/lptio_diaglog_test --gtest_filter='*ADay*'
TEST(DiagLog, ADayOfTwoKindsFailingIsThreeDozenLinesEach) {
    constexpr auto STEP = std::chrono::milliseconds(200);
    constexpr auto DAY = std::chrono::hours(24);
    constexpr std::uint64_t STEPS = DAY / STEP;
    TLoggedLpt lpt;
    lpt.Os.SetRecording(false);
    for (std::uint64_t i = 0; i < STEPS; ++i) {
        lpt.FailRead(LPT_DATA);
        EXPECT_TRUE(lpt.Connection->WritePort(LPT2, LPT_DATA, 0x00));
        lpt.FailRead(LPT_CONTROL);
        std::uint8_t status = 0;
        EXPECT_TRUE(lpt.Connection->ReadPort(LPT2, LPT_STATE, status));
        lpt.Log.Advance(STEP);
    }
    lpt.Connection.reset();

    // The summaries a kind waits for: a second, doubled after each, up to
    // an hour; the last repeats, short of the next hour, told at the close.
    std::vector<std::uint64_t> intervals;
    std::chrono::seconds at{0};
    for (std::chrono::seconds interval{1}; at + interval < DAY; interval = std::min(interval * 2, 3600s)) {
        intervals.push_back(static_cast<std::uint64_t>(interval / STEP));
        at += interval;
    }
    ASSERT_EQ(intervals.size(), 12u + 22u);
    std::vector<std::uint64_t> repeats = intervals;
    repeats.push_back(STEPS - 1 - static_cast<std::uint64_t>(at / STEP));
    std::vector<std::uint64_t> spans;
    for (const std::uint64_t count : repeats)
        spans.push_back((count - 1) * static_cast<std::uint64_t>(STEP.count()));

    const TLines lines = lpt.Log.Lines("transfer failed");
    const TToldKind data = Told(lines, "IOCTL_LPT_READ $378 data, error 31");
    EXPECT_EQ(data.Failures, STEPS) << "every failure counted";
    EXPECT_EQ(data.Repeats, repeats);
    EXPECT_EQ(data.SpansMs, spans);
    // The data register's failure at each due time tells the control
    // register's repeats as well, before that step's control read: its
    // summaries run a step behind, the first one short, the close's one
    // long.
    repeats.front() -= 1;
    spans.front() -= static_cast<std::uint64_t>(STEP.count());
    repeats.back() += 1;
    spans.back() += static_cast<std::uint64_t>(STEP.count());
    const TToldKind control = Told(lines, "IOCTL_LPT_READ $378 control, error 31");
    EXPECT_EQ(control.Failures, STEPS) << "every failure counted";
    EXPECT_EQ(control.Repeats, repeats);
    EXPECT_EQ(control.SpansMs, spans);
    EXPECT_EQ(lines.size(), 2u * 36u) << Joined(lines);
    testing::Test::RecordProperty("failure_lines_a_day", static_cast<int>(lines.size()));
    std::printf(
        "[ figure   ] a day of two kinds failing every %lld ms: %zu failure lines for %llu failures\n",
        static_cast<long long>(STEP.count()), lines.size(), static_cast<unsigned long long>(2 * STEPS));
}

// After its first summary a kind waits two seconds for the next. A transfer
// that works of the same call and register (the first record of a batch
// counts) puts it back to one; one of another call, register or port does
// not, whether repeats were waiting to be told at the time or not.
TEST(DiagLog, OnlyATransferOfTheSameKindThatWorksPutsTheIntervalBack) {
    struct TCase {
        const char* Name;
        bool Write;
        std::vector<TPortTransfer> Batch;
        bool Back; // the interval back to a second
    };
    const TCase cases[] = {
        {"a read of the same register", false, {{LPT2 | LPT_DATA, 0}}, true},
        {"a batch read that starts there", false, {{LPT2 | LPT_DATA, 0}, {LPT2 | LPT_STATE, 0}}, true},
        {"a batch read with it second", false, {{LPT2 | LPT_STATE, 0}, {LPT2 | LPT_DATA, 0}}, false},
        {"a write of the same register", true, {{LPT2 | LPT_DATA, 0}}, false},
        {"a read of another register", false, {{LPT2 | LPT_CONTROL, 0}}, false},
        {"a read of that register on another port", false, {{LPT3 | LPT_DATA, 0}}, false},
    };
    for (const TCase& c : cases) {
        for (const bool waiting : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (waiting ? ", a repeat waiting" : ", nothing waiting"));
            TLoggedLpt lpt;
            const auto summaries = [&] {
                return Told(lpt.Log.Lines(), "IOCTL_LPT_READ $378 data, error 31").Repeats.size();
            };
            lpt.FailRead(LPT_DATA);
            lpt.Log.Advance(1000ms);
            lpt.FailRead(LPT_DATA);
            ASSERT_EQ(summaries(), 1u) << Joined(lpt.Log.Lines());
            lpt.Log.Advance(200ms);
            if (waiting)
                lpt.FailRead(LPT_DATA);
            lpt.Log.Advance(300ms);
            std::vector<TPortTransfer> batch = c.Batch;
            const auto count = static_cast<std::uint32_t>(batch.size());
            EXPECT_TRUE(c.Write ? lpt.Connection->WritePorts(batch.data(), count)
                                : lpt.Connection->ReadPorts(batch.data(), count));
            // 2.5 s: a second after the summary, short of two.
            lpt.Log.Advance(1000ms);
            lpt.FailRead(LPT_DATA);
            EXPECT_EQ(summaries(), c.Back ? 2u : 1u) << Joined(lpt.Log.Lines());
            // 3 s: two seconds after the first summary.
            lpt.Log.Advance(500ms);
            lpt.FailRead(LPT_DATA);
            EXPECT_EQ(summaries(), 2u) << Joined(lpt.Log.Lines());
            // 4.5 s: the interval doubles again from a summary, so only one
            // put back has its next summary due.
            lpt.Log.Advance(1500ms);
            lpt.FailRead(LPT_DATA);
            EXPECT_EQ(summaries(), c.Back ? 3u : 2u) << Joined(lpt.Log.Lines());
        }
    }
}

// A raw call is told like a transfer when it is one of the protocol's, with
// a whole record to name its register; any other call the driver refuses
// leaves no line.
TEST(DiagLog, ARawCallIsToldOnlyAsOneOfTheProtocols) {
    struct TCase {
        const char* Name;
        std::uint32_t Code;
        std::vector<std::uint8_t> Buffer;
        std::uint32_t OutLength;
        TLines Lines;
    };
    const TCase cases[] = {
        {"half a record more",
         IOCTL_LPT_READ,
         {0x20, 0x00, 0x22},
         3,
         {"transfer failed: IOCTL_LPT_READ $378 data, error 87"}},
        {"a read with too little room back",
         IOCTL_LPT_READ,
         {0x22, 0x00, 0x20, 0x00},
         2,
         {"transfer failed: IOCTL_LPT_READ $378 control (first of 2 records), error 122"}},
        {"a code the driver does not know", 0x222010, {0x20, 0x00}, 2, {}},
        {"no record at all", IOCTL_LPT_WRITE, {0x20}, 1, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoggedLpt lpt;
        std::vector<std::uint8_t> buffer = c.Buffer;
        std::uint32_t returned = 0;
        EXPECT_FALSE(lpt.Connection->DeviceCall(
            c.Code, buffer.data(), static_cast<std::uint32_t>(buffer.size()), c.OutLength, returned));
        EXPECT_EQ(lpt.Log.Lines(), c.Lines);
    }
}

// Workers failing and succeeding on their own registers at once, the clock
// moving under them: every failure is counted in the lines of its kind.
TEST(DiagLog, FailuresFromSeveralThreadsAreAllCounted) {
    const std::uint8_t registers[] = {LPT1 | LPT_DATA, LPT2 | LPT_DATA, LPT2 | LPT_CONTROL, LPT3 | LPT_DATA};
    const char* const kinds[] = {"IOCTL_LPT_READ $3BC data, error 31", "IOCTL_LPT_READ $378 data, error 31",
                                 "IOCTL_LPT_READ $378 control, error 31",
                                 "IOCTL_LPT_READ $278 data, error 31"};
    constexpr int READS = 2000;
    TLoggedLpt lpt;
    lpt.Os.SetRecording(false);
    for (int i = 0; i < READS * 4; ++i)
        lpt.Os.ScriptDeviceCalls(
            {i % 3 == 0 ? TFakeDeviceOutcome{false, WIN_ERROR_GEN_FAILURE, false} : TFakeDeviceOutcome{}});
    std::atomic<int> running{4};
    std::uint64_t failed[4] = {};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            TPortTransfer record{registers[w], 0};
            for (int i = 0; i < READS; ++i)
                if (!lpt.Connection->ReadPorts(&record, 1))
                    ++failed[w];
            --running;
        });
    }
    while (running > 0)
        lpt.Log.Advance(1ms);
    for (std::thread& worker : workers)
        worker.join();
    lpt.Connection.reset();
    const TLines lines = lpt.Log.Lines("transfer failed");
    std::uint64_t all = 0;
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(Told(lines, kinds[w]).Failures, failed[w]) << kinds[w];
        all += failed[w];
    }
    EXPECT_EQ(all, static_cast<std::uint64_t>(READS * 4 + 2) / 3);
}

// A log whose clock or lines touch the thread's last error, as the lock of
// the failure count does under winpthreads at its first contended wait: the
// caller of a failed transfer still reads the driver's error, and the only
// call the log adds is that error set again.
class TErrorTouchingLog final : public TDiagLog {
public:
    TErrorTouchingLog(TOsApi& os, bool inWrite, bool inClock, std::uint32_t leaves)
        : FOs(os), FInWrite(inWrite), FInClock(inClock), FLeaves(leaves) {}
    void Write(std::string_view line) override {
        FLines.Write(line);
        if (FInWrite)
            FOs.SetLastError(FLeaves);
    }
    std::chrono::steady_clock::time_point Now() const override {
        if (FInClock)
            FOs.SetLastError(FLeaves);
        return FLines.Now();
    }
    TMemoryLog FLines;

private:
    TOsApi& FOs;
    bool FInWrite;
    bool FInClock;
    std::uint32_t FLeaves;
};

TEST(DiagLog, TheCallerOfAFailedTransferReadsItsErrorWhateverTheLogDid) {
    struct TCase {
        const char* Name;
        bool InWrite;
        bool InClock;
        std::uint32_t Leaves;
    };
    const TCase cases[] = {
        {"a log that leaves it", false, false, 0},
        {"a clock that clears it", false, true, 0},
        {"lines that clear it", true, false, 0},
        {"lines that leave another", true, false, WIN_ERROR_ACCESS_DENIED},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TErrorTouchingLog log(os, c.InWrite, c.InClock, c.Leaves);
        os.Opens.Next = {DEVICE_OPENS};
        TLptPortConnection connection(os, &log);
        const TPortTransfer batch[] = {{LPT2 | LPT_CONTROL, 0x04}, {LPT2 | LPT_DATA, 0x00}};
        std::uint8_t value = 0;
        // A first failure of its kind is written at once, a repeat counted
        // against the clock; each call in its own way.
        const std::function<bool()> transfers[] = {
            [&] { return connection.ReadPort(LPT2, LPT_DATA, value); },
            [&] { return connection.ReadPort(LPT2, LPT_DATA, value); },
            [&] { return connection.WritePort(LPT2, LPT_CONTROL, 0x01); },
            [&] { return connection.WritePorts(batch, 2); },
            [&] {
                log.FLines.Advance(std::chrono::seconds(1));
                return connection.ReadPort(LPT2, LPT_DATA, value);
            },
            [&] {
                std::uint8_t record[] = {LPT2 | LPT_DATA, 0x00};
                std::uint32_t returned = 0;
                return connection.DeviceCall(IOCTL_LPT_READ, record, 2, 2, returned);
            },
        };
        for (const auto& transfer : transfers) {
            os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
            os.ClearCalls();
            EXPECT_FALSE(transfer());
            EXPECT_EQ(connection.LastError(), WIN_ERROR_GEN_FAILURE);
            const auto calls = os.Calls();
            if (!c.InWrite && !c.InClock && &transfer == &transfers[0]) {
                EXPECT_EQ(calls, (TLines{"SetLastError(0)", "DeviceIoControl(DEV, READ, [20 00])",
                                         "GetLastError", "SetLastError(31)", "GetLastError"}));
            }
            ASSERT_GE(calls.size(), 4u);
            EXPECT_EQ(calls[calls.size() - 2], "SetLastError(31)");
            EXPECT_EQ(calls[calls.size() - 1], "GetLastError") << "the caller's read";
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetLastError(31)"), 1);
        }
        EXPECT_EQ(Told(log.FLines.Lines(), "IOCTL_LPT_READ $378 data, error 31").Failures, 3u);
    }
}

} // namespace
} // namespace lpt
