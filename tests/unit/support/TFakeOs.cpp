/*
 * Answers the system calls of TOsApi from memory: three modelled parallel ports, a device that
 * serves batches of register transfers, and a service manager whose results the test scripts.
 * Device calls and port instructions end in the same register model, so a value written one way
 * can be read back the other way. Service calls come in through plain entry points that
 * GetProcAddress hands out and that pass them to the current fake. Methods that touch shared state
 * take FLock and helpers such as Record and ReadRegister run under it, while the last error is
 * kept per thread. A test scripts outcomes first, makes its calls, then reads back the recorded
 * calls, transfers and held handles.
 */
#include "TFakeOs.h"

#include "TSecurityBytes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lpt {

namespace {

// ServeDeviceCall refuses a misshapen call with one of these, checking handle, code, input and
// output room in that order, so a call wrong in two ways reports the first.
constexpr std::uint32_t WIN_ERROR_INVALID_FUNCTION = 1;
constexpr std::uint32_t WIN_ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t WIN_ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t WIN_ERROR_INSUFFICIENT_BUFFER = 122;

// The fake the service-manager trampolines land in.
std::atomic<TFakeOs*> GCurrent{nullptr};

// Win32 keeps the last error per thread; so does the fake, so that one
// thread's failed transfer is never judged by another's.
thread_local std::uint32_t GLastError = 0;

// The pointer is loaded anew on each call, so an entry address resolved through one fake reaches
// whichever fake is current when it is called, not the one that handed it out.
TFakeOs& Current() {
    TFakeOs* os = GCurrent.load();
    if (os == nullptr)
        throw std::logic_error("service entry point called with no TFakeOs alive");
    return *os;
}

// The entry points are plain functions with no object to carry, so each finds its fake through
// Current(). They take no lock and record nothing; the method they land in does both.
TScHandle LPT_WINAPI FakeOpenSCManagerA(const char* machine, const char* database, std::uint32_t access) {
    return Current().OpenSCManager(machine, database, access);
}
int LPT_WINAPI FakeCloseServiceHandle(TScHandle handle) {
    return Current().CloseServiceHandle(handle);
}
TScHandle LPT_WINAPI FakeCreateServiceA(TScHandle manager, const char* name, const char* displayName,
                                        std::uint32_t access, std::uint32_t serviceType,
                                        std::uint32_t startType, std::uint32_t errorControl,
                                        const char* binaryPath, const char* loadOrderGroup,
                                        std::uint32_t* tagId, const char* dependencies, const char* account,
                                        const char* password) {
    return Current().CreateService(manager, name, displayName, access, serviceType, startType, errorControl,
                                   binaryPath, loadOrderGroup, tagId, dependencies, account, password);
}
int LPT_WINAPI FakeStartServiceA(TScHandle service, std::uint32_t argc, const char** argv) {
    return Current().StartService(service, argc, argv);
}
TScHandle LPT_WINAPI FakeOpenServiceA(TScHandle manager, const char* name, std::uint32_t access) {
    return Current().OpenService(manager, name, access);
}
int LPT_WINAPI FakeDeleteService(TScHandle service) {
    return Current().DeleteService(service);
}
int LPT_WINAPI FakeQueryServiceConfigA(TScHandle service, TServiceConfig* config, std::uint32_t size,
                                       std::uint32_t* needed) {
    return Current().QueryServiceConfig(service, config, size, needed);
}

// Typed once here, so a trampoline whose signature drifts from the entry
// point type stops the build.
struct TEntry {
    const char* Name;
    void* Address;
};
// Each use names TFn explicitly, so the compiler checks the trampoline against that type before
// the cast to void* drops it. Letting TFn be deduced would accept any signature.
template <typename TFn> void* EntryAddress(TFn fn) {
    return reinterpret_cast<void*>(fn);
}
const TEntry ENTRIES[] = {
    {"OpenSCManagerA", EntryAddress<TOpenSCManagerA>(&FakeOpenSCManagerA)},
    {"CloseServiceHandle", EntryAddress<TCloseServiceHandle>(&FakeCloseServiceHandle)},
    {"CreateServiceA", EntryAddress<TCreateServiceA>(&FakeCreateServiceA)},
    {"StartServiceA", EntryAddress<TStartServiceA>(&FakeStartServiceA)},
    {"OpenServiceA", EntryAddress<TOpenServiceA>(&FakeOpenServiceA)},
    {"DeleteService", EntryAddress<TDeleteService>(&FakeDeleteService)},
    {"QueryServiceConfigA", EntryAddress<TQueryServiceConfigA>(&FakeQueryServiceConfigA)},
};

// Digits is a minimum width padded with zeros, and 0 means no padding: Hex(5) gives $5, Hex(5, 2)
// gives $05, and a longer value is never cut.
std::string Hex(std::uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

std::string Text(const char* text) {
    return text == nullptr ? "null" : text;
}

// The name is also the key under which Acquired and Released count the handle, so opening and
// closing must turn the same handle into the same text.
std::string DeviceName(THandle handle) {
    if (handle == FAKE_DEVICE)
        return "DEV";
    if (handle == INVALID_HANDLE)
        return "-1";
    return Hex(static_cast<std::uint32_t>(handle));
}

std::string ScName(TScHandle handle) {
    if (handle == nullptr)
        return "null";
    if (handle == FAKE_MANAGER)
        return "SCM";
    if (handle == FAKE_SERVICE)
        return "SVC";
    return Hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

std::string ModuleName(TModule module) {
    return module == FAKE_ADVAPI ? "ADVAPI" : Hex(static_cast<std::uint32_t>(module));
}

std::string CodeName(std::uint32_t code) {
    if (code == IOCTL_LPT_READ)
        return "READ";
    if (code == IOCTL_LPT_WRITE)
        return "WRITE";
    return Hex(code);
}

// Two bytes $10 and $FF give [10 FF], a size of 0 gives [], and a null buffer gives null whatever
// its size, so the record tells an empty buffer from a missing one.
std::string Bytes(const void* buffer, std::uint32_t size) {
    if (buffer == nullptr)
        return "null";
    std::string text = "[";
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < size; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
        if (i > 0)
            text += ' ';
        text += byte;
    }
    return text + "]";
}

} // namespace

TFakeOs::TFakeOs() {
    // Index 1 is LPT2, by the order of the table in PortAt.
    FPorts[1].Present = true;
    // Clears the last error of the constructing thread only; the value is thread-local, so other
    // threads keep theirs.
    GLastError = 0;
    // The newest fake takes over the service entry points and remembers the one before it for the
    // destructor to restore.
    FPrevious = GCurrent.exchange(this);
}

TFakeOs::~TFakeOs() {
    // The exchange takes effect only while this fake is still the current one; if a newer fake has
    // taken over, it stays current. A failed exchange overwrites its first argument, hence the
    // local copy.
    TFakeOs* self = this;
    // A fake made and gone inside another's life hands the entry points back.
    GCurrent.compare_exchange_strong(self, FPrevious);
}

// Takes no lock itself: callers already hold FLock, which also keeps the order of the record the
// same as the order of the calls.
void TFakeOs::Record(std::string call) {
    if (FRecording)
        FCalls.push_back(std::move(call));
}

void TFakeOs::Acquired(const std::string& name) {
    ++FHeld[name];
}

// Balances Acquired by name. A release with no matching acquire is noted in FUnheldReleases
// instead of failing the call, so the test finds a double close afterwards.
void TFakeOs::Released(const std::string& name) {
    const auto held = FHeld.find(name);
    if (held == FHeld.end()) {
        FUnheldReleases.push_back(name);
        return;
    }
    // An entry goes when its count reaches zero, so an empty Held() means everything was given
    // back. With DEV acquired twice, one release leaves it at 1 and the second removes it.
    if (--held->second == 0)
        FHeld.erase(held);
}

// ---- register model ----

std::uint16_t TFakeOs::PortBase(std::uint8_t port) {
    switch (port) {
    case LPT1:
        return BASE_LPT1;
    case LPT2:
        return BASE_LPT2;
    case LPT3:
        return BASE_LPT3;
    default:
        throw std::invalid_argument("not a port constant");
    }
}

TFakeOs::TPortModel* TFakeOs::PortAt(std::uint16_t ioAddress, unsigned& reg) {
    static const std::uint8_t PORTS[] = {LPT1, LPT2, LPT3};
    for (int i = 0; i < 3; ++i) {
        const std::uint16_t base = PortBase(PORTS[i]);
        // Each port owns eight addresses from its base: with the base $3BC, address $3BE gives reg
        // 2 and $3C4 is already outside. The position in PORTS is also the index into FPorts, so
        // both must keep the same order.
        if (ioAddress >= base && ioAddress < base + 8) {
            reg = ioAddress - base;
            return &FPorts[i];
        }
    }
    // On no match reg is left as the caller set it, so it may be used only after the pointer is
    // checked.
    return nullptr;
}

// An absent port or a register beyond control reads like an open bus.
std::uint8_t TFakeOs::ReadRegister(std::uint16_t ioAddress) {
    unsigned reg = 0;
    const TPortModel* model = PortAt(ioAddress, reg);
    if (model == nullptr || !model->Present)
        return 0xFF;
    switch (reg) {
    case LPT_DATA:
        // Stuck lines override what was written, while Data keeps the written value. With Data
        // $55, StuckMask $0F and StuckBits $03, the read gives $50 | $03 = $53.
        return static_cast<std::uint8_t>((model->Data & ~model->StuckMask) |
                                         (model->StuckBits & model->StuckMask));
    case LPT_STATE:
        // Status is worked out at each read from the port's data and control, so a write to either
        // can show here at once. The plug gets Data as written, without the stuck bits.
        return LptPlugStatus(FPlug, &FFault, model->Data, model->Control, model->Status);
    case LPT_CONTROL:
        return model->Control;
    default:
        return 0xFF;
    }
}

// One plug and one fault serve all three ports; each port's own data, control and status are
// passed in when its status is read.
void TFakeOs::SetPlug(unsigned plug, TLptLineFault fault) {
    std::lock_guard lock(FLock);
    FPlug = plug;
    FFault = fault;
}

void TFakeOs::SetQuirk(unsigned quirk) {
    std::lock_guard lock(FLock);
    FQuirk = quirk;
}

void TFakeOs::WriteRegister(std::uint16_t ioAddress, std::uint8_t value) {
    unsigned reg = 0;
    TPortModel* model = PortAt(ioAddress, reg);
    if (model == nullptr || !model->Present)
        return;
    // A write to the status register or beyond control is dropped. Only SetStatus and Poke change
    // the stored status.
    if (reg == LPT_DATA)
        model->Data = value;
    else if (reg == LPT_CONTROL)
        model->Control = value;
}

void TFakeOs::SetPortPresent(std::uint8_t port, bool present) {
    std::lock_guard lock(FLock);
    unsigned reg = 0;
    // PortBase throws on anything but the three port constants, so PortAt finds a port here and
    // its result needs no null check.
    PortAt(PortBase(port), reg)->Present = present;
}

void TFakeOs::SetStatus(std::uint8_t port, std::uint8_t value) {
    std::lock_guard lock(FLock);
    unsigned reg = 0;
    PortAt(PortBase(port), reg)->Status = value;
}

std::uint8_t TFakeOs::Peek(std::uint8_t port, std::uint8_t reg) const {
    std::lock_guard lock(FLock);
    // ReadRegister is not const because PortAt returns a model that can be changed; reading
    // changes nothing, so the cast keeps Peek const. Peek sees what a driver read would: stuck
    // bits, plug and $FF for an absent port.
    return const_cast<TFakeOs*>(this)->ReadRegister(static_cast<std::uint16_t>(PortBase(port) + reg));
}

// Sets a register from the device's side, without a call record or a transfer. Unlike
// WriteRegister it can set the status too, and on an absent port it does nothing.
void TFakeOs::Poke(std::uint8_t port, std::uint8_t reg, std::uint8_t value) {
    std::lock_guard lock(FLock);
    unsigned index = 0;
    TPortModel* model = PortAt(static_cast<std::uint16_t>(PortBase(port) + reg), index);
    if (!model->Present)
        return;
    if (reg == LPT_DATA)
        model->Data = value;
    else if (reg == LPT_STATE)
        model->Status = value;
    else if (reg == LPT_CONTROL)
        model->Control = value;
}

void TFakeOs::SetDataStuckBits(std::uint8_t port, std::uint8_t mask, std::uint8_t bits) {
    std::lock_guard lock(FLock);
    unsigned reg = 0;
    TPortModel* model = PortAt(PortBase(port), reg);
    model->StuckMask = mask;
    model->StuckBits = bits;
}

// Outcomes are appended and used up in order, one for each call of the right shape, so several
// scripts can be chained before the calls are made.
void TFakeOs::ScriptDeviceCalls(std::initializer_list<TFakeDeviceOutcome> outcomes) {
    std::lock_guard lock(FLock);
    FDeviceOutcomes.insert(FDeviceOutcomes.end(), outcomes.begin(), outcomes.end());
}

void TFakeOs::FailNextDeviceCalls(unsigned count, std::uint32_t error) {
    std::lock_guard lock(FLock);
    // Each outcome is a failure that is not served: the call returns false with this error, and
    // neither the registers nor the caller's buffers change.
    for (unsigned i = 0; i < count; ++i)
        FDeviceOutcomes.push_back({false, error, false});
}

// ---- what happened ----

void TFakeOs::SetRecording(bool on) {
    std::lock_guard lock(FLock);
    FRecording = on;
}

std::vector<std::string> TFakeOs::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}

