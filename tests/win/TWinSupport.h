// What the Wine tests need around the connection: the simulator's control
// channel, the service control manager, and the folder the test runs from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TSimControl.h"
#include "lptsimctl.h"

namespace lpt::wintest {

// Directory of the running test executable, with its trailing backslash:
// where the connection expects LPTWDMIO.SYS.
std::string ExeDirectory();
bool FileExists(const std::string& path);

// The protocol device as the program opens it; true when it answers an open.
bool DeviceAvailable();

// Service control manager, by service name.
enum class TServiceState { Missing, Stopped, Running, Other };
TServiceState QueryService(const char* name);
// The registration's image path, display name, type and start type.
struct TServiceConfig {
    std::string BinaryPath;
    std::string DisplayName;
    DWORD ServiceType = 0;
    DWORD StartType = 0;
};
bool QueryServiceConfig(const char* name, TServiceConfig& config);
// Registers a kernel driver service without starting it; false if it exists.
bool RegisterDriver(const char* name, const std::string& path);
bool StartDriver(const char* name);
// Asks the driver to stop and waits until the manager reports it stopped
// (or the service is gone, as a marked one is once it stops).
bool StopDriver(const char* name);
// DeleteService on the registration; GetLastError tells why it refused
// (ERROR_SERVICE_MARKED_FOR_DELETE for one already marked).
bool DeleteRegistration(const char* name);
// Stops and deletes the service if it exists and waits until it is gone.
void RemoveService(const char* name);

// The simulator's control channel as the tests use it.
class TSimulator {
public:
    bool IsOpen() const { return FControl.IsOpen(); }
    LPTSIM_STATE State();
    void SetPorts(unsigned ports);
    std::uint8_t Peek(unsigned ioAddress);
    void Poke(unsigned ioAddress, std::uint8_t value);
    // The next count protocol calls fail so that the caller sees win32Error.
    void FailNext(unsigned count, DWORD win32Error);
    // lptsim plug and lptsim quirk.
    void SetPlug(unsigned plug, unsigned fault, unsigned pin, unsigned other);
    void SetQuirk(unsigned quirk);
    // Every logged transfer from the given index on.
    std::vector<LPTSIM_LOG_ENTRY> Log(unsigned long long from = 0);
    void ClearLog();
    void Reset();
    // A control call as it is, for the tests of the channel itself.
    bool Call(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
        return FControl.Call(code, in, inSize, out, outSize);
    }

private:
    TSimControl FControl;
};

// The simulator's count of open protocol handles once it equals expected,
// or after two seconds. A handle's close reaches the driver after
// CloseHandle has returned.
unsigned SettledOpenHandles(TSimulator& sim, unsigned expected);

// The simulator loaded under a service name of its own ("lptsim"), so that
// the protocol device exists before a connection is made; stopped and
// removed again on destruction.
class TLoadedSimulator {
public:
    explicit TLoadedSimulator(const std::string& driverPath);
    ~TLoadedSimulator();
    TLoadedSimulator(const TLoadedSimulator&) = delete;
    TLoadedSimulator& operator=(const TLoadedSimulator&) = delete;
    bool IsLoaded() const { return FLoaded; }
    // Why it is not: the step that failed and the system's error.
    const std::string& Why() const { return FWhy; }

private:
    bool FLoaded = false;
    std::string FWhy;
};

inline constexpr const char* SIMULATOR_SERVICE = "lptsim";

// A protocol call made directly, outside the connection: returns the
// thread's last error after the call (0 on success).
DWORD RawDeviceCall(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD* returned = nullptr);
HANDLE OpenDevice();

} // namespace lpt::wintest
