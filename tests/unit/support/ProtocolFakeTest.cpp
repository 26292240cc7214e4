// The fake keeps the protocol's contract, so the native tests see the device
// the simulator gives the Wine tests.
#include "ProtocolContract.h"
#include "TFakeOs.h"

#include <stdexcept>

namespace lpt {
namespace {

class TFakeBench final : public TProtocolBench {
public:
    TFakeBench() {
        FOs.SetRecording(false);
        FOs.Opens.Default = {FAKE_DEVICE, 0};
        FDevice = FOs.CreateFileA(LPT_DEVICE_NAME, 0xC0000000, 3, 3, 0x80);
    }
    TOsApi& Os() override { return FOs; }
    THandle Device() override { return FDevice; }
    void SetPresence(unsigned mask) override {
        for (unsigned i = 0; i < 3; ++i)
            FOs.SetPortPresent(PORTS[i], (mask >> i) & 1u);
    }
    void SetStatus(std::uint16_t base, std::uint8_t value) override { FOs.SetStatus(PortOf(base), value); }
    std::uint8_t Peek(std::uint16_t io) override { return FOs.Peek(PortOf(io), RegisterOf(io)); }
    void Poke(std::uint16_t io, std::uint8_t value) override { FOs.Poke(PortOf(io), RegisterOf(io), value); }
    void FailNext(unsigned count, std::uint32_t error) override { FOs.FailNextDeviceCalls(count, error); }
    void SetPlug(unsigned plug, unsigned fault, unsigned pin, unsigned other) override {
        FOs.SetPlug(plug, {static_cast<unsigned char>(fault), static_cast<unsigned char>(pin),
                           static_cast<unsigned char>(other)});
    }
    void SetQuirk(unsigned quirk) override { FOs.SetQuirk(quirk); }

private:
    static constexpr std::uint8_t PORTS[3] = {LPT1, LPT2, LPT3};
    static constexpr std::uint16_t BASES[3] = {BASE_LPT1, BASE_LPT2, BASE_LPT3};
    // The bench speaks in I/O addresses, the fake in port constants; $3BC
    // is not on an eight-byte boundary, so by range rather than by mask.
    static int IndexOf(std::uint16_t io) {
        for (int i = 0; i < 3; ++i)
            if (io >= BASES[i] && io < BASES[i] + 8)
                return i;
        throw std::invalid_argument("no port at this address");
    }
    static std::uint8_t PortOf(std::uint16_t io) { return PORTS[IndexOf(io)]; }
    static std::uint8_t RegisterOf(std::uint16_t io) {
        return static_cast<std::uint8_t>(io - BASES[IndexOf(io)]);
    }

    TFakeOs FOs;
    THandle FDevice = INVALID_HANDLE;
};

INSTANTIATE_TEST_SUITE_P(Native, ProtocolContract,
                         testing::Values(TProtocolKind{
                             "Fake",
                             [] { return std::unique_ptr<TProtocolBench>(std::make_unique<TFakeBench>()); }}),
                         ProtocolKindName);

} // namespace
} // namespace lpt
