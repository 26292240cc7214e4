// lptctl check over a driver the input plays: the first byte picks the
// plug, --odd-requests and when Ctrl+C comes; then each device call takes
// a byte that says how it is answered (served by a small port model,
// left as sent, overwritten with the input's bytes, or failed) until the
// input runs out, after which the model serves. Whatever the driver says:
// the exit code is 0, 1, 4 or 5 and agrees with the report, every line of
// the report is a note, a check or the counts, the counts come last, and
// nothing is written but the checked port's data and control registers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzArgs.h"
#include "LPTIO.h"
#include "LptCtl.h"
#include "TInterruptibleWait.h"
#include "lptproto.h"

namespace {

using fuzzargs::Check;

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FPos >= FSize; }
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// The system as far as the connection needs it, with the driver the input
// plays behind the device.
class TFuzzOs final : public lpt::TOsApi {
public:
    explicit TFuzzOs(TInput& in) : FIn(in) {}

    bool QueryVersion(std::uint32_t, std::uint32_t& platformId) override {
        platformId = 2;
        return true;
    }
    void SetLastError(std::uint32_t error) override { FError = error; }
    std::uint32_t GetLastError() override { return FError; }
    lpt::THandle CreateFileA(const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t) override {
        return DEVICE;
    }
    bool DeviceIoControl(lpt::THandle, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* returned) override {
        auto* records = static_cast<std::uint8_t*>(inBuffer);
        ++Calls;
        if (code == IOCTL_LPT_WRITE)
            for (std::uint32_t i = 0; i + 1 < inSize; i += 2)
                Check(records[i] == (lpt::LPT2 | lpt::LPT_DATA) ||
                      records[i] == (lpt::LPT2 | lpt::LPT_CONTROL));
        const std::uint8_t how = FIn.Empty() ? 0 : FIn.Byte();
        *returned = 0;
        switch (how % 4) {
        case 1: // left as sent
            *returned = how & 0x80 ? inSize : 0;
            return true;
        case 2: // whatever the input says
            for (std::uint32_t i = 0; i < outSize && outBuffer != nullptr; ++i)
                static_cast<std::uint8_t*>(outBuffer)[i] = FIn.Byte();
            *returned = FIn.Byte();
            return true;
        case 3:
            FError = 31;
            return false;
        default:
            break;
        }
        if ((code != IOCTL_LPT_READ && code != IOCTL_LPT_WRITE) || inSize == 0 || inSize % 2 != 0 ||
            records == nullptr) {
            FError = 87;
            return false;
        }
        for (std::uint32_t i = 0; i + 1 < inSize; i += 2) {
            std::uint8_t* reg = Register(records[i]);
            if (code == IOCTL_LPT_READ)
                records[i + 1] = reg != nullptr ? *reg : 0xFF;
            else if (reg != nullptr && reg != &FStatus)
                *reg = records[i + 1];
        }
        *returned = inSize;
        return true;
    }
    bool CloseHandle(lpt::THandle) override { return true; }
    lpt::TModule LoadLibraryA(const char*) override { return 0; }
    void* GetProcAddress(lpt::TModule, const char*) override { return nullptr; }
    bool FreeLibrary(lpt::TModule) override { return true; }
    lpt::TExeName ExeName() override { return {"C:\\lpttest\\lptctl.exe", "C:\\lpttest\\lptctl.exe"}; }
    std::uint32_t FileSecurity(const char*, std::vector<std::uint8_t>&, std::vector<std::uint8_t>&,
                               bool&) override {
        return 5;
    }
    std::uint32_t FileIdentity(const char*, lpt::TFileIdentity&) override { return 2; }
    std::string WindowsFolder() override { return "C:\\WINDOWS"; }
    std::string ExpandStrings(const std::string& text) override { return text; }
    std::uint32_t DriveType(const char*) override { return 3; }
    std::string DosDeviceTarget(const char*) override { return "\\Device\\HarddiskVolume1"; }
    std::uint8_t InPort(std::uint16_t) override { return 0xFF; }
    void OutPort(std::uint16_t, std::uint8_t) override {}