// Starts a fresh record of calls and transfers. The call counters, held handles and unheld
// releases go on, so a leak from before the clearing still shows.
void TFakeOs::ClearCalls() {
    std::lock_guard lock(FLock);
    FCalls.clear();
    FTransfers.clear();
}

std::vector<TFakeTransfer> TFakeOs::Transfers() const {
    std::lock_guard lock(FLock);
    return FTransfers;
}

std::uint64_t TFakeOs::DeviceCallCount() const {
    std::lock_guard lock(FLock);
    return FDeviceCalls;
}

std::uint64_t TFakeOs::PortInstructionCount() const {
    std::lock_guard lock(FLock);
    return FPortInstructions;
}

// Reads the calling thread's value without recording, so a test can look at it without adding a
// GetLastError to the calls it checks.
std::uint32_t TFakeOs::LastError() const {
    return GLastError;
}

std::map<std::string, int> TFakeOs::Held() const {
    std::lock_guard lock(FLock);
    return FHeld;
}

std::vector<std::string> TFakeOs::UnheldReleases() const {
    std::lock_guard lock(FLock);
    return FUnheldReleases;
}

// ---- TOsApi ----

bool TFakeOs::QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) {
    std::lock_guard lock(FLock);
    Record("GetVersionEx(" + std::to_string(versionInfoSize) + ")");
    // A failed query leaves platformId as the caller had it.
    if (VersionQueryFails)
        return false;
    platformId = PlatformId;
    return true;
}

