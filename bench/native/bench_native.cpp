// The pin operations, the refresh tick and the selector's text rule over
// the scripted OS, natively: what our own code costs with the device calls
// taken out of the picture. Each figure's floor is the fake's own device
// call, through the connection's transfer and through the seam alone.
#include <benchmark/benchmark.h>

#include <optional>

#include "Headless.h"
#include "Pins.h"
#include "TFakeOs.h"
#include "Unit1.h"

namespace {

// The connection over the fake, with the fake's recorder off: a recorder
// that grows with every call would be the thing measured.
struct TQuietLpt {
    lpt::TFakeLpt Lpt;
    lpt::TPinControl Pins;
    TQuietLpt() {
        Lpt.Os.SetRecording(false);
        Pins.SetConnection(Lpt.Connection.get());
        Pins.SetSelectorText("$378");
    }
};

// Floor: one device call of the fake through the seam, no connection.
void BM_FakeDeviceCall(benchmark::State& state) {
    TQuietLpt q;
    lpt::TOsApi& os = q.Lpt.Os;
    for (auto _ : state) {
        unsigned char record[2] = {lpt::LPT2 | lpt::LPT_DATA, 0};
        std::uint32_t returned = 0;
        benchmark::DoNotOptimize(
            os.DeviceIoControl(lpt::FAKE_DEVICE, IOCTL_LPT_READ, record, 2, record, 2, &returned));
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_FakeDeviceCall);

// Floor: ReadPort, one transfer through the connection.
void BM_ReadPort(benchmark::State& state) {
    TQuietLpt q;
    for (auto _ : state)
        benchmark::DoNotOptimize(q.Lpt.Connection->ReadPort(lpt::LPT2, lpt::LPT_DATA));
}
BENCHMARK(BM_ReadPort);

void BM_IsPinHigh(benchmark::State& state) {
    TQuietLpt q;
    for (auto _ : state)
        benchmark::DoNotOptimize(q.Pins.IsPinHigh(14));
}
BENCHMARK(BM_IsPinHigh);

void BM_TogglePin(benchmark::State& state) {
    TQuietLpt q;
    for (auto _ : state)
        q.Pins.TogglePin(14);
}
BENCHMARK(BM_TogglePin);

// The 36 reads and their colours, on the headless backend; every other
// tick finds every pin inverted, so half the ticks repaint all 36 panels.
void BM_RefreshIndicators(benchmark::State& state) {
    lpt::TFakeOs os;
    ui::THeadlessBackend backend;
    std::optional<ui::TApplication> app{std::in_place, backend};
    os.Opens.Next.push_back({lpt::FAKE_DEVICE, 0});
    app->CreateForm(Form1, os);
    os.SetRecording(false);
    Form1->RefreshIndicators(); // the first tick sets up the delays
    bool inverted = false;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            inverted = !inverted;
            os.Poke(lpt::LPT2, lpt::LPT_DATA, inverted ? 0xFF : 0x00);
            os.Poke(lpt::LPT2, lpt::LPT_CONTROL, inverted ? 0x0B : 0x04);
        }
        Form1->RefreshIndicators();
    }
    app.reset();
}
BENCHMARK(BM_RefreshIndicators)->ArgName("changing")->Arg(0)->Arg(1);

// The selector's text to its port: one of the three exact texts, or not.
void BM_SelectorText(benchmark::State& state) {
    static constexpr std::string_view TEXTS[] = {"$3BC", "$378", "$278", "$378 ", "<...>", ""};
    lpt::TPinControl pins;
    std::size_t i = 0;
    for (auto _ : state) {
        pins.SetSelectorText(TEXTS[i]);
        benchmark::DoNotOptimize(pins.CurrentPort());
        i = (i + 1) % std::size(TEXTS);
    }
}
BENCHMARK(BM_SelectorText);

} // namespace

BENCHMARK_MAIN();
