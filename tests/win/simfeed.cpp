// simfeed: both devices of the LPT simulator, the protocol device
// \\.\LptAccessAgent and the control channel \\.\LptSimControl, fed random
// control codes, lengths and bytes. Beside the simulator it keeps a model of
// what the simulator must hold: presence, every register, the pending
// failures, the call counter and the log's fill. Only a request the
// simulator must accept changes the model; each request's outcome is
// checked against it, and the whole model against the simulator's state
// every few hundred requests and at the end. Then the port unit, as the
// program opens it, must find the ports the model has and move a register.
//
//   simfeed [--seed N] [--requests N] [--seconds S] [--keep] [--trace]
//
// It stops after N requests (default 5000) or S seconds, whichever comes
// first, and prints its seed, so that any run can be repeated. It loads the
// simulator from its own folder as the service "lptsim" unless a simulator
// is loaded already, and removes that service again unless --keep is given
// (the soak run then starts the program against the simulator it fed);
// --trace prints each request before it is sent.
// Exit code 0 when the simulator answered every request as the model said.
#include <windows.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LPTIO.h"
#include "TLptPortConnectionTestAccess.h"
#include "TWinSupport.h"
#include "lptpins.h"
#include "lptproto.h"
#include "lptsimctl.h"

namespace {

using namespace lpt::wintest;

// The register model of one port; the registers exist whether the port is
// present or not, as in the simulator.
struct TModelPort {
    unsigned Base;
    std::uint8_t Data = LPTSIM_POWER_ON_DATA;
    std::uint8_t Control = LPTSIM_POWER_ON_CONTROL;
    std::uint8_t Status = LPTSIM_POWER_ON_STATUS;
};

// What the simulator must hold after the requests fed so far.
struct TModel {
    unsigned Ports = 0;
    TModelPort Port[LPTSIM_PORT_COUNT] = {{BASE_LPT1}, {BASE_LPT2}, {BASE_LPT3}};
    unsigned FailCount = 0;
    int FailStatus = 0;
    unsigned FailPerMille = 0;
    int FailRateStatus = 0;
    unsigned FailRandom = 0;
    unsigned long long Calls = 0;
    unsigned long long LogTotal = 0;
    // The registry presence a reset reads.
    unsigned RegistryPorts = 0;

    // The plug on the ports and the driver's quirk, as lptsimctl.h tells them.
    LPTSIM_PLUG Plug{};
    unsigned Quirk = LPTSIM_QUIRK_NONE;

    void PowerOn() {
        Ports = RegistryPorts;
        Plug = {};
        Quirk = LPTSIM_QUIRK_NONE;
        for (TModelPort& p : Port) {
            p.Data = LPTSIM_POWER_ON_DATA;
            p.Control = LPTSIM_POWER_ON_CONTROL;
            p.Status = LPTSIM_POWER_ON_STATUS;
        }
        FailCount = 0;
        FailStatus = 0;
        FailPerMille = 0;
        FailRateStatus = 0;
        Calls = 0;
        LogTotal = 0;
    }