void TFakeOs::SetLastError(std::uint32_t error) {
    std::lock_guard lock(FLock);
    Record("SetLastError(" + std::to_string(error) + ")");
    GLastError = error;
}

std::uint32_t TFakeOs::GetLastError() {
    std::lock_guard lock(FLock);
    Record("GetLastError");
    return GLastError;
}

THandle TFakeOs::CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                             std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
    std::lock_guard lock(FLock);
    Record("CreateFileA(" + Text(fileName) + ", " + Hex(access) + ", " + std::to_string(shareMode) + ", " +
           std::to_string(creationDisposition) + ", " + Hex(flagsAndAttributes) + ")");
    const TFakeOpen open = Opens.Take();
    // Error and handle are scripted apart: an error of 0 leaves the last error as it was, and a
    // valid handle may come together with an error.
    if (open.Error != 0)
        GLastError = open.Error;
    if (open.Handle != INVALID_HANDLE)
        Acquired(DeviceName(open.Handle));
    return open.Handle;
}

bool TFakeOs::DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                              void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    const bool result = ServeDeviceCall(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned);
    // The hook runs after ServeDeviceCall has let go of FLock, so it can call back into the fake,
    // for example to change a status between two transfers. Calling it under the lock would block
    // on the fake's own mutex.
    if (AfterDeviceCall)
        AfterDeviceCall();
    return result;
}

