// TOsApi over Win32, one call per operation. This is the only place where
// the port unit's platform calls meet <windows.h>.
#include "TOsApi.h"

#include "AnsiName.h"

#include <windows.h>

#include <aclapi.h>

#include "TWin32SystemLibrary.h"

#include <string>
#include <vector>

namespace lpt {

namespace {

// THandle is a pointer-sized integer, so the cast loses nothing either way: -1 comes out as
// INVALID_HANDLE_VALUE.
HANDLE AsHandle(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// wchar_t is 16 bits wide on Windows, the same as char16_t. The pointer borrows text's buffer, so
// it holds only while text lives unchanged.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The conversions the program's ANSI name asks for, one call each.
class TWin32CodePages final : public TCodePages {
public:
    std::uint32_t AnsiCodePage() override { return ::GetACP(); }

    // Converts in two calls: the first, without a buffer, gives the size, the second fills it. The
    // length is passed explicitly, so no terminator is counted or written. Empty text fails, as
    // the system takes a length of 0 for an error.
    bool ToAnsi(std::uint32_t codePage, std::uint32_t flags, const std::u16string& wide, std::string& ansi,
                bool* usedDefault) override {
        BOOL used = FALSE;
        const int length = static_cast<int>(wide.size());
        // The pointer for the default-character flag goes in only when the caller wants the
        // answer: for some code pages, UTF-8 among them, the system refuses a call that has it.
        const int size = ::WideCharToMultiByte(codePage, flags, Wide(wide), length, nullptr, 0, nullptr,
                                               usedDefault != nullptr ? &used : nullptr);
        if (size <= 0)
            return false;
        ansi.assign(static_cast<std::size_t>(size), '\0');
        // ansi has already been resized here, so after a false return its content means nothing.
        if (::WideCharToMultiByte(codePage, flags, Wide(wide), length, ansi.data(), size, nullptr,
                                  usedDefault != nullptr ? &used : nullptr) != size)
            return false;
        if (usedDefault != nullptr)
            *usedDefault = used != FALSE;
        return true;
    }

    // The same measure-then-fill as ToAnsi, in the other direction; empty text fails here too.
    bool FromAnsi(std::uint32_t codePage, std::uint32_t flags, const std::string& ansi,
                  std::u16string& wide) override {
        const int length = static_cast<int>(ansi.size());
        const int size = ::MultiByteToWideChar(codePage, flags, ansi.c_str(), length, nullptr, 0);
        if (size <= 0)
            return false;
        wide.assign(static_cast<std::size_t>(size), u'\0');
        return ::MultiByteToWideChar(codePage, flags, ansi.c_str(), length,
                                     reinterpret_cast<wchar_t*>(wide.data()), size) == size;
    }

    // The measuring call counts the terminator, the filling call does not: a name of 8 characters
    // gives size 9, then written 8. A written that reaches size means the name grew between the
    // calls, and the buffer does not hold it.
    bool ShortName(const std::u16string& wide, std::u16string& shortName) override {
        const DWORD size = ::GetShortPathNameW(Wide(wide), nullptr, 0);
        if (size == 0)
            return false;
        std::vector<wchar_t> buffer(size);
        const DWORD written = ::GetShortPathNameW(Wide(wide), buffer.data(), size);
        if (written == 0 || written >= size)
            return false;
        shortName.assign(reinterpret_cast<const char16_t*>(buffer.data()), written);
        return true;
    }
};

// Keeps no fields of its own, so one instance can serve every caller. Failures of the plain
// forwards are left in the calling thread's last error, while the queries that promise to keep it
// save it on entry and put it back after their last system call.
class TWin32Os final : public TOsApi {
public:
    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override {
        // Room for the larger record, whatever size the caller announces.
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = versionInfoSize;
        const BOOL ok = ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
        // Copied whether or not the call worked; the result alone tells if it counts.
        platformId = info.dwPlatformId;
        return ok != FALSE;
    }

    void SetLastError(std::uint32_t error) override { ::SetLastError(error); }

    std::uint32_t GetLastError() override { return ::GetLastError(); }

    THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
        return reinterpret_cast<THandle>(::CreateFileA(fileName, access, shareMode, nullptr,
                                                       creationDisposition, flagsAndAttributes, nullptr));
    }

    bool DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        // The count passes through a DWORD, a type distinct from std::uint32_t on Windows. It
        // starts at the caller's value, so a call that leaves it untouched hands that value back
        // rather than a stray one.
        DWORD returned = bytesReturned != nullptr ? *bytesReturned : 0;
        const BOOL ok = ::DeviceIoControl(AsHandle(device), code, inBuffer, inSize, outBuffer, outSize,
                                          bytesReturned != nullptr ? &returned : nullptr, nullptr);
        if (bytesReturned != nullptr)
            *bytesReturned = returned;
        return ok != FALSE;
    }

    bool CloseHandle(THandle handle) override { return ::CloseHandle(AsHandle(handle)) != FALSE; }

    TModule LoadLibraryA(const char* name) override {
        return reinterpret_cast<TModule>(::LoadLibraryA(name));
    }

