#include "LPTIO.h"

#include "DriverAccess.h"
#include "DriverImagePath.h"
#include "TFailureLog.h"

#include <map>
#include <vector>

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

std::string HandleText(const void* handle) {
    return LogHex(reinterpret_cast<std::uintptr_t>(handle));
}

std::string HandleText(THandle handle) {
    return handle == INVALID_HANDLE ? "INVALID_HANDLE_VALUE" : LogHex(static_cast<std::uint64_t>(handle));
}

// A service-manager handle the start holds: closed where the start closes
// it, or on the way out should anything throw first.
class TScOwner {
public:
    explicit TScOwner(TCloseServiceHandle close, TScHandle handle = nullptr)
        : FClose(close), FHandle(handle) {}
    ~TScOwner() {
        if (FHandle != nullptr)
            FClose(FHandle);
    }
    TScOwner(const TScOwner&) = delete;
    TScOwner& operator=(const TScOwner&) = delete;

    TScHandle Get() const { return FHandle; }
    void Hold(TScHandle handle) { FHandle = handle; }
    int Close() {
        const int closed = FClose(FHandle);
        FHandle = nullptr;
        return closed;
    }

private:
    TCloseServiceHandle FClose;
    TScHandle FHandle;
};

} // namespace

TLptPortConnection::TLptPortConnection(TOsApi& os, TDiagLog* log, TLptConnectionOptions options)
    : FOs(os), FOptions(options), FLog(log) {
    try {
        Start();
    } catch (...) {
        // No destructor runs for a connection whose constructor threw (a
        // log that failed on a line, memory for one): what the start took
        // is given back here.
        GiveBack();
        throw;
    }
}

void TLptPortConnection::Start() {
    if (FLog)
        FFailures = std::make_unique<TFailureLog>(*FLog);

    // A platform the query cannot name is treated as NT: raw port
    // instructions on an NT kernel would only fault.
    std::uint32_t platformId = 0;
    const bool versionKnown = FOs.QueryVersion(VERSION_INFO_SIZE, platformId);
    FIsNT = !versionKnown || platformId == VER_PLATFORM_WIN32_NT;
    Note("start: version query: result " + std::to_string(versionKnown) + ", platform " +
         std::to_string(platformId) + (FIsNT ? " (NT)" : " (9x)"));

    FHandle = OpenDevice();
    Note(std::string("start: open ") + LPT_DEVICE_NAME + ": handle " + HandleText(FHandle));

    // On the 9x family a missing device is final: the port instructions
    // take over. On NT the driver may only be unregistered or stopped.
    if (FHandle == INVALID_HANDLE && FIsNT) {
        InstallDriverService();
        // The open's last error stays for the caller to report.
        FHandle = OpenDevice();
        Note(std::string("start: reopen ") + LPT_DEVICE_NAME + ": handle " + HandleText(FHandle));
    }

    Note(std::string("start: connection ") + (FHandle != INVALID_HANDLE ? "open on the device"
                                              : IsOpen()                ? "open on the port instructions"
                                                                        : "not open"),
         !IsOpen());

    if (IsOpen() && FOptions.Probe) {
        FLpt1Present = IsPortPresent(LPT1);
        FLpt2Present = IsPortPresent(LPT2);
        FLpt3Present = IsPortPresent(LPT3);
    }
}

TLptPortConnection::~TLptPortConnection() {
    FFailures.reset();
    if (FHandle != INVALID_HANDLE) {
        const bool closed = FOs.CloseHandle(FHandle);
        Note("close: CloseHandle device: result " + std::to_string(closed));
    }

    if (FServiceStarted && FIsNT && FAdvApi != 0) {
        // A registration that was there before this run belongs to another
        // installation; only our own is removed. No stop request: the
        // manager removes the marked service once the driver stops.
        if (FServiceCreated) {
            if (!FDeletedAfterStart)
                DeleteDriverService();
        } else
            Note(std::string("close: service ") + LPT_SERVICE_NAME + " kept: registered before this run",
                 false);
        const bool freed = FOs.FreeLibrary(FAdvApi);
        Note(std::string("close: FreeLibrary ") + LPT_ADVAPI_NAME + ": result " + std::to_string(freed));
    }
    Note("close: connection released", false);
}

