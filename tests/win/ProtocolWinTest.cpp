// The simulator keeps the protocol's contract, over the Win32 seam the
// program itself uses: the same cases the native fake passes.
#include <windows.h>

#include "LPTIO.h"
#include "ProtocolContract.h"
#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

class TSimulatorBench final : public TProtocolBench {
public:
    TSimulatorBench() {
        RemoveService(SIMULATOR_SERVICE);
        ForgetSimulatorPorts();
        FLoaded = std::make_unique<TLoadedSimulator>(ExeDirectory() + LPT_DRIVER_FILE_NAME);
        FSim = std::make_unique<TSimulator>();
        if (FLoaded->IsLoaded())
            FDevice = SystemOs().CreateFileA(LPT_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL);
    }
    ~TSimulatorBench() override {
        if (FDevice != INVALID_HANDLE)
            SystemOs().CloseHandle(FDevice);
        FLoaded.reset();
        ForgetSimulatorPorts();
    }
    TOsApi& Os() override { return SystemOs(); }
    THandle Device() override { return FDevice; }
    void SetPresence(unsigned mask) override { FSim->SetPorts(mask); }
    // The status lines are what a poke of the status register sets.
    void SetStatus(std::uint16_t base, std::uint8_t value) override { FSim->Poke(base + 1u, value); }
    std::uint8_t Peek(std::uint16_t io) override { return FSim->Peek(io); }
    void Poke(std::uint16_t io, std::uint8_t value) override { FSim->Poke(io, value); }
    void FailNext(unsigned count, std::uint32_t error) override { FSim->FailNext(count, error); }
    void SetPlug(unsigned plug, unsigned fault, unsigned pin, unsigned other) override {
        FSim->SetPlug(plug, fault, pin, other);
    }
    void SetQuirk(unsigned quirk) override { FSim->SetQuirk(quirk); }

private:
    std::unique_ptr<TLoadedSimulator> FLoaded;
    THandle FDevice = INVALID_HANDLE;
    // The control channel exists only once the driver is loaded.
    std::unique_ptr<TSimulator> FSim;
};

INSTANTIATE_TEST_SUITE_P(
    Wine, ProtocolContract,
    testing::Values(TProtocolKind{
        "Simulator", [] { return std::unique_ptr<TProtocolBench>(std::make_unique<TSimulatorBench>()); }}),
    ProtocolKindName);

} // namespace
} // namespace lpt::wintest
