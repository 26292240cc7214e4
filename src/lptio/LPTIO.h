// Unit LPTIO: access to the registers of the three standard parallel ports,
// through the LPTWDMIO.SYS driver device or, on the 9x family without it,
// through the processor's own port instructions.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "TDiagLog.h"
#include "TOsApi.h"
#include "lptproto.h"

namespace lpt {

// Port constants: the selector already in the high half of the address byte.
inline constexpr std::uint8_t LPT1 = 0x10; // base $3BC
inline constexpr std::uint8_t LPT2 = 0x20; // base $378
inline constexpr std::uint8_t LPT3 = 0x30; // base $278

// Register constants.
inline constexpr std::uint8_t LPT_DATA = 0;
inline constexpr std::uint8_t LPT_STATE = 1;
inline constexpr std::uint8_t LPT_CONTROL = 2;

// Control-register bits.
inline constexpr std::uint8_t CTRL_STROBE = 1;   // pin 1, inverted by the port
inline constexpr std::uint8_t CTRL_AUTOFEED = 2; // pin 14, inverted
inline constexpr std::uint8_t CTRL_INIT = 4;     // pin 16, not inverted
inline constexpr std::uint8_t CTRL_SELECTIN = 8; // pin 17, inverted

inline constexpr const char* LPT_SERVICE_NAME = "lptwdmio";
inline constexpr const char* LPT_SERVICE_DISPLAY_NAME = "LPT port direct access service";
inline constexpr std::uint32_t LPT_SCM_ACCESS = 0xF003F;     // SC_MANAGER_ALL_ACCESS
inline constexpr std::uint32_t LPT_SERVICE_ACCESS = 0xF01FF; // SERVICE_ALL_ACCESS
inline constexpr const char* LPT_DRIVER_FILE_NAME = "LPTWDMIO.SYS";
inline constexpr const char* LPT_ADVAPI_NAME = "ADVAPI32.DLL";

// The service manager's entry points, taken from LPT_ADVAPI_NAME at run time
// by these names, in this order. The build checks each name against what the
// oldest supported Windows exports, reading this table.
enum TServiceEntry : int {
    SE_OPEN_SC_MANAGER,
    SE_CLOSE_SERVICE_HANDLE,
    SE_CREATE_SERVICE,
    SE_START_SERVICE,
    SE_OPEN_SERVICE,
    SE_DELETE_SERVICE,
    SE_COUNT
};
inline constexpr const char* LPT_SERVICE_ENTRIES[] = {
    "OpenSCManagerA", "CloseServiceHandle", "CreateServiceA",
    "StartServiceA",  "OpenServiceA",       "DeleteService",
};
static_assert(std::size(LPT_SERVICE_ENTRIES) == SE_COUNT, "one name for each service entry point");
// Looked up only for the diagnostic log, when the start takes a registration
// that was there before: what it names (checked against the oldest
// supported Windows like the six).
inline constexpr const char* LPT_LOG_SERVICE_ENTRIES[] = {"QueryServiceConfigA"};

class TFailureLog;

using TPortTransfer = TPortTransferRecord;
static_assert(sizeof(TPortTransfer) == 2, "a transfer record is two bytes on the wire");

struct TLptConnectionOptions {
    // The start-up probe of the three ports (writes $00, $55, $AA and the
    // restore to each data register); lptctl turns it off when it knows its port.
    bool Probe = true;
    // Delete a registration this connection made right after the start
    // request, whether the start succeeded or not: the service manager keeps
    // a running driver and drops the record when it stops, so nothing is
    // left however the process ends (lptctl). The window deletes at destruction.
    bool DeleteRegistrationAfterStart = false;
};

class TLptPortConnection {
public:
    // Construction never fails on the system's account; IsOpen tells the
    // outcome, and when it is false the calling thread's last-error value is
    // that of the device open. An exception from the log or the memory
    // passes on to the caller once each handle, module and registration
    // taken so far is given back.
    // With a log, every step of construction and destruction, every probe
    // and every failed transfer is written to it; null writes nothing and
    // makes no call beyond the ones without it.
    explicit TLptPortConnection(TOsApi& os = SystemOs(), TDiagLog* log = nullptr,
                                TLptConnectionOptions options = {});
    ~TLptPortConnection();
    TLptPortConnection(const TLptPortConnection&) = delete;
    TLptPortConnection& operator=(const TLptPortConnection&) = delete;

    bool IsOpen() const;