bool TFakeOs::ServeDeviceCall(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                              void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    std::lock_guard lock(FLock);
    // Counted before any check and whether or not recording is on, so refused calls count too.
    ++FDeviceCalls;
    if (FRecording) {
        // Any departure from the protocol's call shape shows in the record.
        std::string call =
            "DeviceIoControl(" + DeviceName(device) + ", " + CodeName(code) + ", " + Bytes(inBuffer, inSize);
        if (outBuffer != inBuffer)
            call += ", out elsewhere";
        if (outSize != inSize)
            call += ", out size " + std::to_string(outSize);
        if (bytesReturned == nullptr)
            call += ", no count";
        else if (*bytesReturned != 0)
            call += ", count not cleared";
        FCalls.push_back(call + ")");
    }

    // A call of the wrong shape is refused before anything is served, and
    // a scripted outcome waits for the next call of the right shape.
    if (device != FAKE_DEVICE) {
        GLastError = WIN_ERROR_INVALID_HANDLE;
        return false;
    }
    if (code != IOCTL_LPT_READ && code != IOCTL_LPT_WRITE) {
        GLastError = WIN_ERROR_INVALID_FUNCTION;
        return false;
    }
    // The size must be a whole number of records, at least one and at most LPT_MAX_BATCH.
    if (inBuffer == nullptr || inSize == 0 || inSize % sizeof(TPortTransferRecord) != 0 ||
        inSize > LPT_MAX_BATCH * sizeof(TPortTransferRecord)) {
        GLastError = WIN_ERROR_INVALID_PARAMETER;
        return false;
    }
    // Only a read needs the output room, since its values come back there; a write may pass a
    // smaller output.
    if (code == IOCTL_LPT_READ && outSize < inSize) {
        GLastError = WIN_ERROR_INSUFFICIENT_BUFFER;
        return false;
    }

    TFakeDeviceOutcome outcome;
    if (!FDeviceOutcomes.empty()) {
        outcome = FDeviceOutcomes.front();
        FDeviceOutcomes.pop_front();
    }
    // The error is set even when the call is then served, so an outcome can leave an error behind
    // and still move data.
    if (outcome.Error != 0)
        GLastError = outcome.Error;
    // Returns before the buffers or the returned count are touched.
    if (!outcome.Serve)
        return outcome.Result;

    // Buffered I/O: the driver works on a copy of the input and hands it
    // back through the output.
    std::vector<std::uint8_t> records(static_cast<const std::uint8_t*>(inBuffer),
                                      static_cast<const std::uint8_t*>(inBuffer) + inSize);
    // Each record is two bytes, the register address and then the value, so four bytes make two
    // records at i = 0 and i = 2. They are served in order, so the later of two writes to one
    // register wins.
    for (std::uint32_t i = 0; i + 1 < inSize; i += 2) {
        // The remaining records go back as they came in, yet the returned count below still covers
        // the whole batch.
        if (i > 0 && FQuirk == LPTSIM_QUIRK_FIRST_RECORD_ONLY)
            break;
        const std::uint16_t ioAddress = LptIoAddressOf(records[i]);
        if (code == IOCTL_LPT_READ) {
            const std::uint8_t value = ReadRegister(ioAddress);
            // With this quirk the caller's own byte stays in the record, and the transfer log
            // shows that byte, not the register's value.
            if (FQuirk != LPTSIM_QUIRK_READ_UNCHANGED)
                records[i + 1] = value;
            if (FRecording)
                FTransfers.push_back({ioAddress, records[i + 1], false, false});
        } else {
            // The next register of the port: data to status, control to
            // base+3, status to control.
            const std::uint8_t address =
                FQuirk == LPTSIM_QUIRK_WRITE_ELSEWHERE
                    ? static_cast<std::uint8_t>((records[i] & ~LPT_REGISTER_MASK) |
                                                ((records[i] + 1) & LPT_REGISTER_MASK))
                    : records[i];
            // Only the write goes to the shifted address; the transfer logged below keeps the
            // address that was asked for.
            WriteRegister(LptIoAddressOf(address), records[i + 1]);
            if (FRecording)
                FTransfers.push_back({ioAddress, records[i + 1], true, false});
        }
    }
    // Never more than the output holds: a write of 4 bytes with an output size of 0 copies nothing
    // and reports 0.
    const std::uint32_t returned = std::min(inSize, outSize);
    if (outBuffer != nullptr)
        std::memcpy(outBuffer, records.data(), returned);
    if (bytesReturned != nullptr)
        *bytesReturned = returned;
    return outcome.Result;
}