// Each thing the start took, once, with no line: the log may be what
// failed. The service handles are the start's own, closed on its way out.
void TLptPortConnection::GiveBack() {
    if (FHandle != INVALID_HANDLE)
        FOs.CloseHandle(FHandle);
    if (FServiceCreated && !FDeletedAfterStart) {
        TScHandle manager = FOpenSCManager(nullptr, nullptr, LPT_SCM_ACCESS);
        if (manager != nullptr) {
            if (TScHandle service = FOpenService(manager, LPT_SERVICE_NAME, LPT_SERVICE_ACCESS)) {
                FDeleteService(service);
                FCloseServiceHandle(service);
            }
            FCloseServiceHandle(manager);
        }
    }
    if (FAdvApi != 0)
        FOs.FreeLibrary(FAdvApi);
}

void TLptPortConnection::Note(const std::string& line, bool withError) {
    if (!FLog)
        return;
    FLog->Write(withError ? line + ", last error " + std::to_string(FOs.GetLastError()) : line);
}

THandle TLptPortConnection::OpenDevice() {
    FOs.SetLastError(0);
    return FOs.CreateFileA(LPT_DEVICE_NAME, DEVICE_ACCESS, DEVICE_SHARE_MODE, DEVICE_DISPOSITION,
                           DEVICE_ATTRIBUTES);
}

bool TLptPortConnection::ResolveServiceEntries() {
    FOpenSCManager = Resolve<TOpenSCManagerA>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_OPEN_SC_MANAGER]);
    FCloseServiceHandle =
        Resolve<TCloseServiceHandle>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_CLOSE_SERVICE_HANDLE]);
    FCreateService = Resolve<TCreateServiceA>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_CREATE_SERVICE]);
    FStartService = Resolve<TStartServiceA>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_START_SERVICE]);
    FOpenService = Resolve<TOpenServiceA>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_OPEN_SERVICE]);
    FDeleteService = Resolve<TDeleteService>(FOs, FAdvApi, LPT_SERVICE_ENTRIES[SE_DELETE_SERVICE]);
    if (FLog) {
        std::string missing;
        const std::pair<const void*, TServiceEntry> entries[] = {
            {reinterpret_cast<const void*>(FOpenSCManager), SE_OPEN_SC_MANAGER},
            {reinterpret_cast<const void*>(FCloseServiceHandle), SE_CLOSE_SERVICE_HANDLE},
            {reinterpret_cast<const void*>(FCreateService), SE_CREATE_SERVICE},
            {reinterpret_cast<const void*>(FStartService), SE_START_SERVICE},
            {reinterpret_cast<const void*>(FOpenService), SE_OPEN_SERVICE},
            {reinterpret_cast<const void*>(FDeleteService), SE_DELETE_SERVICE},
        };
        for (const auto& [entry, which] : entries)
            if (entry == nullptr)
                missing += std::string(" ") + LPT_SERVICE_ENTRIES[which];
        Note(missing.empty() ? "start: service entry points: all six found"
                             : "start: service entry points missing:" + missing + "; no install",
             !missing.empty());
    }
    return FOpenSCManager != nullptr && FCloseServiceHandle != nullptr && FCreateService != nullptr &&
           FStartService != nullptr && FOpenService != nullptr && FDeleteService != nullptr;
}

std::string TLptPortConnection::DriverDirectory(const std::string& exeName) {
    const std::size_t slash = exeName.rfind('\\');
    return slash == std::string::npos ? std::string() : exeName.substr(0, slash + 1);
}

