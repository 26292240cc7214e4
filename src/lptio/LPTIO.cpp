#include "lptio/LPTIO.h"

namespace lpt {

namespace {

// OSVERSIONINFOA as the version query expects it.
constexpr std::uint32_t VERSION_INFO_SIZE = 148;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// Device open: read and write, shared both ways, existing device only,
// synchronous handle.
constexpr std::uint32_t DEVICE_ACCESS = 0xC0000000; // GENERIC_READ | GENERIC_WRITE
constexpr std::uint32_t DEVICE_SHARE_MODE = 3;      // FILE_SHARE_READ | FILE_SHARE_WRITE
constexpr std::uint32_t DEVICE_DISPOSITION = 3;     // OPEN_EXISTING
constexpr std::uint32_t DEVICE_ATTRIBUTES = 0x80;   // FILE_ATTRIBUTE_NORMAL

constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 1;
constexpr std::uint32_t SERVICE_DEMAND_START = 3;
constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;

template <typename TEntry> TEntry Resolve(TOsApi& os, TModule module, const char* name) {
    return reinterpret_cast<TEntry>(os.GetProcAddress(module, name));
}

} // namespace

TLptPortConnection::TLptPortConnection(TOsApi& os) : FOs(os) {
    FHandle = INVALID_HANDLE;
    FServiceStarted = false;
    FAdvApi = 0;

    // A platform the query cannot name is treated as NT: raw port
    // instructions on an NT kernel would only fault.
    std::uint32_t platformId = 0;
    const bool versionKnown = FOs.QueryVersion(VERSION_INFO_SIZE, platformId);
    FIsNT = !versionKnown || platformId == VER_PLATFORM_WIN32_NT;

    FHandle = OpenDevice();

    // On the 9x family a missing device is final: the port instructions
    // take over. On NT the driver may only be unregistered or stopped.
    if (FHandle == INVALID_HANDLE && FIsNT) {
        InstallDriverService();
        // The open's last error stays for the caller to report.
        FHandle = OpenDevice();
    }

    if (IsOpen()) {
        FLpt1Present = IsPortPresent(LPT1);
        FLpt2Present = IsPortPresent(LPT2);
        FLpt3Present = IsPortPresent(LPT3);
    }
}

TLptPortConnection::~TLptPortConnection() {
    if (FHandle != INVALID_HANDLE)
        FOs.CloseHandle(FHandle);

    if (FServiceStarted && FIsNT && FAdvApi != 0) {
        // A registration that was there before this run belongs to another
        // installation; only our own is removed. No stop request: the
        // manager removes the marked service once the driver stops.
        if (FServiceCreated)
            DeleteDriverService();
        FOs.FreeLibrary(FAdvApi);
    }
}

THandle TLptPortConnection::OpenDevice() {
    FOs.SetLastError(0);
    return FOs.CreateFileA(LPT_DEVICE_NAME, DEVICE_ACCESS, DEVICE_SHARE_MODE, DEVICE_DISPOSITION,
                           DEVICE_ATTRIBUTES);
}

bool TLptPortConnection::ResolveServiceEntries() {
    FOpenSCManager = Resolve<TOpenSCManagerA>(FOs, FAdvApi, "OpenSCManagerA");
    FCloseServiceHandle = Resolve<TCloseServiceHandle>(FOs, FAdvApi, "CloseServiceHandle");
    FCreateService = Resolve<TCreateServiceA>(FOs, FAdvApi, "CreateServiceA");
    FStartService = Resolve<TStartServiceA>(FOs, FAdvApi, "StartServiceA");
    FOpenService = Resolve<TOpenServiceA>(FOs, FAdvApi, "OpenServiceA");
    FDeleteService = Resolve<TDeleteService>(FOs, FAdvApi, "DeleteService");
    return FOpenSCManager != nullptr && FCloseServiceHandle != nullptr && FCreateService != nullptr &&
           FStartService != nullptr && FOpenService != nullptr && FDeleteService != nullptr;
}

std::string TLptPortConnection::DriverDirectory(const std::string& exeName) {
    const std::size_t slash = exeName.rfind('\\');
    return slash == std::string::npos ? std::string() : exeName.substr(0, slash + 1);
}

void TLptPortConnection::InstallDriverService() {
    FAdvApi = FOs.LoadLibraryA(LPT_ADVAPI_NAME);
    if (FAdvApi == 0)
        return;
    // Every NT advapi32 exports all six; a stripped-down one must not make
    // the install step call through a null pointer.
    if (!ResolveServiceEntries())
        return;

    TScHandle manager = FOpenSCManager(nullptr, nullptr, LPT_SCM_ACCESS);
    if (manager == nullptr)
        return;

    FDriverPath = DriverDirectory(FOs.ExeName()) + LPT_DRIVER_FILE_NAME;

    TScHandle service =
        FCreateService(manager, LPT_SERVICE_NAME, LPT_SERVICE_DISPLAY_NAME, LPT_SERVICE_ACCESS,
                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, FDriverPath.c_str(),
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    FServiceCreated = service != nullptr;
    // Registration fails for an existing service too; that one is started
    // as it is.
    if (service == nullptr)
        service = FOpenService(manager, LPT_SERVICE_NAME, LPT_SERVICE_ACCESS);

    if (service != nullptr) {
        FServiceStatus = 0;
        // A failed start is not final: the driver may already be running,
        // and the reopen tells.
        FStartService(service, 0, reinterpret_cast<const char**>(&FServiceStatus));
        FServiceStarted = true;
        FCloseServiceHandle(service);
    }
    FCloseServiceHandle(manager);
}

void TLptPortConnection::DeleteDriverService() {
    TScHandle manager = FOpenSCManager(nullptr, nullptr, LPT_SCM_ACCESS);
    if (manager == nullptr)
        return;
    TScHandle service = FOpenService(manager, LPT_SERVICE_NAME, LPT_SERVICE_ACCESS);
    if (service != nullptr) {
        FDeleteService(service);
        FCloseServiceHandle(service);
    }
    FCloseServiceHandle(manager);
}

bool TLptPortConnection::IsOpen() const {
    return !(FHandle == INVALID_HANDLE && FIsNT);
}

std::uint16_t TLptPortConnection::IoAddress(std::uint8_t addressByte) {
    return LptIoAddressOf(addressByte);
}

bool TLptPortConnection::DeviceTransfer(std::uint32_t code, TPortTransfer* batch, std::uint32_t count) {
    const std::uint32_t size = count * static_cast<std::uint32_t>(sizeof(TPortTransfer));
    std::uint32_t returned = 0;
    FOs.SetLastError(0);
    // The driver reports through the thread's last error; neither the call's
    // result nor the returned count says more.
    FOs.DeviceIoControl(FHandle, code, batch, size, batch, size, &returned);
    return FOs.GetLastError() == 0;
}

// A batch is the same in every mode: 1 to LPT_MAX_BATCH records. The driver
// refuses a longer one, and its byte size could even wrap the call's 32-bit
// length to a short one, part of the batch served and success reported.
static_assert(LPT_MAX_BATCH <= UINT32_MAX / sizeof(TPortTransfer), "a full batch's size fits a call");

static bool IsBatchCount(std::uint32_t count) {
    return count > 0 && count <= LPT_MAX_BATCH;
}

bool TLptPortConnection::ReadPorts(TPortTransfer* batch, std::uint32_t count) {
    if (!IsBatchCount(count) || !IsOpen())
        return false;
    if (FHandle != INVALID_HANDLE)
        return DeviceTransfer(IOCTL_LPT_READ, batch, count);
    for (std::uint32_t i = 0; i < count; ++i)
        batch[i].Value = InPort(IoAddress(batch[i].Address));
    return true;
}

bool TLptPortConnection::WritePorts(const TPortTransfer* batch, std::uint32_t count) {
    if (!IsBatchCount(count) || !IsOpen())
        return false;
    if (FHandle != INVALID_HANDLE) {
        // The protocol passes one buffer both ways; the driver leaves the
        // records of a write batch as they were.
        return DeviceTransfer(IOCTL_LPT_WRITE, const_cast<TPortTransfer*>(batch), count);
    }
    for (std::uint32_t i = 0; i < count; ++i)
        OutPort(IoAddress(batch[i].Address), batch[i].Value);
    return true;
}

std::uint8_t TLptPortConnection::ReadPort(std::uint8_t port, std::uint8_t reg) {
    TPortTransfer record{static_cast<std::uint8_t>(port | reg), 0};
    ReadPorts(&record, 1);
    return record.Value;
}

bool TLptPortConnection::ReadPort(std::uint8_t port, std::uint8_t reg, std::uint8_t& value) {
    TPortTransfer record{static_cast<std::uint8_t>(port | reg), 0};
    const bool ok = ReadPorts(&record, 1);
    value = ok ? record.Value : 0;
    return ok;
}

bool TLptPortConnection::WritePort(std::uint8_t port, std::uint8_t reg, std::uint8_t value) {
    TPortTransfer record{static_cast<std::uint8_t>(port | reg), value};
    return WritePorts(&record, 1);
}

bool TLptPortConnection::IsPortPresent(std::uint8_t port) {
    const std::uint8_t saved = ReadPort(port, LPT_DATA);
    // Walk the data latch through $00, $55 and $AA; every write happens even
    // after a failed read-back, so the port always ends on its old value.
    WritePort(port, LPT_DATA, 0x00);
    bool ok = ReadPort(port, LPT_DATA) == 0x00;
    WritePort(port, LPT_DATA, 0x55);
    if (ok)
        ok = ReadPort(port, LPT_DATA) == 0x55;
    WritePort(port, LPT_DATA, 0xAA);
    if (ok)
        ok = ReadPort(port, LPT_DATA) == 0xAA;
    WritePort(port, LPT_DATA, saved);
    if (ok)
        return true;

    // A data latch that does not hold (a bidirectional port left in input
    // mode, say) can still show a live control or status register; an open
    // bus reads $FF, a dead one $00.
    const std::uint8_t control = ReadPort(port, LPT_CONTROL);
    if (control != 0x00 && control != 0xFF)
        return true;
    const std::uint8_t status = ReadPort(port, LPT_STATE);
    return status != 0x00 && status != 0xFF;
}

std::uint8_t TLptPortConnection::InPort(std::uint16_t address) {
    return FOs.InPort(address);
}

void TLptPortConnection::OutPort(std::uint16_t address, std::uint8_t value) {
    FOs.OutPort(address, value);
}

} // namespace lpt
