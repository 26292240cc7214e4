#include "TWinSupport.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "TOsApi.h"
#include "lptproto.h"

namespace lpt::wintest {

namespace {

// Wine's service manager answers asynchronously in places (a stop, the
// removal of a marked service); waits are polls with a bound.
template <typename TDone> bool WaitFor(TDone done, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once, and once more
        // after the sleep that crosses the deadline.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Owns one service manager handle and closes it once. It can be neither copied nor moved; the
// helpers below can still return it by value because the object is built directly in the caller.
class TScHandle {
public:
    explicit TScHandle(SC_HANDLE handle) : FHandle(handle) {}
    ~TScHandle() {
        if (FHandle)
            CloseServiceHandle(FHandle);
    }
    TScHandle(const TScHandle&) = delete;
    TScHandle& operator=(const TScHandle&) = delete;
    SC_HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    SC_HANDLE FHandle;
};

TScHandle Manager() {
    return TScHandle(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

// A null manager makes the open fail too, so callers need to test only the service handle.
TScHandle Service(SC_HANDLE manager, const char* name) {
    return TScHandle(OpenServiceA(manager, name, SERVICE_ALL_ACCESS));
}

} // namespace

// As the program names its own folder: exact, or its short form (a folder
// the ANSI code page cannot spell).
std::string ExeDirectory() {
    const std::string path = SystemOs().ExeName();
    // Keeps the closing backslash, so a file name can be appended directly: C:\t\a.exe gives
    // C:\t\.
    return path.substr(0, path.rfind('\\') + 1);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Failure is INVALID_HANDLE_VALUE, not null. The caller closes the handle.
HANDLE OpenDevice() {
    return CreateFileA(LPT_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool DeviceAvailable() {
    HANDLE h = OpenDevice();
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

DWORD RawDeviceCall(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD* returned) {
    DWORD n = 0;
    // The result is the last error itself, and a successful call need not clear it; without this
    // line an old error could pass for a failure. 0 means success.
    SetLastError(0);
    DeviceIoControl(device, code, in, inSize, out, outSize, &n, nullptr);
    const DWORD error = GetLastError();
    if (returned)
        *returned = n;
    return error;
}

// Missing stands for every failure to open the service, whatever the reason. Other covers the
// pending and paused states and a failed status query.
TServiceState QueryService(const char* name) {
    TScHandle manager = Manager();
    TScHandle service = Service(manager.Get(), name);
    if (!service)
        return TServiceState::Missing;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.Get(), &status))
        return TServiceState::Other;
    switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
        return TServiceState::Stopped;
    case SERVICE_RUNNING:
        return TServiceState::Running;
    default:
        return TServiceState::Other;
    }
}

bool QueryServiceConfig(const char* name, TServiceConfig& config) {
    TScHandle manager = Manager();
    TScHandle service = Service(manager.Get(), name);
    if (!service)
        return false;
    // The call puts its strings in the same buffer behind the structure, so the buffer must be far
    // larger than the structure and must outlive the reads below.
    std::vector<unsigned char> buffer(8192);
    DWORD needed = 0;
    auto* info = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.Get(), info, static_cast<DWORD>(buffer.size()), &needed))
        return false;
    config.BinaryPath = info->lpBinaryPathName ? info->lpBinaryPathName : "";
    config.DisplayName = info->lpDisplayName ? info->lpDisplayName : "";
    config.ServiceType = info->dwServiceType;
    config.StartType = info->dwStartType;
    return true;
}

// Fails if the name is already registered, so callers clear it with RemoveService first. The
// service is started on demand only, by StartDriver.
bool RegisterDriver(const char* name, const std::string& path) {
    TScHandle manager = Manager();
    TScHandle service(CreateServiceA(manager.Get(), name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
}

bool StartDriver(const char* name) {
    TScHandle manager = Manager();
    TScHandle service = Service(manager.Get(), name);
    return service && StartServiceA(service.Get(), 0, nullptr);
}

bool StopDriver(const char* name) {
    {
        TScHandle manager = Manager();
        TScHandle service = Service(manager.Get(), name);
        if (!service)
            return false;
        SERVICE_STATUS status{};
        // The result is not needed: a service that is not running refuses the stop, and the poll
        // below then finds it Stopped at once. The inner block closes both handles before polling,
        // since an open handle would keep a deleted service registered.
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    }
    return WaitFor([&] {
        const TServiceState s = QueryService(name);
        return s == TServiceState::Stopped || s == TServiceState::Missing;
    });
}

// Deletion only marks the service; it disappears once it has stopped and its last handle is
// closed. True therefore does not mean the name is free yet.
bool DeleteRegistration(const char* name) {
    TScHandle manager = Manager();
    TScHandle service = Service(manager.Get(), name);
    if (!service)
        return false;
    return DeleteService(service.Get()) != FALSE;
}

// Stops first, because a running service stays registered after deletion, then waits for the name
// to become free. The waits are bounded at about five seconds each and their results dropped, so a
// caller that depends on the removal checks with QueryService.
void RemoveService(const char* name) {
    if (QueryService(name) == TServiceState::Missing)
        return;
    StopDriver(name);
    DeleteRegistration(name);
    WaitFor([&] { return QueryService(name) == TServiceState::Missing; });
}

// A control call that must work: the tests stand on it.
static void Must(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("simulator control call failed: ") + what + ", error " +
                                 std::to_string(GetLastError()));
}

LPTSIM_STATE TSimulator::State() {
    LPTSIM_STATE s{};
    Must(FControl.State(s), "state");
    return s;
}

void TSimulator::SetPorts(unsigned ports) {
    Must(Call(IOCTL_LPTSIM_SET_PORTS, &ports, sizeof(ports), nullptr, 0), "ports");
}

std::uint8_t TSimulator::Peek(unsigned ioAddress) {
    LPTSIM_REGISTER r{static_cast<unsigned short>(ioAddress), 0, 0};
    // One record serves as input and output: the address goes in, and the value comes back in the
    // same structure.
    Must(Call(IOCTL_LPTSIM_PEEK, &r, sizeof(r), &r, sizeof(r)), "peek");
    return r.Value;
}

void TSimulator::Poke(unsigned ioAddress, std::uint8_t value) {
    LPTSIM_REGISTER r{static_cast<unsigned short>(ioAddress), value, 0};
    Must(Call(IOCTL_LPTSIM_POKE, &r, sizeof(r), nullptr, 0), "poke");
}

void TSimulator::FailNext(unsigned count, DWORD win32Error) {
    // Callers give a Win32 error, but the driver takes a status, hence the conversion. A count of
    // 0 ends an injection still in progress.
    LPTSIM_FAILURE f{count, LPTSIM_STATUS_FROM_WIN32(win32Error)};
    Must(Call(IOCTL_LPTSIM_SET_FAILURE, &f, sizeof(f), nullptr, 0), "fail");
}

void TSimulator::SetPlug(unsigned plug, unsigned fault, unsigned pin, unsigned other) {
    LPTSIM_PLUG p{static_cast<unsigned char>(plug), static_cast<unsigned char>(fault),
                  static_cast<unsigned char>(pin), static_cast<unsigned char>(other)};
    Must(Call(IOCTL_LPTSIM_SET_PLUG, &p, sizeof(p), nullptr, 0), "plug");
}

void TSimulator::SetQuirk(unsigned quirk) {
    Must(Call(IOCTL_LPTSIM_SET_QUIRK, &quirk, sizeof(quirk), nullptr, 0), "quirk");
}

std::vector<LPTSIM_LOG_ENTRY> TSimulator::Log(unsigned long long from) {
    std::vector<LPTSIM_LOG_ENTRY> entries;
    // The log arrives in pages, joined here in order. The starting position counts records since
    // the log began, so LogTotal - 1 fetches just the newest.
    Must(FControl.ReadLog(from,
                          [&](const LPTSIM_LOG_HEADER&, const std::vector<LPTSIM_LOG_ENTRY>& page) {
                              entries.insert(entries.end(), page.begin(), page.end());
                          }),
         "log");
    return entries;
}

void TSimulator::ClearLog() {
    Must(Call(IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, nullptr, 0), "clear");
}

void TSimulator::Reset() {
    Must(Call(IOCTL_LPTSIM_RESET, nullptr, 0, nullptr, 0), "reset");
}

TLoadedSimulator::TLoadedSimulator(const std::string& driverPath) {
    // Which step failed, and the system's error, for the test's message.
    auto step = [&](bool ok, const char* what) {
        if (!ok)
            FWhy = std::string(what) + ", error " + std::to_string(GetLastError());
        return ok;
    };
    // The steps stop at the first failure, so FWhy names that one. The constructor does not throw
    // for a failed step, so the destructor still runs and removes whatever was registered.
    FLoaded = step(RegisterDriver(SIMULATOR_SERVICE, driverPath), "register") &&
              step(StartDriver(SIMULATOR_SERVICE), "start") &&
              step(WaitFor([] { return DeviceAvailable(); }), "open the device");
}

TLoadedSimulator::~TLoadedSimulator() {
    // Close device handles before this runs: a device still held keeps its name, and the next
    // start could not create it.
    RemoveService(SIMULATOR_SERVICE);
}

// Closing a handle may reach the driver's count late, so this polls up to 200 times, 10 ms apart,
// about two seconds. It returns the last count even when it differs, so the test's message shows
// the real number.
unsigned SettledOpenHandles(TSimulator& sim, unsigned expected) {
    unsigned count = sim.State().OpenHandles;
    for (int i = 0; i < 200 && count != expected; ++i) {
        Sleep(10);
        count = sim.State().OpenHandles;
    }
    return count;
}

} // namespace lpt::wintest