void TLptPortConnection::InstallDriverService() {
    FAdvApi = FOs.LoadLibraryA(LPT_ADVAPI_NAME);
    Note(std::string("start: LoadLibraryA ") + LPT_ADVAPI_NAME + ": module " + LogHex(FAdvApi));
    if (FAdvApi == 0)
        return;
    // Every NT advapi32 exports all six; a stripped-down one must not make
    // the install step call through a null pointer.
    if (!ResolveServiceEntries())
        return;

    TScOwner manager(FCloseServiceHandle, FOpenSCManager(nullptr, nullptr, LPT_SCM_ACCESS));
    Note("start: OpenSCManagerA: handle " + HandleText(manager.Get()));
    if (manager.Get() == nullptr)
        return;

    // The driver is the file beside the program. A program whose folder the
    // ANSI functions cannot spell (nor its short form), or whose own name
    // cannot be read, registers nothing: a bare file name or a look-alike
    // would name some other file, or none. A registration already in place
    // is still started, as below.
    const TExeName exe = FOs.ExeName();
    const std::string directory = DriverDirectory(exe.Ansi);
    TScOwner service(FCloseServiceHandle);
    if (directory.empty()) {
        const std::size_t slash = exe.Unicode.rfind('\\');
        FUnspelledFolder = slash == std::string::npos ? std::string() : exe.Unicode.substr(0, slash);
        Note(FUnspelledFolder.empty()
                 ? std::string("start: the program's own name cannot be read; ") + LPT_DRIVER_FILE_NAME +
                       " is not registered"
                 : "start: the program's folder " + FUnspelledFolder +
                       " (UTF-8) has no spelling in the ANSI code page and no short name; " +
                       LPT_DRIVER_FILE_NAME + " is not registered",
             false);
    } else {
        FDriverPath = directory + LPT_DRIVER_FILE_NAME;
        NoteDriverAccess(directory);
        service.Hold(FCreateService(manager.Get(), LPT_SERVICE_NAME, LPT_SERVICE_DISPLAY_NAME,
                                    LPT_SERVICE_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                    SERVICE_ERROR_NORMAL, FDriverPath.c_str(), nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
        // Ours from here on, whatever follows.
        FServiceCreated = service.Get() != nullptr;
        Note(std::string("start: CreateServiceA ") + LPT_SERVICE_NAME + " " + FDriverPath + ": handle " +
             HandleText(service.Get()));
    }
    // Registration fails for an existing service too; that one is started
    // as it is.
    if (service.Get() == nullptr) {
        service.Hold(FOpenService(manager.Get(), LPT_SERVICE_NAME, LPT_SERVICE_ACCESS));
        Note(std::string("start: OpenServiceA ") + LPT_SERVICE_NAME + ": handle " +
             HandleText(service.Get()));
        if (service.Get() != nullptr)
            NoteRegistration(service.Get());
    }

    if (service.Get() != nullptr) {
        FServiceStatus = 0;
        // A kernel driver takes no start arguments: the count is 0, so the
        // manager never reads the vector. The status word is zeroed first,
        // so a manager that looked anyway would find a list that ends at
        // once (a null first entry), never a stray pointer.
        // A failed start is not final: the driver may already be running,
        // and the reopen tells.
        const int started = FStartService(service.Get(), 0, reinterpret_cast<const char**>(&FServiceStatus));
        Note("start: StartServiceA: result " + std::to_string(started));
        FServiceStarted = true;
        if (FServiceCreated && FOptions.DeleteRegistrationAfterStart) {
            // Through the handle the registration gave: the manager only
            // marks a running driver's service, and drops it when it stops.
            const int deleted = FDeleteService(service.Get());
            FDeletedAfterStart = true;
            if (!deleted) {
                FRegistrationDeleteFailed = true;
                FRegistrationDeleteError = FOs.GetLastError();
            }
            Note("start: DeleteService: result " + std::to_string(deleted));
        }
        const int closed = service.Close();
        Note("start: CloseServiceHandle service: result " + std::to_string(closed));
    }
    const int closed = manager.Close();
    Note("start: CloseServiceHandle manager: result " + std::to_string(closed));
}

// What the registration found in place names, for the log only: it may be
// a stale one from an old folder, or another tool's, and it is what starts.
// Without a log nothing is asked, so the calls stay those of the start.
void TLptPortConnection::NoteRegistration(TScHandle service) {
    if (!FLog)
        return;
    const auto query =
        reinterpret_cast<TQueryServiceConfigA>(FOs.GetProcAddress(FAdvApi, LPT_LOG_SERVICE_ENTRIES[0]));
    if (query == nullptr) {
        Note(std::string("start: registration found: ") + LPT_LOG_SERVICE_ENTRIES[0] + " missing");
        return;
    }
    // The record with its strings, in 8-byte units for the record's
    // alignment; asked once more with the size the first answer names,
    // should 8 KB not do.
    std::vector<std::uint64_t> buffer(1024);
    auto ask = [&](std::uint32_t& needed) {
        return query(service, reinterpret_cast<TServiceConfig*>(buffer.data()),
                     static_cast<std::uint32_t>(buffer.size() * sizeof(buffer[0])), &needed) != 0;
    };
    std::uint32_t needed = 0;
    bool ok = ask(needed);
    if (!ok && needed > buffer.size() * sizeof(buffer[0])) {
        buffer.resize(needed / sizeof(buffer[0]) + 1);
        ok = ask(needed);
    }
    if (!ok) {
        Note("start: registration found: QueryServiceConfigA failed");
        return;
    }
    const auto* config = reinterpret_cast<const TServiceConfig*>(buffer.data());
    const std::string file = config->BinaryPathName != nullptr ? config->BinaryPathName : "";
    Note("start: registration found: type " + std::to_string(config->ServiceType) + " (" +
             (config->ServiceType == SERVICE_KERNEL_DRIVER ? "kernel driver" : "not a kernel driver") +
             "), file " + file + " (" + BesideTheProgram(file) + ")",
         false);
}

// Whether a stored image path names the driver beside the program. The
// manager keeps its own form of the path ("\??\C:\..."), and one file has
// many names (short and long, cases the volume folds as it will), so the
// file the path names is compared with ours by its identity on its volume.
std::string TLptPortConnection::BesideTheProgram(const std::string& imagePath) {
    if (FDriverPath.empty())
        return "not compared: the program's folder has no ANSI name";
    const TImagePathSystem system{[this] { return FOs.WindowsFolder(); },
                                  [this](const std::string& text) { return FOs.ExpandStrings(text); }};
    const std::string file = DriverImageFile(imagePath, system);
    TFileIdentity ours, theirs;
    const std::uint32_t ourError = FOs.FileIdentity(FDriverPath.c_str(), ours);
    const std::uint32_t theirError = ourError == 0 ? FOs.FileIdentity(file.c_str(), theirs) : 0;
    if (ourError != 0 || theirError != 0) {
        return "not known whether it is the one beside the program: " + (ourError != 0 ? FDriverPath : file) +
               " cannot be opened, error " + std::to_string(ourError != 0 ? ourError : theirError);
    }
    return ours == theirs ? "the one beside the program" : "not the one beside the program";
}

namespace {

// The root of the volume a full path lies on, with its backslash: C:\ or
// \\?\C:\ or \\server\share\; empty when the path names none.
std::string VolumeRoot(const std::string& path) {
    std::size_t at = 0;
    if (path.rfind("\\\\?\\", 0) == 0)
        at = 4;
    if (path.size() >= at + 3 && path[at + 1] == ':' && path[at + 2] == '\\')
        return path.substr(0, at + 3);
    if (at == 0 && path.rfind("\\\\", 0) == 0) {
        const std::size_t server = path.find('\\', 2);
        const std::size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
        if (server != std::string::npos && server > 2 && share != server + 1)
            return share == std::string::npos ? path + "\\" : path.substr(0, share + 1);
    }
    return {};
}

// The folder that holds path, a root with its backslash.
std::string ParentFolder(const std::string& path, const std::string& root) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash + 1 <= root.size())
        return root;
    return path.substr(0, slash);
}

std::string Joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

} // namespace

