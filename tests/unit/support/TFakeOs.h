// A scripted operating system for the native tests of the port unit and of
// everything built on it.
//
// TFakeOs records every call the connection makes, in order, as readable
// strings ("CreateFileA(\\.\LptAccessAgent, $C0000000, 3, 3, $80)"), hands out
// the results a test scripts, and stands in for the LPT hardware: a register
// model of the three ports served through the device protocol and through
// the port instructions of the direct path. Its device keeps the protocol
// contract the simulator driver keeps (tests/contracts/ProtocolContract.h):
// the same address table, open bus, refusals and injected failures. The
// service-manager entry points it resolves are real functions with the
// platform's signatures that land in the current fake, so construction
// calls them exactly as it calls advapi32.
//
// Thread safety: every call takes one mutex, and the last-error value is
// the calling thread's own. Script the fake before threads start; for long
// runs from several threads switch call recording off.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LPTIO.h"
#include "TOsApi.h"
#include "lptpins.h"
#include "lptsimctl.h"

namespace lpt {

// Handles the fake hands out; recorded calls show them by name.
inline constexpr THandle FAKE_DEVICE = 0x1D0;                             // "DEV"
inline constexpr TModule FAKE_ADVAPI = 0x7FF70000;                        // "ADVAPI"
inline TScHandle const FAKE_MANAGER = reinterpret_cast<TScHandle>(0x5C0); // "SCM"
inline TScHandle const FAKE_SERVICE = reinterpret_cast<TScHandle>(0x5E0); // "SVC"

// Win32 error codes the tests script.
inline constexpr std::uint32_t WIN_ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t WIN_ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t WIN_ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t WIN_ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr std::uint32_t WIN_ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr std::uint32_t WIN_ERROR_SERVICE_EXISTS = 1073;

// Results of one kind of call: the queued ones first, one per call, then
// the default for every call after.
template <typename T> struct TScripted {
    T Default;
    std::deque<T> Next;

    T Take() {
        if (Next.empty())
            return Default;
        T value = Next.front();
        Next.pop_front();
        return value;
    }
};

// A handle-returning call: the handle, and the last error it leaves
// (0: the error is left as it was).
struct TFakeOpen {
    THandle Handle;
    std::uint32_t Error;
};
struct TFakeScResult {
    TScHandle Handle;
    std::uint32_t Error;
};
struct TFakeStart {
    int Result;
    std::uint32_t Error;
};

// One device control call: its return value, the last error it leaves
// (0: untouched), and whether the driver serves the records (a failed call
// hands nothing back).
struct TFakeDeviceOutcome {
    bool Result = true;
    std::uint32_t Error = 0;
    bool Serve = true;
};

// One record served by the register model, on either path.
struct TFakeTransfer {
    std::uint16_t IoAddress; // the register touched
    std::uint8_t Value;      // the value written, or the value read
    bool Write;
    bool Direct; // a port instruction rather than a device call
};

class TFakeOs final : public TOsApi {
public:
    TFakeOs();
    ~TFakeOs() override;
    TFakeOs(const TFakeOs&) = delete;
    TFakeOs& operator=(const TFakeOs&) = delete;

    // ---- script, set before the connection is built ----
    bool VersionQueryFails = false;
    std::uint32_t PlatformId = 2; // 2 the NT family, 1 the 9x family
    // CreateFileA: by default the device is missing.
    TScripted<TFakeOpen> Opens{{INVALID_HANDLE, WIN_ERROR_FILE_NOT_FOUND}, {}};
    TModule AdvApiModule = FAKE_ADVAPI;      // LoadLibraryA result; 0 to fail
    std::set<std::string> UnresolvedEntries; // entry names GetProcAddress does not find
    TScripted<TFakeScResult> Managers{{FAKE_MANAGER, 0}, {}};
    TScripted<TFakeScResult> Creates{{FAKE_SERVICE, 0}, {}};
    TScripted<TFakeScResult> OpenServices{{FAKE_SERVICE, 0}, {}};
    TScripted<TFakeStart> Starts{{1, 0}, {}};
    // DeleteService: its result and the last error it leaves, as a start's.
    TScripted<TFakeStart> Deletes{{1, 0}, {}};
    // QueryServiceConfigA: what the registration an OpenServiceA found names.
    std::uint32_t RegisteredServiceType = 1; // SERVICE_KERNEL_DRIVER
    std::string RegisteredBinaryPath = "C:\\Program Files\\lpttest\\LPTWDMIO.SYS";
    std::string ExeFileName = "C:\\Program Files\\lpttest\\lpttest.exe";
    // FileSecurity: what a path's owner and access list are; a path not
    // named here is owned by Administrators, with SYSTEM and Administrators
    // in full control and Users reading (Program Files as Windows sets it).
    struct TFakeSecurity {
        std::uint32_t Error = 0;
        std::vector<std::uint8_t> Owner;
        std::vector<std::uint8_t> List;
        bool HasList = true;
    };
    std::map<std::string, TFakeSecurity> Security;

    // ---- the hardware behind the device and the port instructions ----
    // Presence by port constant (LPT1..LPT3). As with the simulator: by
    // default only LPT2 ($378) is present, and a present port powers up with
    // data and control $00 and status $78.
    void SetPortPresent(std::uint8_t port, bool present);
    // The status register is an input: only the outside world sets it.
    void SetStatus(std::uint8_t port, std::uint8_t value);
    // A register as a transfer would read it, without recording.
    std::uint8_t Peek(std::uint8_t port, std::uint8_t reg) const;
    // Sets a register of a present port behind the connection's back.
    void Poke(std::uint8_t port, std::uint8_t reg, std::uint8_t value);
    // Data lines stuck from outside: the bits in mask read as in bits,
    // whatever the latch holds (a bidirectional port left in input mode
    // reads mask $FF). Mask 0 frees them.
    void SetDataStuckBits(std::uint8_t port, std::uint8_t mask, std::uint8_t bits);

