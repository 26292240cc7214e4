// TOsApi over Win32, one call per operation. This is the only place where
// the port unit's platform calls meet <windows.h>.
#include "TOsApi.h"

#include <windows.h>

#include <aclapi.h>

#include "TWin32SystemLibrary.h"

#include <string>
#include <vector>

namespace lpt {

namespace {

HANDLE AsHandle(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The name in the ANSI code page when every character converts and comes
// back as it was: no look-alike, no "?".
bool ExactAnsi(const std::wstring& wide, std::string& ansi) {
    // The conversion sets this when a character has no equivalent in the code page and the default
    // one was put in its place.
    BOOL lossy = FALSE;
    // The explicit length keeps the terminator out of the count, so size is exactly the text's
    // bytes. An empty name gives 0 here and is refused below.
    const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return false;
    ansi.assign(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                          ansi.data(), size, nullptr, &lossy);
    // Converting back catches what lossy alone may not report. A failed conversion leaves again
    // empty, which can't equal wide, since wide has at least one character by now.
    const int back = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.c_str(), size, nullptr, 0);
    std::wstring again(static_cast<std::size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0)
        ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.c_str(), size, again.data(), back);
    return !lossy && again == wide;
}

// Holds no data of its own: what carries over from one call to the next is the system's, such as
// the calling thread's last error.
class TWin32Os final : public TOsApi {
public:
    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override {
        // Room for the larger record, whatever size the caller announces.
        OSVERSIONINFOEXA info{};
        // The caller's size goes through unchanged, so the system itself accepts or refuses it;
        // info is zeroed first, so a refused call doesn't hand back stack contents.
        info.dwOSVersionInfoSize = versionInfoSize;
        const BOOL ok = ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
        platformId = info.dwPlatformId;
        return ok != FALSE;
    }

    void SetLastError(std::uint32_t error) override { ::SetLastError(error); }

    std::uint32_t GetLastError() override { return ::GetLastError(); }

    THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
        // Failure comes back as INVALID_HANDLE_VALUE converted to THandle, not as zero. The null
        // security attributes also mean that child processes don't inherit the handle.
        return reinterpret_cast<THandle>(::CreateFileA(fileName, access, shareMode, nullptr,
                                                       creationDisposition, flagsAndAttributes, nullptr));
    }

    bool DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        // Starts from the caller's own value, so a call that leaves the count untouched hands that
        // value back. The copy is needed because DWORD and std::uint32_t are different types to
        // the compiler.
        DWORD returned = bytesReturned != nullptr ? *bytesReturned : 0;
        const BOOL ok = ::DeviceIoControl(AsHandle(device), code, inBuffer, inSize, outBuffer, outSize,
                                          bytesReturned != nullptr ? &returned : nullptr, nullptr);
        // Copied back after a failure too, since the count can matter then as well.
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

    // Tries the full name first, then its short 8.3 form, and returns an empty string when neither
    // survives the ANSI code page unchanged or a system call fails.
    std::string ExeName() override {
        // The name may be longer than MAX_PATH; grow until it fits.
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD length = 0;
        for (;;) {
            // A name that doesn't fit is cut and the buffer's size returned, so only a smaller
            // length proves it whole. With 300 characters, the first call returns 260, the buffer
            // grows to 520 and the second call returns 300.
            length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            if (length < buffer.size())
                break;
            buffer.resize(buffer.size() * 2);
        }
        const std::wstring wide(buffer.data(), length);
        std::string ansi;
        if (ExactAnsi(wide, ansi))
            return ansi;
        // Without a buffer, the call returns the size needed with the terminator; with one, it
        // returns the length without it. Success below is therefore less than shortLength, and
        // anything else means the name changed between the two calls.
        const DWORD shortLength = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
        if (shortLength == 0)
            return {};
        std::vector<wchar_t> shortName(shortLength);
        const DWORD written = ::GetShortPathNameW(wide.c_str(), shortName.data(), shortLength);
        if (written == 0 || written >= shortLength)
            return {};
        // A volume without short names can return the long name again, which then fails the same
        // test.
        if (ExactAnsi(std::wstring(shortName.data(), written), ansi))
            return ansi;
        return {};
    }

    std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                               std::vector<std::uint8_t>& list, bool& hasList) override {
        // Saved first and restored last, because the calls in between overwrite it; the outcome
        // travels in the return value instead.
        const DWORD lastError = ::GetLastError();
        owner.clear();
        list.clear();
        hasList = false;
        // advapi32 is a known DLL, but the program links it nowhere: the
        // service functions are looked up at run time as well.
        const HMODULE advapi = LoadSystemLibrary(L"advapi32.dll");
        // decltype takes the function's type from the header without calling it, so no import
        // arises.
        const auto query = advapi != nullptr ? SystemEntry<decltype(&::GetNamedSecurityInfoA)>(
                                                   advapi, LPT_SECURITY_ENTRIES[SEC_GET_NAMED_SECURITY_INFO])
                                             : nullptr;
        // A DLL that didn't load and an entry that wasn't found give the same code.
        DWORD error = query == nullptr ? ERROR_PROC_NOT_FOUND : ERROR_SUCCESS;
        if (query != nullptr) {
            PSID ownerSid = nullptr;
            PACL dacl = nullptr;
            // ownerSid and dacl point into this one block, so both must be copied out before
            // LocalFree releases it.
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            error = query(const_cast<char*>(path), SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &ownerSid, nullptr, &dacl,
                          nullptr, &descriptor);
            if (error == ERROR_SUCCESS) {
                if (ownerSid != nullptr) {
                    // Revision, count of parts, authority: then four bytes a part.
                    const auto* sid = static_cast<const std::uint8_t*>(ownerSid);
                    // The second byte is the count of parts. S-1-5-32-544 has two, 32 and 544, so
                    // 8 + 4 * 2 = 16 bytes are copied.
                    owner.assign(sid, sid + 8 + 4 * sid[1]);
                }
                // No list and an empty list are opposites in Windows: the first lets everyone in,
                // the second nobody. hasList keeps them apart, and AclSize covers the header, so
                // even an empty list yields bytes.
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
        // volatile keeps the compiler from dropping or merging reads, as each one may see a
        // different value. The address goes in DX, or in the instruction itself if it is a
        // constant below 256. Without I/O permission for the port, the processor faults instead of
        // returning.
        std::uint8_t value;
        asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(address));
        return value;
    }

    void OutPort(std::uint16_t address, std::uint8_t value) override {
        asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(address));
    }
};

} // namespace

TOsApi& SystemOs() {
    // Built on the first call and shared by every caller until the program exits; the caller must
    // not delete it.
    static TWin32Os os;
    return os;
}

} // namespace lpt