    void* GetProcAddress(TModule module, const char* name) override {
        return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), name));
    }

    bool FreeLibrary(TModule module) override {
        return ::FreeLibrary(reinterpret_cast<HMODULE>(module)) != FALSE;
    }

    TExeName ExeName() override {
        // The name may be longer than MAX_PATH; grow until it fits.
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD length = 0;
        for (;;) {
            length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            // A name that does not fit is cut off and the buffer's whole size returned, so only a
            // smaller length proves it complete: 260 in a buffer of 260 means another round with
            // 520.
            if (length < buffer.size())
                break;
            buffer.resize(buffer.size() * 2);
        }
        TWin32CodePages pages;
        return AnsiExeName(pages, std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length));
    }

    std::uint32_t FileIdentity(const char* path, TFileIdentity& identity) override {
        const DWORD lastError = ::GetLastError();
        // Cleared first, so a failure leaves the zero identity and not an earlier file's. Two
        // failed queries would therefore compare equal: the returned error has to be looked at
        // first.
        identity = {};
        // No access asked: only the file's information is read, and a file
        // the driver is loaded from, or a folder, opens all the same.
        const HANDLE file = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        DWORD error = ERROR_SUCCESS;
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
        } else {
            BY_HANDLE_FILE_INFORMATION info{};
            if (::GetFileInformationByHandle(file, &info)) {
                identity.Volume = info.dwVolumeSerialNumber;
                // Widened before the shift, which would otherwise lose the high half: high 1 and
                // low 2 give 0x100000002.
                identity.Index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
            } else {
                error = ::GetLastError();
            }
            ::CloseHandle(file);
        }
        ::SetLastError(lastError);
        return error;
    }

    std::string WindowsFolder() override {
        char folder[MAX_PATH + 1];
        const UINT length = ::GetSystemWindowsDirectoryA(folder, sizeof(folder));
        // On success the length leaves out the terminator; for a buffer too small it is the size
        // needed, which the second test turns into an empty result.
        return length > 0 && length < sizeof(folder) ? std::string(folder, length) : std::string();
    }

    std::string ExpandStrings(const std::string& text) override {
        const DWORD size = ::ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
        if (size == 0)
            return text;
        std::vector<char> buffer(size);
        const DWORD written = ::ExpandEnvironmentStringsA(text.c_str(), buffer.data(), size);
        // Here written counts the terminator, so equal to size is a fit. More than size means the
        // expansion grew between the calls, and the text goes back unexpanded.
        return written > 0 && written <= size ? std::string(buffer.data()) : text;
    }

    std::uint32_t DriveType(const char* root) override { return ::GetDriveTypeA(root); }

    std::string DosDeviceTarget(const char* drive) override {
        const DWORD lastError = ::GetLastError();
        // A list of targets longer than this makes the call fail with length 0, which reads as no
        // target.
        std::vector<char> buffer(4096);
        const DWORD length = ::QueryDosDeviceA(drive, buffer.data(), static_cast<DWORD>(buffer.size()));
        ::SetLastError(lastError);
        // The first of the NUL-separated targets.
        return length > 0 ? std::string(buffer.data()) : std::string();
    }

    std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                               std::vector<std::uint8_t>& list, bool& hasList) override {
        const DWORD lastError = ::GetLastError();
        owner.clear();
        list.clear();
        hasList = false;
        // advapi32 is a known DLL, but the program links it nowhere: the
        // service functions are looked up at run time as well.
        const HMODULE advapi = LoadSystemLibrary(L"advapi32.dll");
        // decltype only borrows the function's type from the header; it does not evaluate the
        // name, so no link to advapi32 arises.
        const auto query = advapi != nullptr ? SystemEntry<decltype(&::GetNamedSecurityInfoA)>(
                                                   advapi, LPT_SECURITY_ENTRIES[SEC_GET_NAMED_SECURITY_INFO])
                                             : nullptr;
        DWORD error = query == nullptr ? ERROR_PROC_NOT_FOUND : ERROR_SUCCESS;
        if (query != nullptr) {
            PSID ownerSid = nullptr;
            PACL dacl = nullptr;
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            // This function returns its error directly instead of through the last error. ownerSid
            // and dacl point into descriptor, so both must be copied before it is freed.
            error = query(const_cast<char*>(path), SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &ownerSid, nullptr, &dacl,
                          nullptr, &descriptor);
            if (error == ERROR_SUCCESS) {
                if (ownerSid != nullptr) {
                    // Revision, count of parts, authority: then four bytes a part.
                    const auto* sid = static_cast<const std::uint8_t*>(ownerSid);
                    // The second byte is the count of parts: with 2 of them the SID takes 8 + 4 *
                    // 2 = 16 bytes.
                    owner.assign(sid, sid + 8 + 4 * sid[1]);
                }
                // Success with a null dacl leaves hasList false. A list without entries is another
                // case: its header is still copied and hasList is true.
                if (dacl != nullptr) {
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dacl);
                    list.assign(bytes, bytes + dacl->AclSize);
                    hasList = true;
                }
                ::LocalFree(descriptor);
            }
        }
        if (advapi != nullptr)
            ::FreeLibrary(advapi);
        ::SetLastError(lastError);
        return error;
    }

    std::uint8_t InPort(std::uint16_t address) override {
        std::uint8_t value;
        // volatile keeps the compiler from dropping or merging reads, since each may give another
        // value or act on the device. The address goes in as a constant if it fits a byte,
        // otherwise in DX.
        asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(address));
        return value;
    }

    void OutPort(std::uint16_t address, std::uint8_t value) override {
        asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(address));
    }
};

} // namespace

// Built at the first call and kept until the program ends; the caller does not own it.
TOsApi& SystemOs() {
    static TWin32Os os;
    return os;
}

} // namespace lpt
