// The simulator's handling of requests, as the driver calls it: the input
// is a run of requests to either device, each with its control code, its
// input and output lengths and its buffer bytes. After every request: no
// more bytes handed back than the caller's output buffer holds, none after
// a failure, the presence within the three ports, the status inputs
// untouched by the protocol, a plug, fault and quirk the simulator knows,
// no request left counted inside, a failure rate
// in range with a failing status, and no protocol call that succeeds while
// the rate is 1000 in 1000.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lptproto.h"
#include "lptsimreq.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FPos >= FSize; }
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint32_t Word(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Up to size bytes into to; the rest stays zero.
    void Bytes(std::uint8_t* to, std::size_t size) {
        const std::size_t n = FSize - FPos < size ? FSize - FPos : size;
        if (n > 0)
            std::memcpy(to, FData + FPos, n);
        FPos += n;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

unsigned GRegistryPorts = 0;
long long GTicks = 0;

// The kernel around the handling, cut down to what one thread needs: no
// lock to take, a clock that moves one tick a call, a registry of one value.
unsigned SingleThreadLock(void*) {
    return 0;
}
void SingleThreadUnlock(void*, unsigned) {}
long long StepClock(void*) {
    return ++GTicks;
}
unsigned StoredPresence(void*) {
    return GRegistryPorts;
}
void NoPause(void*) {}

const TSimHost HOST = {nullptr, SingleThreadLock, SingleThreadUnlock, StepClock, StoredPresence, NoPause};

// Every control code of both devices: the protocol's two, then the
// control channel's list in its order (fuzz/CheckCodes.cmake holds this
// table to that list), so that the seeds keep their meaning.
const unsigned CODES[] = {IOCTL_LPT_READ, IOCTL_LPT_WRITE, LPTSIM_CONTROL_CODES(LPTSIM_CODE_VALUE)};
constexpr unsigned CODE_COUNT = sizeof(CODES) / sizeof(CODES[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<LPTSIM_LOG_ENTRY> log(LPTSIM_LOG_CAPACITY);
    TInput in(data, size);
    TSimState sim;
    GRegistryPorts = in.Byte() & LPTSIM_PORTS_ALL;
    LptSimInit(&sim, &HOST, log.data(), 1000000, GRegistryPorts);

    std::vector<std::uint8_t> buffer;
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        const int device = op & 1 ? LPTSIM_DEVICE_CONTROL : LPTSIM_DEVICE_PROTOCOL;
        const unsigned pick = op >> 1;
        if (pick >= 126) {
            LptSimOpenClose(&sim, device, pick == 126);
            Check(sim.InFlight == 0);
            continue;
        }
        const unsigned code = pick < CODE_COUNT ? CODES[pick] : in.Word(4);
        const unsigned inLength = in.Word(2);
        const unsigned outLength = in.Word(2);
        const unsigned bufferSize = inLength > outLength ? inLength : outLength;
        buffer.assign(bufferSize, 0);
        in.Bytes(buffer.data(), inLength);

        unsigned char status[LPTSIM_PORT_COUNT];
        for (int i = 0; i < LPTSIM_PORT_COUNT; ++i)
            status[i] = sim.Port[i].Status;
        const bool everyCallFails = sim.FailPerMille == LPTSIM_FAILURE_RATE_MAX;
        unsigned information = 0xFFFFFFFFu;
        const int result = LptSimDeviceControl(&sim, device, code, bufferSize ? buffer.data() : nullptr,
                                               inLength, outLength, &information);

        Check(information <= outLength);
        Check(result >= 0 || information == 0);
        Check((sim.Ports & ~LPTSIM_PORTS_ALL) == 0);
        // A plug of the table, a fault the plug model knows, a quirk there is.
        Check(sim.Plug <= LPT_PLUG_COUNT && sim.Fault.Kind <= LPT_FAULT_SHORT && sim.Quirk <= LPTSIM_QUIRK_LAST);
        Check(sim.InFlight == 0);
        // A failure rate in range, always with a status that fails.
        Check(sim.FailPerMille <= LPTSIM_FAILURE_RATE_MAX);
        Check(sim.FailPerMille == 0 ? sim.FailRateStatus == 0 : sim.FailRateStatus < 0);
        if (device == LPTSIM_DEVICE_PROTOCOL) {
            for (int i = 0; i < LPTSIM_PORT_COUNT; ++i)
                Check(sim.Port[i].Status == status[i]);
            Check(result != 0 || inLength / 2 <= LPT_MAX_BATCH);
            Check(!everyCallFails || result < 0);
        }
    }
    LptSimRundown(&sim);
    return 0;
}
