// Construction and destruction of TLptPortConnection over the scripted OS:
// every path of the install step, as the exact sequence of OS calls and the
// state it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LPTIO.h"
#include "TFakeOs.h"
#include "TLptPortConnectionTestAccess.h"
#include "TMemoryLog.h"

namespace lpt {
namespace {

using TCalls = std::vector<std::string>;
using TAccess = TLptPortConnectionTestAccess;

// Scripts the fake OS's answers, builds a connection on it, and compares the recorded calls, as
// text, with the sequence expected for that path. The constants spell single calls, and Join
// chains them into the stretches that several paths share. Each table case is checked twice, after
// construction and again after destruction, with the call record cleared in between. The remaining
// tests cover missing entry points, how the driver's path is derived from the program's, and the
// order in which the ports are probed.
const std::string VERSION = "GetVersionEx(148)";
// Goes before each open of the device and also before a transfer, which is why WithoutTransfers
// has to look at the call that follows.
const std::string CLEAR_ERROR = "SetLastError(0)";
// The numbers stand in the order of the Win32 call: access, share mode, disposition, attributes.
const std::string OPEN_DEVICE = R"(CreateFileA(\\.\LptAccessAgent, $C0000000, 3, 3, $80))";
const std::string LOAD_ADVAPI = "LoadLibraryA(ADVAPI32.DLL)";
// The lookups happen in this order and all six are made even when an early one fails, so the
// missing-entry test can expect the same list.
const TCalls RESOLVE_ALL = {
    "GetProcAddress(ADVAPI, OpenSCManagerA)", "GetProcAddress(ADVAPI, CloseServiceHandle)",
    "GetProcAddress(ADVAPI, CreateServiceA)", "GetProcAddress(ADVAPI, StartServiceA)",
    "GetProcAddress(ADVAPI, OpenServiceA)",   "GetProcAddress(ADVAPI, DeleteService)",
};
// Appears in construction and again in destruction: the manager is closed after the install step
// and opened anew to delete the service.
const std::string OPEN_MANAGER = "OpenSCManagerA(null, null, $F003F)";
// The program's name is asked for only once the manager is open, so a path where the manager
// refuses does not contain this call.
const std::string EXE_NAME = "ExeName";
// The driver path goes in unquoted, blanks and all.
const std::string CREATE_SERVICE =
    "CreateServiceA(SCM, lptwdmio, LPT port direct access service, $F01FF, 1, 3, 1, "
    R"(C:\Program Files\lpttest\LPTWDMIO.SYS, null, null, null, null, null))";
// Used in two places: during construction when CreateServiceA gives no handle, and during
// destruction to find the service that is to be deleted.
const std::string OPEN_SERVICE = "OpenServiceA(SCM, lptwdmio, $F01FF)";
const std::string START_SERVICE = "StartServiceA(SVC, 0, &0)";
const std::string CLOSE_SERVICE = "CloseServiceHandle(SVC)";
const std::string CLOSE_MANAGER = "CloseServiceHandle(SCM)";
const std::string DELETE_SERVICE = "DeleteService(SVC)";
const std::string CLOSE_DEVICE = "CloseHandle(DEV)";
const std::string FREE_ADVAPI = "FreeLibrary(ADVAPI)";

// The first value is the handle the open returns, the second the last error it leaves.
const TFakeOpen DEVICE_OPENS{FAKE_DEVICE, 0};
const TFakeOpen DEVICE_MISSING{INVALID_HANDLE, WIN_ERROR_FILE_NOT_FOUND};
const TFakeOpen DEVICE_REFUSED{INVALID_HANDLE, WIN_ERROR_ACCESS_DENIED};

TCalls Join(std::initializer_list<TCalls> parts) {
    TCalls all;
    for (const TCalls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The construction calls before the install step, and the reopen after it.
const TCalls FIRST_OPEN = {VERSION, CLEAR_ERROR, OPEN_DEVICE};
const TCalls REOPEN = {CLEAR_ERROR, OPEN_DEVICE};
// These constants are built at start-up from the ones above them, in the order they are written.
// Moving one above a constant it uses would copy a string that does not exist yet.
const TCalls UP_TO_MANAGER = Join({FIRST_OPEN, {LOAD_ADVAPI}, RESOLVE_ALL, {OPEN_MANAGER, EXE_NAME}});
// Expected only where this connection created the service itself.
const TCalls REMOVE_SERVICE = {OPEN_MANAGER, OPEN_SERVICE, DELETE_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER};

// The probes' transfers are checked in their own tests; here they are left
// out so the sequence shows the lifecycle alone.
TCalls WithoutTransfers(const TCalls& calls) {
    TCalls kept;
    // Drops transfers, port instructions and reads of the last error. A SetLastError(0) goes only
    // when a transfer follows directly: from SetLastError(0), CreateFileA, SetLastError(0),
    // DeviceIoControl the first two remain. Dropping every SetLastError(0) would hide whether the
    // error was cleared before an open.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& call = calls[i];
        // The bounds check comes first because the last call has no successor.
        const bool nextIsTransfer = i + 1 < calls.size() && calls[i + 1].rfind("DeviceIoControl(", 0) == 0;
        if (call.rfind("DeviceIoControl(", 0) == 0 || call == "GetLastError" ||
            call.rfind("InPort(", 0) == 0 || call.rfind("OutPort(", 0) == 0 ||
            (call == CLEAR_ERROR && nextIsTransfer))
            continue;
        kept.push_back(call);
    }
    return kept;
}

enum class TMode { Device, Direct, Closed };

std::ostream& operator<<(std::ostream& out, TMode mode) {
    return out << (mode == TMode::Device ? "device" : mode == TMode::Direct ? "direct" : "closed");
}

TMode ModeOf(const TLptPortConnection& connection) {
    if (!connection.IsOpen())
        return TMode::Closed;
    return TAccess::Handle(connection) == INVALID_HANDLE ? TMode::Direct : TMode::Device;
}

// One path: Script prepares the OS before the connection exists, and the other fields say what
// must be seen afterwards.
struct TLifecycleCase {
    const char* Name;
    std::function<void(TFakeOs&)> Script;
    TCalls Construction; // transfers left out
    TMode Mode;
    // True once a start was requested on a service handle, even if StartServiceA failed. It
    // decides whether the destructor frees the library.
    bool ServiceStarted;
    // True only when CreateServiceA itself gave the handle. It decides whether the destructor
    // deletes the service.
    bool ServiceCreated;
    std::uint32_t LastError; // as the caller reads it right after construction
    // Compared unfiltered, so it is the complete list of calls the destructor may make.
    TCalls Destruction;
};

// GoogleTest finds this through the namespace of the type and prints the case's name instead of
// its raw bytes.
void PrintTo(const TLifecycleCase& c, std::ostream* out) {
    *out << c.Name;
}

const TLifecycleCase LIFECYCLE_CASES[] = {
    {"NtDeviceAvailable",
     [](TFakeOs& os) { os.Opens.Next = {DEVICE_OPENS}; },
     FIRST_OPEN,
     TMode::Device,
     false,
     false,
     0,
     {CLOSE_DEVICE}},
    {"NtDriverRegisteredStartedOpened",
     [](TFakeOs& os) {
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Device, true, true, 0, Join({{CLOSE_DEVICE}, REMOVE_SERVICE, {FREE_ADVAPI}})},
    {"NtLibraryMissing",
     [](TFakeOs& os) {
         os.AdvApiModule = 0;
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({FIRST_OPEN, {LOAD_ADVAPI}, REOPEN}),
     TMode::Closed,
     false,
     false,
     WIN_ERROR_FILE_NOT_FOUND,
     {}},
    // A user without the right to manage services: two opens in all.
    {"NtManagerRefused",
     [](TFakeOs& os) {
         os.Managers.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({FIRST_OPEN, {LOAD_ADVAPI}, RESOLVE_ALL, {OPEN_MANAGER}, REOPEN}),
     TMode::Closed,
     false,
     false,
     WIN_ERROR_FILE_NOT_FOUND,
     {}},
    // The registration is another installation's: started, never deleted.
    {"NtServiceRegisteredButStopped",
     [](TFakeOs& os) {
         os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, OPEN_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     TMode::Device,
     true,
     false,
     0,
     {CLOSE_DEVICE, FREE_ADVAPI}},
    {"NtDriverFileMissing",
     [](TFakeOs& os) {
         os.Starts.Default = {0, WIN_ERROR_FILE_NOT_FOUND};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Closed, true, true, WIN_ERROR_FILE_NOT_FOUND, Join({REMOVE_SERVICE, {FREE_ADVAPI}})},
    // The last error is the reopen's, not the start request's.
    {"NtServiceRunningDeviceRefused",
     [](TFakeOs& os) {
         os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
         // This error is 1056, while the caller must read 5 from the refused reopen.
         os.Starts.Default = {0, WIN_ERROR_SERVICE_ALREADY_RUNNING};
         os.Opens.Next = {DEVICE_REFUSED, DEVICE_REFUSED};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, OPEN_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     TMode::Closed,
     true,
     false,
     WIN_ERROR_ACCESS_DENIED,
     {FREE_ADVAPI}},
    // The library stays loaded: only a started service releases it.
    {"NtNoServiceHandle",
     [](TFakeOs& os) {
         // This is not the "already exists" error, yet OpenServiceA is still tried: the fallback
         // depends on the missing handle, not on the reason. With no handle from either call,
         // nothing is started and only the manager is closed.
         os.Creates.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
         os.OpenServices.Default = {nullptr, WIN_ERROR_SERVICE_DOES_NOT_EXIST};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, OPEN_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Closed,
     false,
     false,
     WIN_ERROR_FILE_NOT_FOUND,
     {}},
    {"NtReopenSucceedsWithoutServiceHandle",
     [](TFakeOs& os) {
         // Failing to get a service does not stop the reopen, which may find the device anyway.
         // The destructor then closes the device but does not free the library, because nothing
         // was started.
         os.Creates.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
         os.OpenServices.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, OPEN_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Device,
     false,
     false,
     0,
     {CLOSE_DEVICE}},
    // A platform the query cannot name is not trusted with port instructions.
    {"VersionQueryFailsCountsAsNt",
     [](TFakeOs& os) {
         os.VersionQueryFails = true;
         // The platform would allow port instructions if it were believed. The failed query has to
         // outweigh it, so the expected mode is closed, not direct.
         os.PlatformId = 1;
         os.AdvApiModule = 0;
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({FIRST_OPEN, {LOAD_ADVAPI}, REOPEN}),
     TMode::Closed,
     false,
     false,
     WIN_ERROR_FILE_NOT_FOUND,
     {}},
    {"NineXNoDevice",
     [](TFakeOs& os) {
         os.PlatformId = 1;
         os.Opens.Next = {DEVICE_MISSING};
     },
     FIRST_OPEN,
     TMode::Direct,
     false,
     false,
     WIN_ERROR_FILE_NOT_FOUND,
     {}},
    {"NineXDevice",
     [](TFakeOs& os) {
         // A device that opens is preferred to the port instructions on this platform too.
         os.PlatformId = 1;
         os.Opens.Next = {DEVICE_OPENS};
     },
     FIRST_OPEN,
     TMode::Device,
     false,
     false,
     0,
     {CLOSE_DEVICE}},
    // Destruction carries on past its own failures and still frees the
    // library.
    {"DestroyManagerRefused",
     [](TFakeOs& os) {
         // The first answer serves the install step, the second the destructor. Without a manager
         // the service cannot be deleted, but the library is still freed.
         os.Managers.Next = {{FAKE_MANAGER, 0}, {nullptr, WIN_ERROR_ACCESS_DENIED}};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Device,
     true,
     true,
     0,
     {CLOSE_DEVICE, OPEN_MANAGER, FREE_ADVAPI}},
    {"DestroyServiceGone",
     [](TFakeOs& os) {
         // CreateServiceA succeeds here, so OpenServiceA is first called by the destructor and the
         // default answer affects nothing earlier. No handle means no delete and no service to
         // close, but the manager is closed.
         os.OpenServices.Default = {nullptr, WIN_ERROR_SERVICE_DOES_NOT_EXIST};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER, {CREATE_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER}, REOPEN}),
     TMode::Device,
     true,
     true,
     0,
     {CLOSE_DEVICE, OPEN_MANAGER, OPEN_SERVICE, CLOSE_MANAGER, FREE_ADVAPI}},
};

class LifecycleTest : public testing::TestWithParam<TLifecycleCase> {};

TEST_P(LifecycleTest, CallsAndStateOfEachPath) {
    const TLifecycleCase& c = GetParam();
    TFakeOs os;
    c.Script(os);

    auto connection = std::make_unique<TLptPortConnection>(os);
    const std::uint32_t lastError = os.LastError();
    const TCalls construction = os.Calls();

    EXPECT_EQ(WithoutTransfers(construction), c.Construction);
    EXPECT_EQ(ModeOf(*connection), c.Mode);
    EXPECT_EQ(TAccess::ServiceStarted(*connection), c.ServiceStarted);
    EXPECT_EQ(TAccess::ServiceCreatedHere(*connection), c.ServiceCreated);
    EXPECT_EQ(lastError, c.LastError);

    // The default bench has only the port at $378.
    const bool open = c.Mode != TMode::Closed;
    EXPECT_EQ(connection->Lpt1Present(), false);
    EXPECT_EQ(connection->Lpt2Present(), open);
    EXPECT_EQ(connection->Lpt3Present(), false);
    EXPECT_EQ(os.DeviceCallCount() > 0, c.Mode == TMode::Device);
    EXPECT_EQ(os.PortInstructionCount() > 0, c.Mode == TMode::Direct);
    if (c.Mode == TMode::Closed) {
        EXPECT_EQ(construction, c.Construction) << "a closed connection touches no register";
    }

    os.ClearCalls();
    connection.reset();
    EXPECT_EQ(os.Calls(), c.Destruction);
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, LifecycleTest, testing::ValuesIn(LIFECYCLE_CASES),
                         [](const testing::TestParamInfo<TLifecycleCase>& info) { return info.param.Name; });

// The options lptctl builds its connection with: no probe, and a
// registration this connection made deleted right after the start request,
// so that none is left however its process ends. Each path by its calls:
// every call without the probe, the lifecycle alone with it.
struct TOptionsCase {
    const char* Name;
    TLptConnectionOptions Options;
    std::function<void(TFakeOs&)> Script;
    TCalls Construction;
    bool DeleteFailed;
    std::uint32_t DeleteError;
    TCalls Destruction;
    const char* DeleteLine; // the log's line for the deletion after the start, if any
};

void PrintTo(const TOptionsCase& c, std::ostream* out) {
    *out << c.Name;
}

const TOptionsCase OPTIONS_CASES[] = {
    {"NoProbeOnTheDevice",
     {false, false},
     [](TFakeOs& os) { os.Opens.Next = {DEVICE_OPENS}; },
     FIRST_OPEN,
     false,
     0,
     {CLOSE_DEVICE},
     nullptr},
    {"NoProbeOnThePortInstructions",
     {false, false},
     [](TFakeOs& os) {
         os.PlatformId = 1;
         os.Opens.Next = {DEVICE_MISSING};
     },
     FIRST_OPEN,
     false,
     0,
     {},
     nullptr},
    {"DeletedAfterTheStartWithTheProbe",
     {true, true},
     [](TFakeOs& os) {
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, START_SERVICE, DELETE_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     false,
     0,
     {CLOSE_DEVICE, FREE_ADVAPI},
     "start: DeleteService: result 1, last error 2"},
    {"DeletedAfterAFailedStart",
     {false, true},
     [](TFakeOs& os) {
         os.Starts.Default = {0, WIN_ERROR_FILE_NOT_FOUND};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, START_SERVICE, DELETE_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     false,
     0,
     {FREE_ADVAPI},
     "start: DeleteService: result 1, last error 2"},
    // The reason is read at once, and the close does not try again.
    {"DeletionAfterTheStartFails",
     {false, true},
     [](TFakeOs& os) {
         os.Deletes.Default = {0, WIN_ERROR_ACCESS_DENIED};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, START_SERVICE, DELETE_SERVICE, "GetLastError", CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     true,
     WIN_ERROR_ACCESS_DENIED,
     {CLOSE_DEVICE, FREE_ADVAPI},
     "start: DeleteService: result 0, last error 5"},
    {"ARegistrationFromBeforeIsKept",
     {false, true},
     [](TFakeOs& os) {
         os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
         os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
     },
     Join({UP_TO_MANAGER,
           {CREATE_SERVICE, OPEN_SERVICE, START_SERVICE, CLOSE_SERVICE, CLOSE_MANAGER},
           REOPEN}),
     false,
     0,
     {CLOSE_DEVICE, FREE_ADVAPI},
     nullptr},
};

class LifecycleOptionsTest : public testing::TestWithParam<TOptionsCase> {};

TEST_P(LifecycleOptionsTest, CallsOfEachPath) {
    const TOptionsCase& c = GetParam();
    TFakeOs os;
    c.Script(os);
    auto connection = std::make_unique<TLptPortConnection>(os, nullptr, c.Options);
    EXPECT_EQ(c.Options.Probe ? WithoutTransfers(os.Calls()) : os.Calls(), c.Construction);
    EXPECT_EQ(connection->RegistrationDeleteFailed(), c.DeleteFailed);
    EXPECT_EQ(connection->RegistrationDeleteError(), c.DeleteError);
    if (!c.Options.Probe) {
        EXPECT_EQ(os.DeviceCallCount() + os.PortInstructionCount(), 0u);
        EXPECT_FALSE(connection->Lpt1Present() || connection->Lpt2Present() || connection->Lpt3Present());
    }
    os.ClearCalls();
    connection.reset();
    EXPECT_EQ(os.Calls(), c.Destruction);

    // The log tells the deletion as the close tells its own.
    TFakeOs logged;
    c.Script(logged);
    TMemoryLog log;
    { TLptPortConnection again(logged, &log, c.Options); }
    EXPECT_EQ(log.Lines("start: DeleteService"),
              c.DeleteLine != nullptr ? std::vector<std::string>{c.DeleteLine} : std::vector<std::string>{});
    if (c.DeleteLine != nullptr) {
        EXPECT_TRUE(log.Lines("close: DeleteService").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LifecycleOptionsTest, testing::ValuesIn(OPTIONS_CASES),
                         [](const testing::TestParamInfo<TOptionsCase>& info) { return info.param.Name; });

// A log that throws at one of its lines, as a log out of memory would.
class TThrowingLog final : public TDiagLog {
public:
    explicit TThrowingLog(int throwAt) : FThrowAt(throwAt) {}
    void Write(std::string_view line) override {
        if (FWritten++ == FThrowAt)
            throw std::runtime_error("log: " + std::string(line));
    }
    int Written() const { return FWritten; }

private:
    int FThrowAt;
    int FWritten = 0;
};

// Whatever line of the start throws, the exception reaches the caller once
// the device handle, the library, each service-manager handle and the
// registration the start made are each given back exactly once.
TEST(LifecycleUnwind, AStartThatThrowsGivesBackEachThingItTookOnce) {
    struct TCase {
        const char* Name;
        TLptConnectionOptions Options;
        std::function<void(TFakeOs&)> Script;
        bool Registers; // CreateServiceA gives a handle
    };
    const TCase cases[] = {
        {"device there", {}, [](TFakeOs& os) { os.Opens.Next = {DEVICE_OPENS}; }, true},
        {"a probe's transfers failing",
         {},
         [](TFakeOs& os) {
             os.Opens.Next = {DEVICE_OPENS};
             os.FailNextDeviceCalls(3, WIN_ERROR_GEN_FAILURE);
         },
         true},
        {"registered, started, reopened",
         {},
         [](TFakeOs& os) {
             os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
         },
         true},
        {"registered, the start failing",
         {},
         [](TFakeOs& os) {
             os.Starts.Default = {0, WIN_ERROR_FILE_NOT_FOUND};
             os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
         },
         true},
        {"a registration from before",
         {},
         [](TFakeOs& os) {
             os.Creates.Default = {nullptr, WIN_ERROR_SERVICE_EXISTS};
             os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
         },
         false},
        {"no service handle",
         {},
         [](TFakeOs& os) {
             os.Creates.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
             os.OpenServices.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
             os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
         },
         false},
        {"deleted after the start",
         {false, true},
         [](TFakeOs& os) {
             os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
         },
         true},
        {"the port instructions", {}, [](TFakeOs& os) { os.PlatformId = 1; }, true},
    };
    const auto count = [](const TCalls& calls, const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.starts_with(prefix); });
    };
    for (const TCase& c : cases) {
        int lines = 0;
        {
            TFakeOs os;
            c.Script(os);
            TThrowingLog never(-1);
            TLptPortConnection connection(os, &never, c.Options);
            lines = never.Written();
        }
        ASSERT_GT(lines, 3) << c.Name;
        for (int at = 0; at < lines; ++at) {
            SCOPED_TRACE(std::string(c.Name) + ", throwing at line " + std::to_string(at + 1));
            TFakeOs os;
            c.Script(os);
            TThrowingLog log(at);
            EXPECT_THROW(TLptPortConnection(os, &log, c.Options), std::runtime_error);
            EXPECT_EQ(os.Held(), (std::map<std::string, int>{}));
            EXPECT_EQ(os.UnheldReleases(), TCalls{});
            const TCalls calls = os.Calls();
            const bool registered = c.Registers && count(calls, "CreateServiceA(") > 0;
            EXPECT_EQ(count(calls, DELETE_SERVICE), registered ? 1 : 0);
        }
    }
}

// Every entry point is asked for; any one missing ends the install step
// before the manager is opened, and the reopen still runs.
TEST(LifecycleEntryPoints, AnyMissingEntrySkipsTheRestOfTheInstallStep) {
    const char* const NAMES[] = {"OpenSCManagerA", "CloseServiceHandle", "CreateServiceA",
                                 "StartServiceA",  "OpenServiceA",       "DeleteService"};
    for (const char* missing : NAMES) {
        SCOPED_TRACE(missing);
        TFakeOs os;
        os.UnresolvedEntries = {missing};
        os.Opens.Next = {DEVICE_MISSING, DEVICE_OPENS};
        auto connection = std::make_unique<TLptPortConnection>(os);

        EXPECT_EQ(WithoutTransfers(os.Calls()), Join({FIRST_OPEN, {LOAD_ADVAPI}, RESOLVE_ALL, REOPEN}));
        EXPECT_TRUE(connection->IsOpen());
        EXPECT_FALSE(TAccess::ServiceStarted(*connection));
        os.ClearCalls();
        connection.reset();
        EXPECT_EQ(os.Calls(), TCalls{CLOSE_DEVICE});
    }
}

TEST(LifecycleDriverPath, DirectoryOfTheExecutablePlusDriverFile) {
    struct TCase {
        const char* Exe;
        const char* DriverPath;
    };
    const TCase CASES[] = {
        {R"(C:\Program Files\lpttest\lpttest.exe)", R"(C:\Program Files\lpttest\LPTWDMIO.SYS)"},
        {R"(\\server\share\tools\lpttest.exe)", R"(\\server\share\tools\LPTWDMIO.SYS)"},
        {R"(C:\lpttest.exe)", R"(C:\LPTWDMIO.SYS)"},
        // A name with no folder, or none (the system could not spell it):
        // nothing is registered, never a bare file name.
        {"lpttest.exe", ""},
        {"", ""},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(c.Exe);
        TFakeOs os;
        os.ExeFileName = c.Exe;
        os.Opens.Next = {DEVICE_MISSING, DEVICE_MISSING};
        TLptPortConnection connection(os);
        EXPECT_EQ(TAccess::DriverPath(connection), c.DriverPath);
    }
}

// Without a folder to name, the start registers nothing and takes only a
// registration already in place; the reopen then decides, as ever. The log
// names a folder the ANSI code page cannot spell, and the window can too.
TEST(LifecycleDriverPath, NoFolderRegistersNothing) {
    struct TCase {
        const char* Name;
        const char* Unicode;
        const char* Line;
        const char* Folder;
    } cases[] = {
        {"its own name unread", "",
         "start: the program's own name cannot be read; LPTWDMIO.SYS is not registered", ""},
        {"a folder without an ANSI spelling", "C:\\Δοκιμή\\lpttest.exe",
         "start: the program's folder C:\\Δοκιμή (UTF-8) has no spelling in the ANSI code page and no short "
         "name; LPTWDMIO.SYS is not registered",
         "C:\\Δοκιμή"},
    };
    for (const TCase& c : cases)
        for (const bool registered : {false, true}) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(registered ? "a registration in place" : "none in place");
            TFakeOs os;
            os.ExeFileName = "";
            os.ExeUnicodeName = c.Unicode;
            os.Opens.Next = {DEVICE_MISSING, registered ? DEVICE_OPENS : DEVICE_MISSING};
            if (!registered)
                os.OpenServices.Default = {nullptr, 1060};
            TMemoryLog log;
            TLptPortConnection connection(os, &log);
            EXPECT_EQ(log.Lines("start: the program's"), std::vector<std::string>{c.Line});
            EXPECT_EQ(connection.UnspelledFolder(), c.Folder);
            const auto calls = os.Calls();
            EXPECT_EQ(
                std::count_if(calls.begin(), calls.end(),
                              [](const std::string& call) { return call.starts_with("CreateServiceA"); }),
                0);
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& call) { return call.starts_with("OpenServiceA"); }),
                      1);
            EXPECT_EQ(connection.IsOpen(), registered);
            EXPECT_FALSE(TAccess::ServiceCreatedHere(connection));
        }
}

TEST(LifecycleDriverPath, StaysEmptyWhenTheManagerRefuses) {
    TFakeOs os;
    os.Managers.Default = {nullptr, WIN_ERROR_ACCESS_DENIED};
    TLptPortConnection connection(os);
    EXPECT_EQ(TAccess::DriverPath(connection), "");
}

TEST(LifecyclePresence, ConstructionProbesEachPortInOrder) {
    struct TCase {
        const char* Name;
        bool Present[3];
    };
    const TCase CASES[] = {
        {"all three", {true, true, true}},
        {"$378 only", {false, true, false}},
        {"$3BC and $278", {true, false, true}},
        {"none", {false, false, false}},
    };
    // In the same order as Present: LPT1 is the port at $3BC, LPT2 the one at $378 and LPT3 the
    // one at $278.
    const std::uint8_t PORTS[] = {LPT1, LPT2, LPT3};
    // Presence must come out the same whether the registers are reached through the device or by
    // port instructions.
    for (const bool nineX : {false, true}) {
        for (const TCase& c : CASES) {
            SCOPED_TRACE(std::string(c.Name) + (nineX ? ", direct" : ", device"));
            TFakeOs os;
            for (int i = 0; i < 3; ++i)
                os.SetPortPresent(PORTS[i], c.Present[i]);
            auto connection = nineX ? OpenFakeDirectConnection(os) : OpenFakeConnection(os);
            EXPECT_EQ(connection->Lpt1Present(), c.Present[0]);
            EXPECT_EQ(connection->Lpt2Present(), c.Present[1]);
            EXPECT_EQ(connection->Lpt3Present(), c.Present[2]);
        }
    }

    // One probe after the other: LPT1, then LPT2, then LPT3.
    TFakeOs os;
    os.Opens.Next = {DEVICE_OPENS};
    TLptPortConnection connection(os);
    // Maps a register to its port's base by testing the highest base first: $3BE gives $3BC, $37A
    // gives $378, and anything lower counts as $278.
    const auto baseOf = [](std::uint16_t io) { return io >= 0x3BC ? 0x3BC : io >= 0x378 ? 0x378 : 0x278; };
    // Only neighbouring repeats are merged, so transfers at $3BC, $3BE, $378, $278 give three
    // entries. A probe that went back to an earlier port would add a fourth and fail the
    // comparison.
    std::vector<int> bases;
    for (const TFakeTransfer& t : os.Transfers())
        if (bases.empty() || bases.back() != baseOf(t.IoAddress))
            bases.push_back(baseOf(t.IoAddress));
    EXPECT_EQ(bases, (std::vector<int>{0x3BC, 0x378, 0x278}));
}

} // namespace
} // namespace lpt
