// TOsApi over Win32, one call per operation. This is the only place where
// the port unit's platform calls meet <windows.h>.
#include "TOsApi.h"

#include <windows.h>

#include <vector>

namespace lpt {

namespace {

HANDLE AsHandle(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

class TWin32Os final : public TOsApi {
public:
    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override {
        // Room for the larger record, whatever size the caller announces.
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = versionInfoSize;
        const BOOL ok = ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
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

    std::string ExeName() override {
        // The name may be longer than MAX_PATH; grow until it fits.
        std::vector<char> buffer(MAX_PATH);
        for (;;) {
            const DWORD length =
                ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            if (length < buffer.size())
                return std::string(buffer.data(), length);
            buffer.resize(buffer.size() * 2);
        }
    }

    std::uint8_t InPort(std::uint16_t address) override {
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
    static TWin32Os os;
    return os;
}

} // namespace lpt