bool TFakeOs::CloseHandle(THandle handle) {
    std::lock_guard lock(FLock);
    Record("CloseHandle(" + DeviceName(handle) + ")");
    Released(DeviceName(handle));
    return true;
}

TModule TFakeOs::LoadLibraryA(const char* name) {
    std::lock_guard lock(FLock);
    Record("LoadLibraryA(" + Text(name) + ")");
    // The name is recorded but does not choose the result. A module of 0 stands for a failed load
    // and is not held, so it needs no FreeLibrary.
    if (AdvApiModule != 0)
        Acquired(ModuleName(AdvApiModule));
    return AdvApiModule;
}

void* TFakeOs::GetProcAddress(TModule module, const char* name) {
    std::lock_guard lock(FLock);
    Record("GetProcAddress(" + ModuleName(module) + ", " + Text(name) + ")");
    // A name listed in UnresolvedEntries is reported missing even though the table has it, which
    // lets a test take away a single entry point.
    if (module != FAKE_ADVAPI || name == nullptr || UnresolvedEntries.count(name) != 0)
        return nullptr;
    for (const TEntry& entry : ENTRIES)
        if (std::strcmp(entry.Name, name) == 0)
            return entry.Address;
    return nullptr;
}

bool TFakeOs::FreeLibrary(TModule module) {
    std::lock_guard lock(FLock);
    Record("FreeLibrary(" + ModuleName(module) + ")");
    Released(ModuleName(module));
    return true;
}