// Who besides the system's own accounts may change the driver about to be
// registered, its folder, or put a folder of their own in the place of its
// folder or of one above it, for the log only: such an account could swap
// the file before an administrator's next start. The program still
// registers it; the operator is told where to keep it.
void TLptPortConnection::NoteDriverAccess(const std::string& directory) {
    if (!FLog)
        return;
    struct TRead {
        std::uint32_t Error = 0;
        TObjectSecurity Security;
    };
    std::map<std::string, TRead> read;
    auto security = [&](const std::string& path) -> const TRead& {
        auto known = read.find(path);
        if (known == read.end()) {
            TRead r;
            r.Error = FOs.FileSecurity(path.c_str(), r.Security.Owner, r.Security.List, r.Security.HasList);
            known = read.emplace(path, std::move(r)).first;
        }
        return known->second;
    };
    bool outside = false;
    auto who = [&](const std::string& path, TObjectKind kind) {
        const TRead& r = security(path);
        if (r.Error != 0)
            return "not known, error " + std::to_string(r.Error);
        std::vector<std::string> writers;
        if (!OutsideWriters(r.Security.Owner, r.Security.List, r.Security.HasList, kind, writers))
            return std::string("not known, its access list is malformed");
        if (writers.empty())
            return std::string("none");
        outside = true;
        return Joined(writers, ", ");
    };
    // The folder by its name without the last backslash, but for a drive's root.
    const std::string folder = directory.size() > 3 && directory.back() == '\\'
                                   ? directory.substr(0, directory.size() - 1)
                                   : directory;
    const std::string fileWriters = who(FDriverPath, TObjectKind::File);
    const std::string folderWriters = who(folder, TObjectKind::Folder);
    // Each folder from the driver's up to the root, with its parent: the
    // root itself cannot be put aside.
    std::string above;
    const std::string root = VolumeRoot(folder);
    if (!root.empty()) {
        std::vector<std::string> replaceable;
        for (std::string at = folder; at.size() > root.size();) {
            const std::string parent = ParentFolder(at, root);
            const TRead& own = security(at);
            const TRead& holder = security(parent);
            std::vector<std::string> replacers;
            if (own.Error != 0 || holder.Error != 0)
                replaceable.push_back(at + " (not known, error " +
                                      std::to_string(own.Error != 0 ? own.Error : holder.Error) + ")");
            else if (!FolderReplacers(own.Security, holder.Security, replacers))
                replaceable.push_back(at + " (not known, an access list is malformed)");
            else if (!replacers.empty()) {
                outside = true;
                replaceable.push_back(at + " (" + Joined(replacers, ", ") + ")");
            }
            at = parent;
        }
        above = "; folders others may replace, up to " + root + ": " +
                (replaceable.empty() ? std::string("none") : Joined(replaceable, ", "));
    }
    Note("start: who else may change the driver (besides SYSTEM, Administrators, TrustedInstaller): file " +
             FDriverPath + ": " + fileWriters + "; folder " + folder + ": " + folderWriters + above +
             (outside ? "; keep lpttest in a folder only administrators can write, such as Program Files"
                      : ""),
         false);
    NoteDriverDrive(folder, root);
}