    // The register an I/O address names: null outside the three ports and
    // beyond the control register.
    std::uint8_t* Register(unsigned io) {
        for (TModelPort& p : Port) {
            if (io < p.Base || io >= p.Base + 8)
                continue;
            switch (io - p.Base) {
            case 0:
                return &p.Data;
            case 1:
                return &p.Status;
            case 2:
                return &p.Control;
            default:
                return nullptr;
            }
        }
        return nullptr;
    }
    // What a read of a register gives: the status inputs through the plug's
    // wires (the plug's model, which the native tests hold to the wirings'
    // truth tables), the others as they are.
    std::uint8_t Shown(unsigned io) const {
        for (const TModelPort& p : Port)
            if (io == p.Base + 1u) {
                const TLptLineFault fault{Plug.Fault, Plug.Pin, Plug.Other};
                return LptPlugStatus(Plug.Plug, &fault, p.Data, p.Control, p.Status);
            }
        return *const_cast<TModel*>(this)->Register(io);
    }
    bool Present(unsigned io) const {
        for (int i = 0; i < LPTSIM_PORT_COUNT; ++i)
            if (io >= Port[i].Base && io < Port[i].Base + 8)
                return (Ports >> i) & 1u;
        return false;
    }
};

// One request as sent: device, code, the input bytes and the room for output.
struct TRequest {
    bool Protocol;
    DWORD Code;
    std::vector<std::uint8_t> In;
    DWORD OutLength;
};

// What the model expects of a request: accepted or refused, and for a
// refusal by injection the error the caller must see.
struct TExpect {
    bool Ok;
    DWORD Error = 0; // 0: any error
    // The request's code is outside the devices' own type: the I/O system
    // may answer it before the driver sees it, so the call counter and the
    // log may or may not count it.
    bool MaybeUncounted = false;
};

const DWORD PROTOCOL_CODES[] = {IOCTL_LPT_READ, IOCTL_LPT_WRITE};
const DWORD CONTROL_CODES[] = {LPTSIM_CONTROL_CODES(LPTSIM_CODE_VALUE)};
const unsigned CONTROL_CODE_COUNT = sizeof(CONTROL_CODES) / sizeof(CONTROL_CODES[0]);
// I/O addresses worth naming: every register of the three ports, the
// addresses just beyond them, and a few from nowhere.
const unsigned IO_ADDRESSES[] = {0x3BC, 0x3BD, 0x3BE, 0x3BF, 0x3C3, 0x3C4, 0x378, 0x379, 0x37A, 0x37B,
                                 0x37F, 0x380, 0x278, 0x279, 0x27A, 0x27B, 0x27F, 0x280, 0x000, 0xFFFF};
const std::uint8_t ADDRESS_BYTES[] = {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x27,
                                      0x30, 0x31, 0x32, 0x00, 0x1A, 0x4A, 0xF8, 0xFF};
// Injected failures reach the caller as these Win32 errors.
const DWORD INJECTED_ERRORS[] = {ERROR_IO_DEVICE, ERROR_GEN_FAILURE, ERROR_ACCESS_DENIED, ERROR_NOT_READY};

class TFeeder {
public:
    explicit TFeeder(std::uint64_t seed) : FRandom(seed) {}

    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(FRandom() % n); }
    bool Chance(unsigned percent) { return Below(100) < percent; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(FRandom()); }

    // A length around the size a request wants: exact most often, else off by
    // a little, empty, or far too large.
    DWORD LengthAround(DWORD wanted) {
        switch (Below(8)) {
        case 0:
            return 0;
        case 1:
            return wanted > 0 ? wanted - 1 : 1;
        case 2:
            return wanted + 1 + Below(8);
        case 3:
            return Below(64);
        case 4:
            return Chance(20) ? 4096 + Below(60000) : Below(600);
        default:
            return wanted;
        }
    }

    DWORD RandomCode(bool protocol) {
        switch (Below(10)) {
        case 0:
            // A code of the other device.
            return protocol ? CONTROL_CODES[Below(CONTROL_CODE_COUNT)] : PROTOCOL_CODES[Below(2)];
        case 1:
            // The devices' own type, any function, method and access.
            return 0x00220000u | (FRandom() & 0xFFFFu);
        case 2:
            // Anything at all.
            return static_cast<DWORD>(FRandom());
        case 3:
            // One of the device's own codes with one bit flipped.
            return (protocol ? PROTOCOL_CODES[Below(2)] : CONTROL_CODES[Below(CONTROL_CODE_COUNT)]) ^
                   (1u << Below(32));
        default:
            return protocol ? PROTOCOL_CODES[Below(2)] : CONTROL_CODES[Below(CONTROL_CODE_COUNT)];
        }
    }