    std::size_t Calls = 0;

private:
    static constexpr lpt::THandle DEVICE = 0x1D0;
    // The port at $378 alone; its status inputs follow data bit 0 (a wire).
    std::uint8_t* Register(std::uint8_t address) {
        if (address >> 4 != 2)
            return nullptr;
        FStatus = static_cast<std::uint8_t>((FData & 1) ? 0x78 : 0x70);
        switch (address & 7) {
        case 0:
            return &FData;
        case 1:
            return &FStatus;
        case 2:
            return &FControl;
        default:
            return nullptr;
        }
    }
    TInput& FIn;
    std::uint32_t FError = 0;
    std::uint8_t FData = 0, FControl = 0, FStatus = 0x78;
};

class TFuzzHost final : public ctl::TCtlHost {
public:
    TFuzzHost(TFuzzOs& os, std::size_t interruptAt) : FOs(os), FInterruptAt(interruptAt) {}
    std::string ErrorText(std::uint32_t error) override { return "error text " + std::to_string(error); }
    std::uint64_t NowUs() override { return ++FUs; }
    lpt::TInterruptibleWait& Wait() override { return *FWait; }
    bool Interrupted() override { return FInterruptAt != 0 && FOs.Calls >= FInterruptAt; }
    bool ReadFile(const std::string&, std::string&, std::uint32_t& error) override {
        error = 2;
        return false;
    }
    ctl::TCtlInput ReadInput(std::string&, std::uint32_t&) override { return ctl::TCtlInput::End; }
    // The check waits for nothing: a period held would change none of its calls.
    void HoldFinePeriod() override {}
    void ReleaseFinePeriod() override {}
    // A check records no capture.
    std::unique_ptr<ctl::TCtlOutputFile> CreateOutputFile(const std::string&, std::uint32_t& error) override {
        error = 5;
        return nullptr;
    }

private:
    TFuzzOs& FOs;
    std::size_t FInterruptAt;
    std::uint64_t FUs = 0;
    std::unique_ptr<lpt::TInterruptibleWait> FWait = lpt::PortableWait();
};

bool StartsWith(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TInput in(data, size);
    const std::uint8_t how = in.Byte();
    static const char* const PLUGS[] = {"none", "data", "control", "auto"};
    std::vector<std::string> args = {"check", "--port", "$378", "--plug", PLUGS[how & 3]};
    if (how & 4)
        args.push_back("--odd-requests");
    const std::size_t interruptAt = how & 8 ? in.Byte() * 4u : 0;
    TFuzzOs os(in);
    TFuzzHost host(os, interruptAt);
    std::ostringstream out, err;
    const int code = ctl::RunCtl(ctl::ParseCtlCommandLine(args), os, host, nullptr, out, err);
    Check(code == ctl::CTL_DONE || code == ctl::CTL_FAILED || code == ctl::CTL_CHECK_FAILED ||
          code == ctl::CTL_INTERRUPTED);

    std::istringstream report(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);)
        lines.push_back(line);
    bool failed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool last = i + 1 == lines.size();
        Check(StartsWith(line, "note: ") ? i == 0
              : StartsWith(line, "check of $378: ")
                  ? last
                  : StartsWith(line, "pass ") || StartsWith(line, "FAIL ") || StartsWith(line, "info "));
        failed = failed || StartsWith(line, "FAIL ");
    }
    // A check that began ends with its counts, and its exit agrees with them.
    if (!lines.empty()) {
        Check(StartsWith(lines.front(), "note: ") && StartsWith(lines.back(), "check of $378: "));
        if (code == ctl::CTL_DONE)
            Check(!failed);
        if (code == ctl::CTL_CHECK_FAILED)
            Check(failed);
    } else {
        Check(code == ctl::CTL_FAILED);
    }
    return 0;
}