std::uint32_t TFakeOs::FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                                    std::vector<std::uint8_t>& list, bool& hasList) {
    std::lock_guard lock(FLock);
    Record("FileSecurity(" + Text(path) + ")");
    const auto scripted = Security.find(Text(path));
    TFakeSecurity security;
    if (scripted != Security.end()) {
        security = scripted->second;
    } else {
        // A path without a script is owned by Administrators; they and Local System have full
        // control, and Users may read and execute.
        security.Owner = SidBytes("S-1-5-32-544");
        security.List = AclBytes({{0, 0, FULL_CONTROL, "S-1-5-18"},
                                  {0, 0, FULL_CONTROL, "S-1-5-32-544"},
                                  {0, 0, READ_EXECUTE, "S-1-5-32-545"}});
    }
    // On an error the outputs are emptied, so nothing from an earlier call or from a scripted
    // descriptor reaches the caller.
    owner = security.Error == 0 ? security.Owner : std::vector<std::uint8_t>{};
    list = security.Error == 0 ? security.List : std::vector<std::uint8_t>{};
    hasList = security.Error == 0 && security.HasList;
    return security.Error;
}

std::string TFakeOs::ExeName() {
    std::lock_guard lock(FLock);
    Record("ExeName");
    return ExeFileName;
}

std::uint8_t TFakeOs::InPort(std::uint16_t address) {
    std::lock_guard lock(FLock);
    ++FPortInstructions;
    Record("InPort(" + Hex(address, 3) + ")");
    const std::uint8_t value = ReadRegister(address);
    // The last two flags tell a write from a read and a port instruction from a device call, so
    // tests can compare both paths in one list.
    if (FRecording)
        FTransfers.push_back({address, value, false, true});
    return value;
}

void TFakeOs::OutPort(std::uint16_t address, std::uint8_t value) {
    std::lock_guard lock(FLock);
    ++FPortInstructions;
    Record("OutPort(" + Hex(address, 3) + ", " + Hex(value, 2) + ")");
    // An absent port ignores the value, but the instruction is still counted and logged.
    WriteRegister(address, value);
    if (FRecording)
        FTransfers.push_back({address, value, true, true});
}

// ---- service manager ----

TScHandle TFakeOs::OpenSCManager(const char* machine, const char* database, std::uint32_t access) {
    std::lock_guard lock(FLock);
    Record("OpenSCManagerA(" + Text(machine) + ", " + Text(database) + ", " + Hex(access) + ")");
    const TFakeScResult result = Managers.Take();
    if (result.Error != 0)
        GLastError = result.Error;
    if (result.Handle != nullptr)
        Acquired(ScName(result.Handle));
    return result.Handle;
}

int TFakeOs::CloseServiceHandle(TScHandle handle) {
    std::lock_guard lock(FLock);
    Record("CloseServiceHandle(" + ScName(handle) + ")");
    Released(ScName(handle));
    return 1;
}

TScHandle TFakeOs::CreateService(TScHandle manager, const char* name, const char* displayName,
                                 std::uint32_t access, std::uint32_t serviceType, std::uint32_t startType,
                                 std::uint32_t errorControl, const char* binaryPath,
                                 const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                                 const char* account, const char* password) {
    std::lock_guard lock(FLock);
    Record("CreateServiceA(" + ScName(manager) + ", " + Text(name) + ", " + Text(displayName) + ", " +
           Hex(access) + ", " + std::to_string(serviceType) + ", " + std::to_string(startType) + ", " +
           std::to_string(errorControl) + ", " + Text(binaryPath) + ", " + Text(loadOrderGroup) + ", " +
           (tagId == nullptr ? "null" : "&tag") + ", " + Text(dependencies) + ", " + Text(account) + ", " +
           Text(password) + ")");
    const TFakeScResult result = Creates.Take();
    if (result.Error != 0)
        GLastError = result.Error;
    if (result.Handle != nullptr)
        Acquired(ScName(result.Handle));
    return result.Handle;
}