    TRequest Next() {
        TRequest r;
        r.Protocol = Chance(55);
        r.Code = RandomCode(r.Protocol);
        // A reset or a cleared log starts the model over; rarer, so that
        // long runs of requests build on each other.
        if ((r.Code == IOCTL_LPTSIM_RESET || r.Code == IOCTL_LPTSIM_CLEAR_LOG) && Chance(80))
            r.Code = IOCTL_LPTSIM_POKE;
        DWORD wanted = 0;
        switch (r.Code) {
        case IOCTL_LPT_READ:
        case IOCTL_LPT_WRITE:
            wanted = 2 * (1 + (Chance(80) ? Below(4) : Below(300)));
            break;
        case IOCTL_LPTSIM_SET_PORTS:
        case IOCTL_LPTSIM_PEEK:
        case IOCTL_LPTSIM_POKE:
            wanted = 4;
            break;
        case IOCTL_LPTSIM_SET_FAILURE:
            wanted = sizeof(LPTSIM_FAILURE);
            break;
        case IOCTL_LPTSIM_SET_FAILURE_RATE:
            wanted = sizeof(LPTSIM_FAILURE_RATE);
            break;
        case IOCTL_LPTSIM_SET_PLUG:
        case IOCTL_LPTSIM_SET_QUIRK:
            wanted = 4;
            break;
        case IOCTL_LPTSIM_READ_LOG:
            wanted = Chance(50) ? 8 : 0;
            break;
        default:
            wanted = Below(16);
        }
        r.In.resize(LengthAround(wanted));
        for (std::uint8_t& b : r.In)
            b = Byte();
        Shape(r);
        const DWORD out =
            r.Code == IOCTL_LPT_READ           ? static_cast<DWORD>(r.In.size())
            : r.Code == IOCTL_LPTSIM_GET_STATE ? sizeof(LPTSIM_STATE)
            : r.Code == IOCTL_LPTSIM_PEEK      ? sizeof(LPTSIM_REGISTER)
            : r.Code == IOCTL_LPTSIM_READ_LOG
                ? static_cast<DWORD>(sizeof(LPTSIM_LOG_HEADER) + Below(40) * sizeof(LPTSIM_LOG_ENTRY))
                : 0;
        r.OutLength = LengthAround(out);
        return r;
    }

    // Most requests carry meaningful fields, so that the valid ones reach
    // every part of the model; the rest keep their random bytes.
    void Shape(TRequest& r) {
        if (!Chance(85))
            return;
        std::vector<std::uint8_t>& in = r.In;
        auto put = [&](size_t at, const void* data, size_t size) {
            if (at < in.size())
                std::memcpy(in.data() + at, data, std::min(size, in.size() - at));
        };
        switch (r.Code) {
        case IOCTL_LPT_READ:
        case IOCTL_LPT_WRITE:
            for (size_t i = 0; i < in.size(); i += 2)
                in[i] = Chance(90) ? ADDRESS_BYTES[Below(sizeof(ADDRESS_BYTES))] : Byte();
            break;
        case IOCTL_LPTSIM_SET_PORTS: {
            unsigned mask = Chance(90) ? Below(8) : static_cast<unsigned>(FRandom());
            put(0, &mask, sizeof(mask));
            break;
        }
        case IOCTL_LPTSIM_PEEK:
        case IOCTL_LPTSIM_POKE: {
            unsigned short io = static_cast<unsigned short>(
                Chance(90) ? IO_ADDRESSES[Below(sizeof(IO_ADDRESSES) / sizeof(IO_ADDRESSES[0]))] : FRandom());
            put(0, &io, sizeof(io));
            break;
        }
        case IOCTL_LPTSIM_SET_FAILURE: {
            LPTSIM_FAILURE f;
            // Few and short injections, so that most protocol calls still
            // reach the registers; now and then one with a success status,
            // which the simulator must refuse.
            f.Count = Chance(70) ? 0 : Chance(90) ? 1 + Below(4) : static_cast<unsigned>(FRandom());
            f.Status = Chance(90) ? LPTSIM_STATUS_FROM_WIN32(INJECTED_ERRORS[Below(4)])
                                  : static_cast<int>(FRandom());
            put(0, &f, sizeof(f));
            break;
        }
        case IOCTL_LPTSIM_SET_FAILURE_RATE: {
            LPTSIM_FAILURE_RATE f;
            f.PerMille = Chance(50) ? 0 : Chance(90) ? Below(300) : static_cast<unsigned>(FRandom() % 1200);
            f.Status = Chance(90) ? LPTSIM_STATUS_FROM_WIN32(INJECTED_ERRORS[Below(4)])
                                  : static_cast<int>(FRandom());
            f.Seed = static_cast<unsigned>(FRandom());
            f.Reserved = 0;
            put(0, &f, sizeof(f));
            break;
        }
        case IOCTL_LPTSIM_SET_PLUG: {
            // Now and then a plug with a fault on it, most often none, so
            // that the status inputs mostly keep what pokes give them.
            const std::uint8_t p[4] = {static_cast<std::uint8_t>(Chance(60) ? 0 : Below(4)),
                                       static_cast<std::uint8_t>(Chance(60) ? 0 : Below(5)),
                                       static_cast<std::uint8_t>(Below(20)),
                                       static_cast<std::uint8_t>(Below(20))};
            put(0, p, sizeof(p));
            break;
        }
        case IOCTL_LPTSIM_SET_QUIRK: {
            // Mostly none: a quirk left on would hide most of the registers.
            const unsigned quirk = Chance(70) ? LPTSIM_QUIRK_NONE : Below(LPTSIM_QUIRK_LAST + 2);
            put(0, &quirk, sizeof(quirk));
            break;
        }
        case IOCTL_LPTSIM_READ_LOG: {
            unsigned long long from = Chance(50) ? Below(70000) : FRandom();
            put(0, &from, sizeof(from));
            break;
        }
        default:
            break;
        }
    }

