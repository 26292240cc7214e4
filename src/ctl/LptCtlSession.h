// One connection and the port it drives, shared by every command of a run:
// what the commands of CtlCommands.cpp act through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "LPTIO.h"
#include "LptCtl.h"
#include "LptCtlCapture.h"
#include "Pins.h"
#include "lptproto.h"

namespace ctl {

// The seam the connection is given: every call goes on to the system's, and
// the error of each device call is kept, so that what looked like absent
// ports can be told from transfers that failed. A probe says only present
// or absent; a failed read makes a port absent.
//
// While a capture runs, every transfer of its port that succeeds goes to
// it as it is made, whichever command made it: the record's value a read
// found or a write put there.
class TCtlTransferWatch final : public lpt::TOsApi {
public:
    explicit TCtlTransferWatch(lpt::TOsApi& os) : FOs(os) {}

    // The first error of a device call since the last take, 0 for none.
    std::uint32_t TakeFirstError() { return std::exchange(FFirstError, 0); }
    void SetCapture(TCtlCapture* capture) { FCapture = capture; }

    bool QueryVersion(std::uint32_t versionInfoSize, std::uint32_t& platformId) override {
        return FOs.QueryVersion(versionInfoSize, platformId);
    }
    void SetLastError(std::uint32_t error) override { FOs.SetLastError(error); }
    std::uint32_t GetLastError() override { return FOs.GetLastError(); }
    lpt::THandle CreateFileA(const char* fileName, std::uint32_t access, std::uint32_t shareMode,
                             std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override {
        return FOs.CreateFileA(fileName, access, shareMode, creationDisposition, flagsAndAttributes);
    }
    // The driver reports through the thread's last error alone.
    bool DeviceIoControl(lpt::THandle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize,
                         void* outBuffer, std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        const bool result =
            FOs.DeviceIoControl(device, code, inBuffer, inSize, outBuffer, outSize, bytesReturned);
        const std::uint32_t error = FOs.GetLastError();
        if (FFirstError == 0)
            FFirstError = error;
        // The protocol's success is the last error left clear.
        if (FCapture != nullptr && error == 0 && (code == IOCTL_LPT_READ || code == IOCTL_LPT_WRITE)) {
            const void* records = code == IOCTL_LPT_READ ? outBuffer : inBuffer;
            if (records != nullptr) {
                FCapture->CallEnded();
                const auto* record = static_cast<const TPortTransferRecord*>(records);
                // A read gives back no more records than its output holds.
                const std::uint32_t size = code == IOCTL_LPT_READ ? std::min(inSize, outSize) : inSize;
                for (std::uint32_t i = 0; i < size / sizeof(TPortTransferRecord); ++i)
                    Saw(::LptIoAddressOf(record[i].Address), record[i].Value, code == IOCTL_LPT_WRITE);
            }
            FOs.SetLastError(error);
        }
        return result;
    }
    bool CloseHandle(lpt::THandle handle) override { return FOs.CloseHandle(handle); }
    lpt::TModule LoadLibraryA(const char* name) override { return FOs.LoadLibraryA(name); }
    void* GetProcAddress(lpt::TModule module, const char* name) override {
        return FOs.GetProcAddress(module, name);
    }
    bool FreeLibrary(lpt::TModule module) override { return FOs.FreeLibrary(module); }
    lpt::TExeName ExeName() override { return FOs.ExeName(); }
    std::uint32_t FileSecurity(const char* path, std::vector<std::uint8_t>& owner,
                               std::vector<std::uint8_t>& list, bool& hasList) override {
        return FOs.FileSecurity(path, owner, list, hasList);
    }
    std::uint32_t FileIdentity(const char* path, lpt::TFileIdentity& identity) override {
        return FOs.FileIdentity(path, identity);
    }
    std::string WindowsFolder() override { return FOs.WindowsFolder(); }
    std::string ExpandStrings(const std::string& text) override { return FOs.ExpandStrings(text); }
    std::uint32_t DriveType(const char* root) override { return FOs.DriveType(root); }
    std::string DosDeviceTarget(const char* drive) override { return FOs.DosDeviceTarget(drive); }
    std::uint8_t InPort(std::uint16_t address) override {
        const std::uint8_t value = FOs.InPort(address);
        if (FCapture != nullptr) {
            FCapture->CallEnded();
            Saw(address, value, false);
        }
        return value;
    }
    void OutPort(std::uint16_t address, std::uint8_t value) override {
        FOs.OutPort(address, value);
        if (FCapture != nullptr) {
            FCapture->CallEnded();
            Saw(address, value, true);
        }
    }

private:
    void Saw(unsigned io, std::uint8_t value, bool written) {
        if (io < FCapture->Base() || io >= FCapture->Base() + lptvcd::VCD_REGISTERS)
            return;
        const int reg = static_cast<int>(io - FCapture->Base());
        // A write to the status inputs is lost on the port.
        if (!(written && reg == lptvcd::VCD_STATUS))
            FCapture->Saw(reg, value);
    }

    lpt::TOsApi& FOs;
    std::uint32_t FFirstError = 0;
    TCtlCapture* FCapture = nullptr;
};

// Microseconds since the start from the host's clock, which may step back:
// a reading earlier than the last one counts as the last one, so the time
// holds there and a difference never wraps.
class TCtlElapsed {
public:
    explicit TCtlElapsed(TCtlHost& host) : FHost(host), FStart(host.NowUs()), FLast(FStart) {}