// A drive of the network, mapped or not, or a SUBST letter belongs to the
// logon session that made it; the service manager loads drivers as the
// system, which does not see it (nor does an elevated program see the
// drives its user mapped unelevated). Said in the log only: the start goes
// on, and its errors tell the rest.
void TLptPortConnection::NoteDriverDrive(const std::string& folder, const std::string& root) {
    if (!FLog || root.empty())
        return;
    std::string where;
    if (root.rfind("\\\\", 0) == 0 && root.rfind("\\\\?\\", 0) != 0) {
        where = "on the network share " + root.substr(0, root.size() - 1);
    } else if (FOs.DriveType(root.c_str()) == DRIVE_TYPE_REMOTE) {
        where = "on the network drive " + root.substr(root.size() - 3, 2);
    } else {
        const std::string drive = root.substr(root.size() - 3, 2);
        const std::string target = FOs.DosDeviceTarget(drive.c_str());
        // A SUBST letter stands for a folder: "\??\C:\work", "\??\UNC\server\share".
        if (target.rfind("\\??\\", 0) == 0)
            where = "on the SUBST drive " + drive + " (" + target.substr(4) + ")";
    }
    if (where.empty())
        return;
    Note("start: the driver's folder " + folder + " is " + where +
             ", which belongs to this logon only: the service manager cannot load " + LPT_DRIVER_FILE_NAME +
             " from there; keep lpttest on a local disk",
         false);
}

