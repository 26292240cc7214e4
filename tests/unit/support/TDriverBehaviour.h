// A driver that serves the device protocol its own way, for the tests of
// what lptctl tells of a driver: every call goes on to the fake, but a
// device control call goes to Serve first, which may serve it otherwise
// (only some records, values out of place, a refusal) or hand it on with
// Pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TFakeOs.h"

namespace lpt {

class TDriverBehaviour final : public TOsApi {
public:
    // buffer holds the call's records in place (METHOD_BUFFERED); returns
    // the call's result, with the last error set as a driver's call does.
    using TServe = std::function<bool(std::uint32_t code, std::uint8_t* buffer, std::uint32_t inSize,
                                      std::uint32_t outSize, std::uint32_t* returned)>;

    explicit TDriverBehaviour(TFakeOs& os) : Os(os) {}

    // The fake's own serving of a call.
    bool Pass(std::uint32_t code, std::uint8_t* buffer, std::uint32_t inSize, std::uint32_t outSize,
              std::uint32_t* returned) {
        return Os.DeviceIoControl(FAKE_DEVICE, code, buffer, inSize, buffer, outSize, returned);
    }

    TFakeOs& Os;
    TServe Serve; // null: the fake's own

    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override {
        return Os.QueryVersion(versionInfoSize, platformId);
    }
    void SetLastError(std::uint32_t error) override { Os.SetLastError(error); }
    std::uint32_t GetLastError() override { return Os.GetLastError(); }
    THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
        return Os.CreateFileA(fileName, access, shareMode, creationDisposition, flagsAndAttributes);
    }
    bool DeviceIoControl(THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        if (Serve && inBuffer == outBuffer)
            return Serve(code, static_cast<std::uint8_t*>(inBuffer), inSize, outSize, bytesReturned);
        return Os.DeviceIoControl(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned);
    }
    bool CloseHandle(THandle handle) override { return Os.CloseHandle(handle); }
    TModule LoadLibraryA(const char* name) override { return Os.LoadLibraryA(name); }
    void* GetProcAddress(TModule module, const char* name) override {
        return Os.GetProcAddress(module, name);
    }
    bool FreeLibrary(TModule module) override { return Os.FreeLibrary(module); }
    std::string ExeName() override { return Os.ExeName(); }
    std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                               std::vector<std::uint8_t>& list, bool& hasList) override {
        return Os.FileSecurity(path, owner, list, hasList);
    }
    std::uint8_t InPort(std::uint16_t address) override { return Os.InPort(address); }
    void OutPort(std::uint16_t address, std::uint8_t value) override { Os.OutPort(address, value); }
};

} // namespace lpt