    // The model's verdict on a request, and its effect when accepted.
    static TExpect Apply(TModel& m, const TRequest& r) {
        const DWORD in = static_cast<DWORD>(r.In.size());
        const std::uint8_t* b = r.In.data();
        const bool ownType = (r.Code >> 16) == 0x22;
        if (r.Protocol) {
            TExpect e{false};
            e.MaybeUncounted = !ownType;
            ++m.Calls;
            const bool known = r.Code == IOCTL_LPT_READ || r.Code == IOCTL_LPT_WRITE;
            // A batch above the cap is refused at once, as a malformed one is.
            const bool wellFormed = known && in > 0 && in % 2 == 0 && in / 2 <= LPT_MAX_BATCH &&
                                    !(r.Code == IOCTL_LPT_READ && r.OutLength < in);
            if (!wellFormed) {
                ++m.LogTotal;
                return e;
            }
            m.LogTotal += in / 2;
            int injected = 0;
            if (m.FailCount > 0) {
                --m.FailCount;
                injected = m.FailStatus;
            } else if (m.FailPerMille > 0 && LptSimFailureDraws(&m.FailRandom, m.FailPerMille)) {
                injected = m.FailRateStatus;
            }
            if (injected != 0) {
                e.Error =
                    static_cast<DWORD>(injected) >> 16 == 0xC007 ? static_cast<DWORD>(injected) & 0xFFFFu : 0;
                return e;
            }
            if (r.Code == IOCTL_LPT_WRITE) {
                for (DWORD i = 0; i < in; i += 2) {
                    if (i > 0 && m.Quirk == LPTSIM_QUIRK_FIRST_RECORD_ONLY)
                        break;
                    // Written to the next register of the port.
                    const std::uint8_t address =
                        m.Quirk == LPTSIM_QUIRK_WRITE_ELSEWHERE
                            ? static_cast<std::uint8_t>((b[i] & ~LPT_REGISTER_MASK) |
                                                        ((b[i] + 1) & LPT_REGISTER_MASK))
                            : b[i];
                    const unsigned io = LptIoAddressOf(address);
                    const unsigned reg = address & LPT_REGISTER_MASK;
                    // The status register is an input: a write to it is lost.
                    if (m.Present(io) && (reg == 0 || reg == 2))
                        *m.Register(io) = b[i + 1];
                }
            }
            return TExpect{true};
        }

        TExpect refused{false};
        refused.MaybeUncounted = !ownType;
        switch (r.Code) {
        case IOCTL_LPTSIM_GET_STATE:
            return TExpect{r.OutLength >= sizeof(LPTSIM_STATE)};
        case IOCTL_LPTSIM_SET_PORTS: {
            unsigned mask;
            if (in < sizeof(mask))
                return refused;
            std::memcpy(&mask, b, sizeof(mask));
            if (mask & ~LPTSIM_PORTS_ALL)
                return refused;
            m.Ports = mask;
            return TExpect{true};
        }
        case IOCTL_LPTSIM_PEEK:
        case IOCTL_LPTSIM_POKE: {
            LPTSIM_REGISTER reg;
            if (in < sizeof(reg) || (r.Code == IOCTL_LPTSIM_PEEK && r.OutLength < sizeof(reg)))
                return refused;
            std::memcpy(&reg, b, sizeof(reg));
            std::uint8_t* target = m.Register(reg.IoAddress);
            if (!target)
                return refused;
            if (r.Code == IOCTL_LPTSIM_POKE)
                *target = reg.Value;
            return TExpect{true};
        }
        case IOCTL_LPTSIM_SET_FAILURE: {
            LPTSIM_FAILURE f;
            if (in < sizeof(f))
                return refused;
            std::memcpy(&f, b, sizeof(f));
            if (f.Count > 0 && f.Status >= 0)
                return refused;
            m.FailCount = f.Count;
            m.FailStatus = f.Count > 0 ? f.Status : 0;
            return TExpect{true};
        }
        case IOCTL_LPTSIM_SET_FAILURE_RATE: {
            LPTSIM_FAILURE_RATE f;
            if (in < sizeof(f))
                return refused;
            std::memcpy(&f, b, sizeof(f));
            if (f.PerMille > LPTSIM_FAILURE_RATE_MAX || (f.PerMille > 0 && f.Status >= 0))
                return refused;
            m.FailPerMille = f.PerMille;
            m.FailRateStatus = f.PerMille > 0 ? f.Status : 0;
            m.FailRandom = f.Seed;
            return TExpect{true};
        }
        case IOCTL_LPTSIM_READ_LOG:
            return TExpect{r.OutLength >= sizeof(LPTSIM_LOG_HEADER)};
        case IOCTL_LPTSIM_CLEAR_LOG:
            m.LogTotal = 0;
            return TExpect{true};
        case IOCTL_LPTSIM_RESET:
            m.PowerOn();
            return TExpect{true};
        case IOCTL_LPTSIM_SET_PLUG: {
            LPTSIM_PLUG p;
            if (in < sizeof(p))
                return refused;
            std::memcpy(&p, b, sizeof(p));
            const bool stuck = p.Fault == LPT_FAULT_STUCK_LOW || p.Fault == LPT_FAULT_STUCK_HIGH;
            const bool ok =
                p.Plug <= LPT_PLUG_COUNT &&
                (p.Fault == LPT_FAULT_NONE || (stuck && LptPinOf(p.Pin)) ||
                 (p.Fault == LPT_FAULT_SHORT && LptPinOf(p.Pin) && LptPinOf(p.Other) && p.Pin != p.Other));
            if (!ok)
                return refused;
            m.Plug = {p.Plug, p.Fault, p.Fault == LPT_FAULT_NONE ? std::uint8_t(0) : p.Pin,
                      p.Fault == LPT_FAULT_SHORT ? p.Other : std::uint8_t(0)};
            return TExpect{true};
        }
        case IOCTL_LPTSIM_SET_QUIRK: {
            unsigned quirk;
            if (in < sizeof(quirk))
                return refused;
            std::memcpy(&quirk, b, sizeof(quirk));
            if (quirk > LPTSIM_QUIRK_LAST)
                return refused;
            m.Quirk = quirk;
            return TExpect{true};
        }
        default:
            return refused;
        }
    }

private:
    std::mt19937_64 FRandom;
};