    std::uint64_t Us() {
        FLast = std::max(FLast, FHost.NowUs());
        return FLast - FStart;
    }

private:
    TCtlHost& FHost;
    const std::uint64_t FStart;
    std::uint64_t FLast;
};

// The host's fine timer period for one command's life: given back on every
// way out, a failure or a Ctrl+C included.
class TCtlFinePeriod {
public:
    explicit TCtlFinePeriod(TCtlHost& host) : FHost(host) { FHost.HoldFinePeriod(); }
    ~TCtlFinePeriod() { FHost.ReleaseFinePeriod(); }
    TCtlFinePeriod(const TCtlFinePeriod&) = delete;
    TCtlFinePeriod& operator=(const TCtlFinePeriod&) = delete;

private:
    TCtlHost& FHost;
};

class TCtlSession {
public:
    // top is the command line: its --port and --json hold for every
    // command of the session.
    TCtlSession(const TCtlCommand& top, lpt::TOsApi& os, TCtlHost& host, lpt::TDiagLog* log,
                std::ostream& out);
    // No transfer after the connection goes.
    ~TCtlSession();
    TCtlSession(const TCtlSession&) = delete;
    TCtlSession& operator=(const TCtlSession&) = delete;

    // Builds the connection as the window does.
    TCtlResult Open();
    // One command over the connection, the port chosen first.
    TCtlResult Run(const TCtlCommand& command);

    // ---- for the commands ----
    TCtlHost& Host() { return FHost; }
    std::ostream& Out() { return FOut; }
    bool Json() const { return FJson; }
    lpt::TLptPortConnection& Connection() { return *FConnection; }
    lpt::TPinControl& Pins() { return FPins; }
    std::uint8_t Port() const { return FPort; }
    std::string PortText() const;
    void Note(const std::string& line);
    // The failure of what, with the system's error number and text.
    TCtlResult Failed(const std::string& what, std::uint32_t error);
    // A register of the port; false with failure filled in when the read fails.
    bool Read(std::uint8_t reg, std::uint8_t& value, TCtlResult& failure);
    // Standard output took no more: the run ends.
    TCtlResult OutputFailed();
    // The ports the connection's start-up probe found, in its order; a
    // failure when a transfer of the probe failed.
    TCtlResult ProbedPorts(std::vector<lpt::TPortText>& ports);

    // ---- the capture (--vcd) ----
    bool Capturing() const { return FCapture != nullptr && FCapture->Begun(); }
    // The three registers read at one moment where the driver serves a
    // batch whole, else one after the other; values in register order.
    bool Sample(std::uint8_t (&values)[3], TCtlResult& failure);
    // Before a wait of ms that no sample breaks up: the capture's changes go
    // to the file if they would otherwise wait past a second.
    TCtlResult BeforeWait(std::uint32_t ms);
    // A pulse's or a sleep's wait of ms: while capturing, broken up to
    // sample the port every --every on deadlines of the clock, so that the
    // wait lasts as long as without. waited is false when the wait was cut
    // short; a failure when a sample failed.
    TCtlResult CaptureWait(std::uint32_t ms, bool& waited);
    // A run's line begins.
    void Step(std::size_t line);
    // The capture's end: the file complete. A failure when it could not be
    // written.
    TCtlResult EndCapture();

private:
    TCtlResult ChoosePort();
    TCtlResult TellNamedPort();
    TCtlResult BeginCapture();
    TCtlResult CaptureFailed(std::uint32_t error);

    lpt::TOsApi& FOs;
    TCtlTransferWatch FWatch{FOs};
    TCtlHost& FHost;
    lpt::TDiagLog* FLog;
    std::ostream& FOut;
    const bool FJson;
    const bool FHasPort;
    std::uint8_t FPort;
    bool FPortChosen = false;
    // Why the port cannot be driven, once that is known for good.
    std::optional<TCtlResult> FPortRefused;
    std::uint32_t FProbeError = 0;
    // The window's pin operations, here without workers: the same toggle
    // and its lock, on the port the session chose.
    lpt::TPinControl FPins{lpt::PortableWait()};
    std::unique_ptr<lpt::TLptPortConnection> FConnection;
    // --vcd: the file, made before the connection, and the capture over it
    // once the port is chosen.
    const std::string FVcdPath;
    const bool FCaptureSteps;
    const std::uint16_t FEveryMs;
    std::unique_ptr<TCtlOutputFile> FVcdFile;
    std::unique_ptr<TCtlCapture> FCapture;
    bool FBatchWhole = false;
    std::uint64_t FSamples = 0;
};

// The port's text, "$378".
std::string CtlPortText(std::uint8_t port);
// "data", "status" or "control".
const char* CtlRegisterName(std::uint8_t reg);

} // namespace ctl