int TFakeOs::StartService(TScHandle service, std::uint32_t argc, const char** argv) {
    std::lock_guard lock(FLock);
    // The argument vector is the address of a 32-bit status word; show what
    // it held at the call.
    std::string vector = "null";
    if (argv != nullptr) {
        std::uint32_t status = 0;
        // Only the first four bytes at argv are read, and by memcpy because they are not a
        // pointer. A status word of 0 is recorded as &0, apart from null for no argument vector.
        std::memcpy(&status, argv, sizeof status);
        vector = "&" + std::to_string(status);
    }
    Record("StartServiceA(" + ScName(service) + ", " + std::to_string(argc) + ", " + vector + ")");
    const TFakeStart result = Starts.Take();
    if (result.Error != 0)
        GLastError = result.Error;
    return result.Result;
}

TScHandle TFakeOs::OpenService(TScHandle manager, const char* name, std::uint32_t access) {
    std::lock_guard lock(FLock);
    Record("OpenServiceA(" + ScName(manager) + ", " + Text(name) + ", " + Hex(access) + ")");
    // Opening has its own queue, separate from Creates, so a test can have creation fail and the
    // following open succeed.
    const TFakeScResult result = OpenServices.Take();
    if (result.Error != 0)
        GLastError = result.Error;
    if (result.Handle != nullptr)
        Acquired(ScName(result.Handle));
    return result.Handle;
}

int TFakeOs::DeleteService(TScHandle service) {
    std::lock_guard lock(FLock);
    Record("DeleteService(" + ScName(service) + ")");
    // Deleting does not release the handle; it stays in Held() until CloseServiceHandle.
    const TFakeStart result = Deletes.Take();
    if (result.Error != 0)
        GLastError = result.Error;
    return result.Result;
}

int TFakeOs::QueryServiceConfig(TScHandle service, TServiceConfig* config, std::uint32_t size,
                                std::uint32_t* needed) {
    std::lock_guard lock(FLock);
    Record("QueryServiceConfigA(" + ScName(service) + ")");
    // As the system does: the record, then its strings in the same buffer.
    const std::size_t total = sizeof(TServiceConfig) + RegisteredBinaryPath.size() + 2;
    *needed = static_cast<std::uint32_t>(total);
    if (size < total) {
        GLastError = 122; // ERROR_INSUFFICIENT_BUFFER
        return 0;
    }
    // The strings start right after the record. A path of 10 characters takes 12 bytes: the path,
    // its terminator and one empty string that the remaining text fields share. The pointers lead
    // into the caller's buffer and last only as long as it does.
    char* strings = reinterpret_cast<char*>(config + 1);
    std::memcpy(strings, RegisteredBinaryPath.c_str(), RegisteredBinaryPath.size() + 1);
    char* empty = strings + RegisteredBinaryPath.size() + 1;
    *empty = '\0';
    *config = {RegisteredServiceType, 3, 1, strings, empty, 0, empty, empty, empty};
    return 1;
}

// ---- ready-made connections ----

std::unique_ptr<TLptPortConnection> OpenFakeConnection(TFakeOs& os) {
    // The platform and the open result are set before the connection is built, so its constructor
    // already finds them.
    os.PlatformId = 2;
    os.Opens.Next.push_back({FAKE_DEVICE, 0});
    auto connection = std::make_unique<TLptPortConnection>(os);
    // Drops what construction recorded, so the test sees only its own calls. A device handle
    // acquired meanwhile still counts as held.
    os.ClearCalls();
    return connection;
}

std::unique_ptr<TLptPortConnection> OpenFakeDirectConnection(TFakeOs& os) {
    os.PlatformId = 1;
    // The device open is scripted to fail with file not found, so this connection comes up without
    // a device handle from that open.
    os.Opens.Next.push_back({INVALID_HANDLE, WIN_ERROR_FILE_NOT_FOUND});
    auto connection = std::make_unique<TLptPortConnection>(os);
    os.ClearCalls();
    return connection;
}

} // namespace lpt