// What an accepted read handed back against the model before the request:
// a protocol read gives every record's register (an absent port, and the
// registers beyond control, read like an open bus), a peek its register.
bool ReadsMatch(const TRequest& r, const std::vector<std::uint8_t>& out, DWORD returned, const TModel& before,
                const char* what) {
    TModel m = before;
    if (r.Protocol && r.Code == IOCTL_LPT_READ) {
        if (returned != r.In.size()) {
            std::printf("MISMATCH %s: %lu bytes back, not %zu\n", what, returned, r.In.size());
            return false;
        }
        for (size_t i = 0; i < r.In.size(); i += 2) {
            const unsigned io = LptIoAddressOf(r.In[i]);
            const std::uint8_t* reg = m.Register(io);
            // A quirk leaves the value byte as sent: every record's, or
            // every record's but the first.
            const bool asSent = m.Quirk == LPTSIM_QUIRK_READ_UNCHANGED ||
                                (i > 0 && m.Quirk == LPTSIM_QUIRK_FIRST_RECORD_ONLY);
            const std::uint8_t want = asSent                 ? r.In[i + 1]
                                      : m.Present(io) && reg ? m.Shown(io)
                                                             : LPTSIM_OPEN_BUS;
            if (out[i] != r.In[i] || out[i + 1] != want) {
                std::printf("MISMATCH %s: record %zu reads $%02X $%02X, the model has $%02X $%02X\n", what,
                            i / 2, out[i], out[i + 1], r.In[i], want);
                return false;
            }
        }
    }
    if (!r.Protocol && r.Code == IOCTL_LPTSIM_PEEK) {
        LPTSIM_REGISTER reg;
        std::memcpy(&reg, r.In.data(), sizeof(reg));
        if (returned != sizeof(reg) || out[2] != m.Shown(reg.IoAddress)) {
            std::printf("MISMATCH %s: peek of $%03X gives $%02X, the model has $%02X\n", what, reg.IoAddress,
                        out[2], m.Shown(reg.IoAddress));
            return false;
        }
    }
    return true;
}