    // A loopback plug on every port (1 plus its place in LPT_PLUGS, 0 for
    // none) with a fault on the lines, as the simulator's lptsim plug: the
    // status inputs follow the outputs through the plug's model.
    void SetPlug(unsigned plug, TLptLineFault fault = {});
    // A driver that serves the protocol otherwise (LPTSIM_QUIRK_*), as the
    // simulator's lptsim quirk. Direct port instructions are not affected.
    void SetQuirk(unsigned quirk);
    // Outcomes of the next device control calls, in order; afterwards calls
    // succeed and are served.
    void ScriptDeviceCalls(std::initializer_list<TFakeDeviceOutcome> outcomes);
    // The next count device control calls fail with error, serving nothing.
    void FailNextDeviceCalls(unsigned count, std::uint32_t error);
    // Runs on the calling thread once each device control call is served,
    // outside the fake's lock: the moment between two transfers of one
    // operation, where another thread could act. Set before threads start.
    std::function<void()> AfterDeviceCall;

    // ---- what happened ----
    void SetRecording(bool on);
    std::vector<std::string> Calls() const;
    void ClearCalls();
    std::vector<TFakeTransfer> Transfers() const;
    std::uint64_t DeviceCallCount() const;
    std::uint64_t PortInstructionCount() const;
    // The calling thread's last-error value, read without a recorded call.
    std::uint32_t LastError() const;
    // Handles and modules handed out and not given back yet, by the names
    // the calls show them with ("DEV", "SCM", "SVC", "ADVAPI"), each with
    // how many of it are out.
    std::map<std::string, int> Held() const;
    // Gives back of a handle or module that was not out.
    std::vector<std::string> UnheldReleases() const;

    // ---- TOsApi ----
    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override;
    void SetLastError(std::uint32_t error) override;
    std::uint32_t GetLastError() override;
    THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
    bool DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) override;
    bool CloseHandle(THandle handle) override;
    TModule LoadLibraryA(const char* name) override;
    void* GetProcAddress(TModule module, const char* name) override;
    bool FreeLibrary(TModule module) override;
    std::string ExeName() override;
    std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                               std::vector<std::uint8_t>& list, bool& hasList) override;
    std::uint8_t InPort(std::uint16_t address) override;
    void OutPort(std::uint16_t address, std::uint8_t value) override;

    // The service-manager entry points, reached through the trampolines
    // GetProcAddress hands out.
    TScHandle OpenSCManager(const char* machine, const char* database, std::uint32_t access);
    int CloseServiceHandle(TScHandle handle);
    TScHandle CreateService(TScHandle manager, const char* name, const char* displayName,
                            std::uint32_t access, std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                            std::uint32_t* tagId, const char* dependencies, const char* account,
                            const char* password);
    int StartService(TScHandle service, std::uint32_t argc, const char** argv);
    TScHandle OpenService(TScHandle manager, const char* name, std::uint32_t access);
    int DeleteService(TScHandle service);
    int QueryServiceConfig(TScHandle service, TServiceConfig* config, std::uint32_t size,
                           std::uint32_t* needed);

private:
    struct TPortModel {
        bool Present = false;
        std::uint8_t Data = 0;
        std::uint8_t Status = 0x78;
        std::uint8_t Control = 0;
        std::uint8_t StuckMask = 0;
        std::uint8_t StuckBits = 0;
    };

    void Record(std::string call);          // with FLock held
    void Acquired(const std::string& name); // with FLock held
    void Released(const std::string& name); // with FLock held
    bool ServeDeviceCall(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned);
    TPortModel* PortAt(std::uint16_t ioAddress, unsigned& reg);
    std::uint8_t ReadRegister(std::uint16_t ioAddress);
    void WriteRegister(std::uint16_t ioAddress, std::uint8_t value);
    static std::uint16_t PortBase(std::uint8_t port);

    mutable std::mutex FLock;
    bool FRecording = true;
    TFakeOs* FPrevious = nullptr; // the current fake before this one
    std::vector<std::string> FCalls;
    std::vector<TFakeTransfer> FTransfers;
    std::map<std::string, int> FHeld;
    std::vector<std::string> FUnheldReleases;
    std::deque<TFakeDeviceOutcome> FDeviceOutcomes;
    std::uint64_t FDeviceCalls = 0;
    std::uint64_t FPortInstructions = 0;
    TPortModel FPorts[3];
    unsigned FPlug = 0;
    TLptLineFault FFault{};
    unsigned FQuirk = 0;
};

// A connection in device mode over os (NT family, device open at the first
// attempt), with the start-up probes already forgotten by the recorder.
std::unique_ptr<TLptPortConnection> OpenFakeConnection(TFakeOs& os);
// A connection in direct mode: 9x family, no device.
std::unique_ptr<TLptPortConnection> OpenFakeDirectConnection(TFakeOs& os);

// The fake and an open device-mode connection over it, in one declaration.
struct TFakeLpt {
    TFakeOs Os;
    std::unique_ptr<TLptPortConnection> Connection = OpenFakeConnection(Os);
};

} // namespace lpt