void TLptPortConnection::DeleteDriverService() {
    TScHandle manager = FOpenSCManager(nullptr, nullptr, LPT_SCM_ACCESS);
    Note("close: OpenSCManagerA: handle " + HandleText(manager));
    if (manager == nullptr)
        return;
    TScHandle service = FOpenService(manager, LPT_SERVICE_NAME, LPT_SERVICE_ACCESS);
    Note(std::string("close: OpenServiceA ") + LPT_SERVICE_NAME + ": handle " + HandleText(service));
    if (service != nullptr) {
        const int deleted = FDeleteService(service);
        Note("close: DeleteService: result " + std::to_string(deleted));
        const int closed = FCloseServiceHandle(service);
        Note("close: CloseServiceHandle service: result " + std::to_string(closed));
    }
    const int closed = FCloseServiceHandle(manager);
    Note("close: CloseServiceHandle manager: result " + std::to_string(closed));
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
    return DeviceCall(code, batch, size, size, returned);
}

bool TLptPortConnection::DeviceCall(std::uint32_t code, void* buffer, std::uint32_t inLength,
                                    std::uint32_t outLength, std::uint32_t& returned) {
    returned = 0;
    if (FHandle == INVALID_HANDLE)
        return false;
    FOs.SetLastError(0);
    // The driver reports through the thread's last error; neither the call's
    // result nor the returned count says more.
    FOs.DeviceIoControl(FHandle, code, buffer, inLength, buffer, outLength, &returned);
    const std::uint32_t error = FOs.GetLastError();
    // Only the protocol's calls name a kind of failure: its code and the
    // address byte of the first record.
    if (FFailures && (code == IOCTL_LPT_READ || code == IOCTL_LPT_WRITE) && buffer != nullptr &&
        inLength >= sizeof(TPortTransfer)) {
        const std::uint8_t address = static_cast<const TPortTransfer*>(buffer)->Address;
        if (error != 0) {
            FFailures->Failed(code, address, inLength / static_cast<std::uint32_t>(sizeof(TPortTransfer)),
                              error);
            // The log's lock and clock may have touched the thread's last
            // error (winpthreads makes a mutex's event at its first contended
            // lock, which clears it); the caller reads the driver's.
            FOs.SetLastError(error);
        } else {
            FFailures->Succeeded(code, address);
        }
    }
    return error == 0;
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
    const std::string probe = "probe " + LogHex(LptIoAddressOf(port), 3) + ": ";
    // Without the value the port holds, the probe could not put it back:
    // such a port is left untouched and counts as absent.
    std::uint8_t saved = 0;
    if (!ReadPort(port, LPT_DATA, saved)) {
        Note(probe + "absent: its data register could not be read, so nothing was written to it");
        return false;
    }
    // Walk the data latch through $00, $55 and $AA; every write happens even
    // after a failed read-back, so the port always ends on its old value. A
    // read that failed matches nothing.
    auto holds = [&](std::uint8_t expected) {
        std::uint8_t value = 0;
        return ReadPort(port, LPT_DATA, value) && value == expected;
    };
    WritePort(port, LPT_DATA, 0x00);
    bool ok = holds(0x00);
    WritePort(port, LPT_DATA, 0x55);
    if (ok)
        ok = holds(0x55);
    WritePort(port, LPT_DATA, 0xAA);
    if (ok)
        ok = holds(0xAA);
    WritePort(port, LPT_DATA, saved);
    if (ok) {
        Note(probe + "present, the data latch holds $00, $55 and $AA", false);
        return true;
    }

    // A data latch that does not hold (a bidirectional port left in input
    // mode, say) can still show a live control or status register; an open
    // bus reads $FF, a dead one $00.
    const std::uint8_t control = ReadPort(port, LPT_CONTROL);
    if (control != 0x00 && control != 0xFF) {
        Note(probe + "present, control reads " + LogHex(control, 2), false);
        return true;
    }
    const std::uint8_t status = ReadPort(port, LPT_STATE);
    const bool present = status != 0x00 && status != 0xFF;
    Note(probe + (present ? "present" : "absent") + ", control reads " + LogHex(control, 2) +
             ", status reads " + LogHex(status, 2),
         false);
    return present;
}

std::uint8_t TLptPortConnection::InPort(std::uint16_t address) {
    return FOs.InPort(address);
}

void TLptPortConnection::OutPort(std::uint16_t address, std::uint8_t value) {
    FOs.OutPort(address, value);
}

} // namespace lpt