// The simulator's state against the model; prints every difference.
bool Matches(const LPTSIM_STATE& s, const TModel& m, const char* when) {
    bool ok = true;
    auto differs = [&](const char* what, unsigned long long got, unsigned long long want) {
        if (got == want)
            return;
        std::printf("MISMATCH %s: %s is 0x%llX, the model has 0x%llX\n", when, what, got, want);
        ok = false;
    };
    differs("presence", s.Ports, m.Ports);
    differs("pending failures", s.FailCount, m.FailCount);
    differs("failure rate", s.FailPerMille, m.FailPerMille);
    if (m.FailCount > 0)
        differs("failure status", static_cast<unsigned>(s.FailStatus), static_cast<unsigned>(m.FailStatus));
    differs("protocol calls", s.Calls, m.Calls);
    differs("log fill", s.LogTotal, m.LogTotal);
    for (int i = 0; i < LPTSIM_PORT_COUNT; ++i) {
        char what[64];
        std::snprintf(what, sizeof(what), "data of $%03X", m.Port[i].Base);
        differs(what, s.Port[i].Data, m.Port[i].Data);
        std::snprintf(what, sizeof(what), "control of $%03X", m.Port[i].Base);
        differs(what, s.Port[i].Control, m.Port[i].Control);
        std::snprintf(what, sizeof(what), "status of $%03X", m.Port[i].Base);
        differs(what, s.Port[i].Status, m.Shown(m.Port[i].Base + 1u));
    }
    return ok;
}

bool SetRegistryPorts(DWORD ports) {
    return lpt::SaveSimulatorPorts(ports) == ERROR_SUCCESS;
}

bool GetRegistryPorts(DWORD& ports) {
    return lpt::LoadSimulatorPorts(ports) == ERROR_SUCCESS;
}