    // A batch of 1 to LPT_MAX_BATCH records; any other count is refused
    // before anything is sent.
    bool ReadPorts(TPortTransfer* batch, std::uint32_t count);
    bool WritePorts(const TPortTransfer* batch, std::uint32_t count);
    // The value read, 0 when nothing was read.
    std::uint8_t ReadPort(std::uint8_t port, std::uint8_t reg);
    // The same read, telling whether it succeeded; value is 0 when it did not.
    bool ReadPort(std::uint8_t port, std::uint8_t reg, std::uint8_t& value);
    bool WritePort(std::uint8_t port, std::uint8_t reg, std::uint8_t value);
    bool IsPortPresent(std::uint8_t port);
    // One call to the driver with any control code and lengths, for the
    // self-tests that send it what the operations above never do: buffer
    // goes in (inLength bytes) and comes back (outLength bytes), its records
    // unchecked. True when the call left no last error, the protocol's sign
    // of success; returned is the count the call gave back. Without the
    // device (the port instructions, or no connection) nothing is sent:
    // false, returned 0, the last error as it was. A failure of one of the
    // protocol's two codes with a whole record goes to the log as a
    // transfer's does; other calls are not logged. LastError() reads the
    // call's error either way.
    bool DeviceCall(std::uint32_t code, void* buffer, std::uint32_t inLength, std::uint32_t outLength,
                    std::uint32_t& returned);
    // The calling thread's last-error value: after a transfer that failed,
    // the system's reason, whatever the log did while it told of it.
    std::uint32_t LastError() const { return FOs.GetLastError(); }

    std::uint8_t InPort(std::uint16_t address);
    void OutPort(std::uint16_t address, std::uint8_t value);

    // I/O address of a record's register on the direct path.
    static std::uint16_t IoAddress(std::uint8_t addressByte);

    // The ports the start-up probe found.
    bool Lpt1Present() const { return FLpt1Present; }
    bool Lpt2Present() const { return FLpt2Present; }
    bool Lpt3Present() const { return FLpt3Present; }
    // The deletion of the registration this connection made failed right
    // after the start (DeleteRegistrationAfterStart); the error is the
    // system's reason. The destructor does not try again.
    bool RegistrationDeleteFailed() const { return FRegistrationDeleteFailed; }
    // The program's folder (UTF-8) when the ANSI code page has no spelling
    // for it and it has no short name, so nothing was registered; else empty.
    const std::string& UnspelledFolder() const { return FUnspelledFolder; }
    std::uint32_t RegistrationDeleteError() const { return FRegistrationDeleteError; }

private:
    // The rest of the state construction fixed, read by the tests
    // (tests/unit/support/TLptPortConnectionTestAccess.h).
    friend struct TLptPortConnectionTestAccess;

    // The construction: open, register, start, reopen, probe.
    void Start();
    // What Start took, given back when it threw.
    void GiveBack();
    THandle OpenDevice();
    // Writes line to the log, if any; with withError, the last error after it.
    void Note(const std::string& line, bool withError = true);
    void InstallDriverService();
    bool ResolveServiceEntries();
    void NoteRegistration(TScHandle service);
    std::string BesideTheProgram(const std::string& imagePath);
    void NoteDriverAccess(const std::string& directory);
    void NoteDriverDrive(const std::string& folder, const std::string& root);
    void DeleteDriverService();
    bool DeviceTransfer(std::uint32_t code, TPortTransfer* batch, std::uint32_t count);
    static std::string DriverDirectory(const std::string& exeName);

    TOsApi& FOs;
    THandle FHandle = INVALID_HANDLE;
    bool FIsNT = false;
    bool FServiceStarted = false;
    TModule FAdvApi = 0;
    std::string FDriverPath;
    std::string FUnspelledFolder;
    std::uint32_t FServiceStatus = 0;
    TOpenSCManagerA FOpenSCManager = nullptr;
    TCloseServiceHandle FCloseServiceHandle = nullptr;
    TCreateServiceA FCreateService = nullptr;
    TStartServiceA FStartService = nullptr;
    TOpenServiceA FOpenService = nullptr;
    TDeleteService FDeleteService = nullptr;
    bool FLpt1Present = false;
    bool FLpt2Present = false;
    bool FLpt3Present = false;
    // The service handle came from this connection's own registration, so
    // the registration is ours to delete at destruction.
    bool FServiceCreated = false;
    const TLptConnectionOptions FOptions;
    // Its deletion was asked right after the start, whatever came of it.
    bool FDeletedAfterStart = false;
    bool FRegistrationDeleteFailed = false;
    std::uint32_t FRegistrationDeleteError = 0;
    TDiagLog* const FLog;
    // Failed transfers, counted per call, register and error; null without a log.
    std::unique_ptr<TFailureLog> FFailures;
};

} // namespace lpt
