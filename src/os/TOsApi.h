// The seam between the port unit and the operating system: exactly the
// operations the connection makes, as plain integers and pointers, so the
// construction sequence, the fallbacks and the transfer rules can be run
// against a scripted fake as well as against Win32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lpt {

// Calling convention of the service-manager entry points: __stdcall on
// 32-bit Windows, the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define LPT_WINAPI __stdcall
#else
#define LPT_WINAPI
#endif

using THandle = std::intptr_t;  // a device handle; -1 is INVALID_HANDLE_VALUE
using TModule = std::uintptr_t; // a module handle; 0 when not loaded
using TScHandle = void*;        // a service-manager or service handle; null on failure

inline constexpr THandle INVALID_HANDLE = -1;

// Entry points of the service control manager, resolved by name at run time.
using TOpenSCManagerA = TScHandle(LPT_WINAPI*)(const char* machine, const char* database,
                                               std::uint32_t access);
using TCloseServiceHandle = int(LPT_WINAPI*)(TScHandle handle);
using TCreateServiceA = TScHandle(LPT_WINAPI*)(TScHandle manager, const char* name, const char* displayName,
                                               std::uint32_t access, std::uint32_t serviceType,
                                               std::uint32_t startType, std::uint32_t errorControl,
                                               const char* binaryPath, const char* loadOrderGroup,
                                               std::uint32_t* tagId, const char* dependencies,
                                               const char* account, const char* password);
using TStartServiceA = int(LPT_WINAPI*)(TScHandle service, std::uint32_t argc, const char** argv);
using TOpenServiceA = TScHandle(LPT_WINAPI*)(TScHandle manager, const char* name, std::uint32_t access);
using TDeleteService = int(LPT_WINAPI*)(TScHandle service);
// QUERY_SERVICE_CONFIGA, field for field: what a registration names.
struct TServiceConfig {
    std::uint32_t ServiceType;
    std::uint32_t StartType;
    std::uint32_t ErrorControl;
    char* BinaryPathName;
    char* LoadOrderGroup;
    std::uint32_t TagId;
    char* Dependencies;
    char* ServiceStartName;
    char* DisplayName;
};
using TQueryServiceConfigA = int(LPT_WINAPI*)(TScHandle service, TServiceConfig* config, std::uint32_t size,
                                              std::uint32_t* needed);

// The running program's name, both ways: Ansi for the ANSI functions, empty
// when no ANSI spelling names exactly this file; Unicode (UTF-8) as the
// system holds it, empty when it cannot be read.
struct TExeName {
    std::string Ansi;
    std::string Unicode;
};

struct TFileIdentity {
    std::uint32_t Volume = 0; // the volume's serial number
    std::uint64_t Index = 0;  // the file's index on it
    bool operator==(const TFileIdentity&) const = default;
};

// GetDriveType's answer for a drive of the network.
inline constexpr std::uint32_t DRIVE_TYPE_REMOTE = 4;

class TOsApi {
public:
    virtual ~TOsApi() = default;

    // GetVersionExA with a record whose size field is versionInfoSize;
    // platformId receives the record's platform id. Returns the call's result.
    virtual bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) = 0;
    virtual void SetLastError(std::uint32_t error) = 0;
    virtual std::uint32_t GetLastError() = 0;
    virtual THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                                std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) = 0;
    virtual bool DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                                 void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) = 0;
    virtual bool CloseHandle(THandle handle) = 0;
    virtual TModule LoadLibraryA(const char* name) = 0;
    virtual void* GetProcAddress(TModule module, const char* name) = 0;
    virtual bool FreeLibrary(TModule module) = 0;
    // Full file name of the running executable, spelled in the system's
    // ANSI code page so that it names exactly that file (see AnsiName.h).
    virtual TExeName ExeName() = 0;
    // The owner of a file or folder and its access list, in the layouts
    // Windows keeps them in (a SID; an ACL), for the log's word on who may
    // change the driver. hasList is false for an object without a list.
    // Returns 0, or the system's error when they cannot be read; either way
    // the calling thread's last error is left as it was.
    virtual std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                                       std::vector<std::uint8_t>& list, bool& hasList) = 0;
    // The volume and the index there of the file or folder path names
    // (GetFileInformationByHandle): two names with the same identity are one
    // file, however they are spelled. Returns 0, or the system's error when
    // it cannot be opened; either way the thread's last error is kept.
    virtual std::uint32_t FileIdentity(const char* path, TFileIdentity& identity) = 0;
    // The system's Windows folder (GetSystemWindowsDirectoryA), which
    // "\SystemRoot" names; empty when it cannot be read.
    virtual std::string WindowsFolder() = 0;
    // text with its environment strings expanded (ExpandEnvironmentStringsA);
    // text as it was when that fails.
    virtual std::string ExpandStrings(const std::string& text) = 0;
    // GetDriveTypeA of a root ("C:\", "\\server\share\").
    virtual std::uint32_t DriveType(const char* root) = 0;
    // The first target QueryDosDeviceA gives for a drive ("C:"): the
    // device of a disk, or the folder a SUBST letter stands for; empty when
    // there is none. The thread's last error is kept.
    virtual std::string DosDeviceTarget(const char* drive) = 0;
    // Byte-wide port instructions (only ever used on the 9x family).
    virtual std::uint8_t InPort(std::uint16_t address) = 0;
    virtual void OutPort(std::uint16_t address, std::uint8_t value) = 0;
};

// The operating system of the running program (Win32 builds only).
TOsApi& SystemOs();

} // namespace lpt