HANDLE OpenControl() {
    return CreateFileA(LPTSIM_CONTROL_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// After the feed: the port unit, as the program opens the device, finds
// exactly the ports the model has and moves the data register of one.
bool ProgramStarts(TSimulator& sim, TModel& m) {
    LPTSIM_FAILURE none{0, 0};
    if (!sim.Call(IOCTL_LPTSIM_SET_FAILURE, &none, sizeof(none), nullptr, 0)) {
        std::printf("FAIL the injection could not be ended (%lu)\n", GetLastError());
        return false;
    }
    m.FailCount = 0;
    LPTSIM_FAILURE_RATE noRate{0, 0, 0, 0};
    if (!sim.Call(IOCTL_LPTSIM_SET_FAILURE_RATE, &noRate, sizeof(noRate), nullptr, 0)) {
        std::printf("FAIL the failure rate could not be ended (%lu)\n", GetLastError());
        return false;
    }
    m.FailPerMille = 0;
    lpt::TLptPortConnection connection;
    if (!connection.IsOpen() || lpt::TLptPortConnectionTestAccess::ServiceCreatedHere(connection)) {
        std::printf("FAIL the port unit did not open the loaded simulator (error %lu)\n", GetLastError());
        return false;
    }
    const bool present[3] = {connection.Lpt1Present(), connection.Lpt2Present(), connection.Lpt3Present()};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        if (present[i] != (((m.Ports >> i) & 1u) != 0)) {
            std::printf("FAIL the port unit finds $%03X %s, the model has it %s\n", m.Port[i].Base,
                        present[i] ? "present" : "absent", present[i] ? "absent" : "present");
            ok = false;
        }
    }
    const std::uint8_t ports[3] = {lpt::LPT1, lpt::LPT2, lpt::LPT3};
    for (int i = 0; i < 3 && ok; ++i) {
        if (!present[i])
            continue;
        const std::uint8_t control = connection.ReadPort(ports[i], lpt::LPT_CONTROL);
        if (control != sim.Peek(m.Port[i].Base + 2)) {
            std::printf("FAIL the port unit reads control $%02X of $%03X, the simulator holds $%02X\n",
                        control, m.Port[i].Base, sim.Peek(m.Port[i].Base + 2));
            ok = false;
        }
        const std::uint8_t value = static_cast<std::uint8_t>(~control);
        if (!connection.WritePort(ports[i], lpt::LPT_CONTROL, value) ||
            sim.Peek(m.Port[i].Base + 2) != value) {
            std::printf("FAIL a control write through the port unit did not reach $%03X\n", m.Port[i].Base);
            ok = false;
        }
        std::printf("port unit: $%03X found, control read and written\n", m.Port[i].Base);
    }
    return ok;
}

int Feed(std::uint64_t seed, unsigned long long requests, double seconds, bool trace) {
    TSimulator sim;
    if (!sim.IsOpen()) {
        std::printf("FAIL no control channel (%lu)\n", GetLastError());
        return 1;
    }
    HANDLE protocol = OpenDevice();
    HANDLE control = OpenControl();
    if (protocol == INVALID_HANDLE_VALUE || control == INVALID_HANDLE_VALUE) {
        std::printf("FAIL the devices do not open (%lu)\n", GetLastError());
        return 1;
    }
    TFeeder feeder(seed);
    TModel m;
    // A reset reads this presence; the feed starts from a reset.
    m.RegistryPorts = feeder.Below(8);
    if (!SetRegistryPorts(m.RegistryPorts)) {
        std::printf("FAIL HKLM\\SOFTWARE\\LptSim not writable\n");
        return 1;
    }
    sim.Reset();
    m.PowerOn();

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long long n = 0, accepted = 0, refused = 0, injected = 0, uncounted = 0;
    unsigned long long writes = 0, pokes = 0, resets = 0;
    std::vector<std::uint8_t> in, out;
    int status = 0;
    for (; n < requests && std::chrono::steady_clock::now() < until; ++n) {
        TRequest r = feeder.Next();
        const TModel before = m;
        const TExpect e = TFeeder::Apply(m, r);
        // Separate buffers, each as large as the call says and no larger.
        in = r.In;
        out.assign(r.OutLength, 0xA5);
        if (trace) {
            std::printf("request %llu: %s code 0x%08lX in %zu out %lu\n", n + 1,
                        r.Protocol ? "protocol" : "control", r.Code, r.In.size(), r.OutLength);
            std::fflush(stdout);
        }
        DWORD returned = 0;
        SetLastError(0);
        const BOOL ok = DeviceIoControl(r.Protocol ? protocol : control, r.Code,
                                        in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                                        out.empty() ? nullptr : out.data(), r.OutLength, &returned, nullptr);
        const DWORD error = GetLastError();
        char what[160];
        std::snprintf(what, sizeof(what), "request %llu (%s code 0x%08lX in %zu out %lu)", n + 1,
                      r.Protocol ? "protocol" : "control", r.Code, r.In.size(), r.OutLength);
        bool judged = true;
        if (e.MaybeUncounted) {
            // A code outside the devices' own type may be answered by the I/O
            // system itself; whether the driver saw it shows in the counter,
            // and only what the driver saw is judged.
            judged = false;
            if (r.Protocol && sim.State().Calls != before.Calls)
                judged = true;
            else if (r.Protocol) {
                m.Calls = before.Calls;
                m.LogTotal = before.LogTotal;
                ++uncounted;
            }
        }
        if (judged && ((ok != FALSE) != e.Ok || (!ok && e.Error != 0 && error != e.Error))) {
            std::printf("MISMATCH %s: %s (error %lu), the model says %s%s\n", what,
                        ok ? "accepted" : "refused", ok ? 0ul : error, e.Ok ? "accepted" : "refused",
                        e.Error ? " by injection" : "");
            status = 1;
            break;
        }
        if (judged && ok && !ReadsMatch(r, out, returned, before, what)) {
            status = 1;
            break;
        }
        if (ok) {
            ++accepted;
            writes += r.Protocol && r.Code == IOCTL_LPT_WRITE;
            pokes += !r.Protocol && r.Code == IOCTL_LPTSIM_POKE;
            resets += !r.Protocol && r.Code == IOCTL_LPTSIM_RESET;
        } else {
            ++refused;
            injected += e.Error != 0;
        }
        if ((n + 1) % 250 == 0 && !Matches(sim.State(), m, what)) {
            status = 1;
            break;
        }
    }
    if (status == 0 && !Matches(sim.State(), m, "at the end"))
        status = 1;
    CloseHandle(protocol);
    CloseHandle(control);
    std::printf("fed %llu requests: %llu accepted (%llu batch writes, %llu pokes, %llu resets), %llu refused "
                "(%llu by injection), %llu answered before the driver\n",
                n, accepted, writes, pokes, resets, refused, injected, uncounted);
    if (status != 0) {
        std::printf("FAIL the simulator left the model at the request above (seed %" PRIu64 ")\n", seed);
        return status;
    }
    std::printf("the simulator answers and holds exactly what the accepted requests left\n");
    return ProgramStarts(sim, m) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long requests = 5000;
    double seconds = 1e9;
    bool keep = false, trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--requests" && i + 1 < argc)
            requests = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--keep")
            keep = true;
        else if (a == "--trace")
            trace = true;
        else {
            std::fprintf(stderr,
                         "usage: simfeed [--seed N] [--requests N] [--seconds S] [--keep] [--trace]\n");
            return 2;
        }
    }
    std::printf("seed %" PRIu64 "\n", seed);
    std::fflush(stdout);

    DWORD savedPorts = 0;
    const bool hadPorts = GetRegistryPorts(savedPorts);
    // A simulator already loaded is fed as it is; otherwise the one beside us.
    bool loadedHere = false;
    if (!TSimulator().IsOpen()) {
        RemoveService(SIMULATOR_SERVICE);
        if (!RegisterDriver(SIMULATOR_SERVICE, ExeDirectory() + lpt::LPT_DRIVER_FILE_NAME) ||
            !StartDriver(SIMULATOR_SERVICE)) {
            std::printf("FAIL could not load the simulator (%lu)\n", GetLastError());
            RemoveService(SIMULATOR_SERVICE);
            return 1;
        }
        for (int i = 0; i < 500 && !DeviceAvailable(); ++i)
            Sleep(10);
        loadedHere = true;
    }
    const int rc = Feed(seed, requests, seconds, trace);
    if (hadPorts)
        SetRegistryPorts(savedPorts);
    else
        lpt::ForgetSimulatorPorts();
    if (loadedHere && !keep)
        RemoveService(SIMULATOR_SERVICE);
    return rc;
}
