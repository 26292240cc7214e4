// What the device behind the protocol must do, whoever answers it: the
// scripted fake the native tests stand on, and the simulator driver the Wine
// and end-to-end tests stand on. Both serve the same address table, the same
// port hardware and the same refusals, so a test that passes over the fake
// means the same over the simulator. One test file of each test program
// includes this and instantiates ProtocolContract with its bench.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TOsApi.h"
#include "lptpins.h"
#include "lptproto.h"
#include "lptsimctl.h"

namespace lpt {

// The thing behind the device, as a test bench sees it from outside the
// protocol. Addresses are I/O addresses ($378, $37A ...).
class TProtocolBench {
public:
    virtual ~TProtocolBench() = default;
    // The seam the protocol calls go through, and the device opened on it.
    virtual TOsApi& Os() = 0;
    virtual THandle Device() = 0;
    // Bit 0 the port at $3BC, bit 1 $378, bit 2 $278.
    virtual void SetPresence(unsigned mask) = 0;
    // The status lines of the port at base, set from outside.
    virtual void SetStatus(std::uint16_t base, std::uint8_t value) = 0;
    // A register of a present port, unseen by the protocol.
    virtual std::uint8_t Peek(std::uint16_t ioAddress) = 0;
    virtual void Poke(std::uint16_t ioAddress, std::uint8_t value) = 0;
    // The next count protocol calls fail, leaving win32Error as the caller's last error.
    virtual void FailNext(unsigned count, std::uint32_t win32Error) = 0;
    // A loopback plug on every port (1 plus its place in LPT_PLUGS, 0 for
    // none), with a fault on its lines (LPT_FAULT_*).
    virtual void SetPlug(unsigned plug, unsigned fault, unsigned pin, unsigned other) = 0;
    // The driver serves the protocol otherwise (LPTSIM_QUIRK_*).
    virtual void SetQuirk(unsigned quirk) = 0;
};

struct TProtocolKind {
    const char* Name;
    std::unique_ptr<TProtocolBench> (*Make)();
};

inline void PrintTo(const TProtocolKind& kind, std::ostream* os) {
    *os << kind.Name;
}

inline std::string ProtocolKindName(const testing::TestParamInfo<TProtocolKind>& info) {
    return info.param.Name;
}

class ProtocolContract : public testing::TestWithParam<TProtocolKind> {
protected:
    static constexpr unsigned ALL_PORTS = 0x7;
    static constexpr unsigned PORT_3BC = 0x1;
    static constexpr unsigned PORT_378 = 0x2;
    static constexpr std::uint32_t ERROR_NONE = 0;

    void SetUp() override {
        Bench = GetParam().Make();
        ASSERT_NE(Bench, nullptr);
        ASSERT_NE(Bench->Device(), INVALID_HANDLE);
    }

    // One protocol call over records in place; the caller's last error after
    // it, ERROR_NONE on success.
    std::uint32_t Call(std::uint32_t code, void* records, std::uint32_t inSize, std::uint32_t outSize) {
        std::uint32_t returned = 0;
        Bench->Os().SetLastError(ERROR_NONE);
        const bool ok =
            Bench->Os().DeviceIoControl(Bench->Device(), code, records, inSize, records, outSize, &returned);
        const std::uint32_t error = Bench->Os().GetLastError();
        if (ok) {
            // A read hands the whole batch back. What a write hands back
            // nobody reads, but it can never be more than the buffer held.
            if (code == IOCTL_LPT_READ)
                EXPECT_EQ(returned, inSize);
            else
                EXPECT_LE(returned, outSize);
            return ERROR_NONE;
        }
        EXPECT_NE(error, ERROR_NONE) << "a refused call must say why";
        return error;
    }
    std::uint32_t Write(std::uint8_t address, std::uint8_t value) {
        TPortTransferRecord r{address, value};
        return Call(IOCTL_LPT_WRITE, &r, sizeof(r), sizeof(r));
    }
    std::uint8_t Read(std::uint8_t address) {
        TPortTransferRecord r{address, 0x00};
        EXPECT_EQ(Call(IOCTL_LPT_READ, &r, sizeof(r), sizeof(r)), ERROR_NONE);
        return r.Value;
    }

    std::unique_ptr<TProtocolBench> Bench;
};

// Selector 1 the port at $3BC, 2 at $378, every other selector $278; the
// low three bits the register, bit 3 ignored.
TEST_P(ProtocolContract, AddressTable) {
    Bench->SetPresence(ALL_PORTS);
    struct TCase {
        std::uint8_t Address;
        std::uint16_t Io;
    };
    const TCase cases[] = {{0x10, 0x3BC}, {0x12, 0x3BE}, {0x20, 0x378}, {0x22, 0x37A}, {0x30, 0x278},
                           {0x32, 0x27A}, {0x00, 0x278}, {0x4A, 0x27A}, {0xF8, 0x278}, {0x1A, 0x3BE}};
    std::uint8_t value = 0x40;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "address $" << std::hex << unsigned(c.Address));
        ++value;
        Bench->Poke(c.Io, 0x00);
        EXPECT_EQ(Write(c.Address, value), ERROR_NONE);
        EXPECT_EQ(Bench->Peek(c.Io), value);
        EXPECT_EQ(Read(c.Address), value);
    }
}

// An absent port is an open bus: every register reads $FF and a write is
// taken and lost. A present port's data latch and control register read
// back whole bytes.
TEST_P(ProtocolContract, OpenBusOnAnAbsentPortAndReadBackOnAPresentOne) {
    Bench->SetPresence(PORT_378);
    for (std::uint8_t address : {0x10, 0x11, 0x12, 0x30, 0x32}) {
        SCOPED_TRACE(testing::Message() << "address $" << std::hex << unsigned(address));
        EXPECT_EQ(Write(address, 0x34), ERROR_NONE);
        EXPECT_EQ(Read(address), 0xFF);
    }
    for (std::uint8_t value : {0x00, 0xA5, 0x5A, 0xFF}) {
        EXPECT_EQ(Write(0x20, value), ERROR_NONE);
        EXPECT_EQ(Read(0x20), value);
        EXPECT_EQ(Write(0x22, value), ERROR_NONE);
        EXPECT_EQ(Read(0x22), value);
    }
}

// Status is an input: the outside world sets it, a write cannot. The
// registers past control do not exist and read like an open bus, whatever
// selector names them.
TEST_P(ProtocolContract, StatusIsAnInput) {
    Bench->SetPresence(PORT_378);
    Bench->SetStatus(BASE_LPT2, 0x5F);
    EXPECT_EQ(Read(0x21), 0x5F);
    EXPECT_EQ(Write(0x21, 0x00), ERROR_NONE);
    EXPECT_EQ(Read(0x21), 0x5F);
    Bench->SetStatus(BASE_LPT2, 0x87);
    EXPECT_EQ(Read(0x21), 0x87);
    for (std::uint8_t address : {0x23, 0x24, 0x27})
        EXPECT_EQ(Read(address), 0xFF);
    Bench->SetPresence(ALL_PORTS);
    EXPECT_EQ(Read(0x05), 0xFF);
}

// Presence changes while the device is open. A port that goes keeps its
// latch, a write while it is gone is lost, and the latch reads back when it
// comes again.
TEST_P(ProtocolContract, PresenceChangesWhileOpen) {
    Bench->SetPresence(ALL_PORTS);
    EXPECT_EQ(Write(0x10, 0x12), ERROR_NONE);
    Bench->SetPresence(PORT_378);
    EXPECT_EQ(Read(0x10), 0xFF);
    EXPECT_EQ(Write(0x10, 0x34), ERROR_NONE);
    Bench->SetPresence(PORT_3BC);
    EXPECT_EQ(Read(0x10), 0x12);
    EXPECT_EQ(Read(0x20), 0xFF);
}

// A batch is served record by record, in order, in one call.
TEST_P(ProtocolContract, BatchInOrder) {
    Bench->SetPresence(PORT_378);
    Bench->SetStatus(BASE_LPT2, 0x78);
    TPortTransferRecord writes[] = {{0x20, 0x11}, {0x22, 0x04}, {0x20, 0x22}};
    EXPECT_EQ(Call(IOCTL_LPT_WRITE, writes, sizeof(writes), sizeof(writes)), ERROR_NONE);
    EXPECT_EQ(Bench->Peek(0x378), 0x22);
    EXPECT_EQ(Bench->Peek(0x37A), 0x04);
    TPortTransferRecord reads[] = {{0x20, 0}, {0x21, 0}, {0x22, 0}, {0x10, 0}};
    EXPECT_EQ(Call(IOCTL_LPT_READ, reads, sizeof(reads), sizeof(reads)), ERROR_NONE);
    EXPECT_EQ(reads[0].Value, 0x22);
    EXPECT_EQ(reads[1].Value, 0x78);
    EXPECT_EQ(reads[2].Value, 0x04);
    EXPECT_EQ(reads[3].Value, 0xFF);
}

// A plug brings outputs back to the status inputs at their electrical
// levels, typed here from the wirings: the data plug D0..D4 to Error (bit
// 3), Select (4), Paper Out (5), Ack (6), Busy (7, inverted); the control
// plug Strobe (control bit 0, inverted) to Select, Init (bit 2) to Ack.
// Inputs without a wire keep what the outside sets; a stuck line and a
// short as named; none takes the plug off.
TEST_P(ProtocolContract, APlugBringsTheOutputsBackToTheInputs) {
    Bench->SetPresence(PORT_378);
    Bench->SetStatus(BASE_LPT2, 0x78);
    struct TCase {
        unsigned Plug, Fault, Pin, Other;
        std::uint8_t Data, Control, Status;
    };
    const TCase cases[] = {
        {1, LPT_FAULT_NONE, 0, 0, 0x00, 0x00, 0x80},  {1, LPT_FAULT_NONE, 0, 0, 0x1F, 0x00, 0x78},
        {1, LPT_FAULT_NONE, 0, 0, 0x05, 0x00, 0xA8},  {2, LPT_FAULT_NONE, 0, 0, 0x00, 0x0B, 0x80},
        {2, LPT_FAULT_NONE, 0, 0, 0x00, 0x0E, 0xD0},  {1, LPT_FAULT_STUCK_LOW, 15, 0, 0x1F, 0x00, 0x70},
        {1, LPT_FAULT_SHORT, 2, 3, 0x01, 0x00, 0x80}, {0, LPT_FAULT_NONE, 0, 0, 0x00, 0x00, 0x78},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "plug " << c.Plug << " fault " << c.Fault << " data $" << std::hex
                                        << unsigned(c.Data) << " control $" << unsigned(c.Control));
        Bench->SetPlug(c.Plug, c.Fault, c.Pin, c.Other);
        EXPECT_EQ(Write(0x20, c.Data), ERROR_NONE);
        EXPECT_EQ(Write(0x22, c.Control), ERROR_NONE);
        EXPECT_EQ(Read(0x21), c.Status);
        EXPECT_EQ(Bench->Peek(0x379), c.Status);
    }
}

// Each quirk serves the protocol its own way: a write one register on, a
// read that leaves the value byte as sent, a batch of which only the first
// record is done.
TEST_P(ProtocolContract, EachQuirkServesTheProtocolItsOwnWay) {
    Bench->SetPresence(PORT_378);
    Bench->Poke(0x378, 0x11);
    Bench->Poke(0x37A, 0x04);
    Bench->SetQuirk(LPTSIM_QUIRK_WRITE_ELSEWHERE);
    EXPECT_EQ(Write(0x20, 0x5A), ERROR_NONE);
    EXPECT_EQ(Write(0x21, 0x0B), ERROR_NONE);
    EXPECT_EQ(Bench->Peek(0x378), 0x11);
    EXPECT_EQ(Bench->Peek(0x37A), 0x0B);

    Bench->SetQuirk(LPTSIM_QUIRK_READ_UNCHANGED);
    TPortTransferRecord r{0x20, 0xC3};
    EXPECT_EQ(Call(IOCTL_LPT_READ, &r, sizeof(r), sizeof(r)), ERROR_NONE);
    EXPECT_EQ(r.Value, 0xC3);

    Bench->SetQuirk(LPTSIM_QUIRK_FIRST_RECORD_ONLY);
    TPortTransferRecord reads[] = {{0x20, 0xC3}, {0x22, 0x3C}};
    EXPECT_EQ(Call(IOCTL_LPT_READ, reads, sizeof(reads), sizeof(reads)), ERROR_NONE);
    EXPECT_EQ(reads[0].Value, 0x11);
    EXPECT_EQ(reads[1].Value, 0x3C);
    TPortTransferRecord writes[] = {{0x20, 0x77}, {0x22, 0x00}};
    EXPECT_EQ(Call(IOCTL_LPT_WRITE, writes, sizeof(writes), sizeof(writes)), ERROR_NONE);
    EXPECT_EQ(Bench->Peek(0x378), 0x77);
    EXPECT_EQ(Bench->Peek(0x37A), 0x0B);

    Bench->SetQuirk(LPTSIM_QUIRK_NONE);
    EXPECT_EQ(Read(0x22), 0x0B);
}

// An injected failure fails whole calls: the caller sees the error, nothing
// is written, a read hands nothing back; the calls after it are served.
TEST_P(ProtocolContract, InjectedFailures) {
    Bench->SetPresence(PORT_378);
    Bench->Poke(0x378, 0x0F);
    Bench->FailNext(2, 31);
    EXPECT_EQ(Write(0x20, 0xF0), 31u);
    EXPECT_EQ(Bench->Peek(0x378), 0x0F);
    TPortTransferRecord r{0x20, 0xEE};
    EXPECT_EQ(Call(IOCTL_LPT_READ, &r, sizeof(r), sizeof(r)), 31u);
    EXPECT_EQ(r.Value, 0xEE);
    EXPECT_EQ(Read(0x20), 0x0F);

    Bench->FailNext(1, 5);
    EXPECT_EQ(Write(0x20, 0xF0), 5u);
    EXPECT_EQ(Write(0x20, 0xF0), ERROR_NONE);
    EXPECT_EQ(Bench->Peek(0x378), 0xF0);
}

// Calls of the wrong shape are refused whole, with the reason, and change
// nothing: no records, a length that is no whole number of records, more
// records than a batch may hold, a read with no room for its answer, a
// control code the protocol does not have. A batch of the most records a
// batch may hold is served.
TEST_P(ProtocolContract, RefusesMalformedBatches) {
    Bench->SetPresence(PORT_378);
    Bench->Poke(0x378, 0x0F);
    struct TCase {
        const char* Name;
        std::uint32_t Code;
        std::uint32_t InSize;
        std::uint32_t OutSize;
        std::uint32_t Error;
    };
    const TCase cases[] = {
        {"no records", IOCTL_LPT_WRITE, 0, 0, 87},
        {"no records to read", IOCTL_LPT_READ, 0, 0, 87},
        {"half a record", IOCTL_LPT_WRITE, 1, 1, 87},
        {"a record and a half", IOCTL_LPT_WRITE, 3, 3, 87},
        {"a record and a half to read", IOCTL_LPT_READ, 3, 3, 87},
        {"read, no room", IOCTL_LPT_READ, 4, 2, 122},
        {"unknown code", IOCTL_LPT_WRITE + 4, 2, 2, 1},
        {"unknown code past both", IOCTL_LPT_WRITE + 0x10, 2, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPortTransferRecord records[2] = {{0x20, 0xAA}, {0x20, 0xBB}};
        EXPECT_EQ(Call(c.Code, c.InSize == 0 ? nullptr : records, c.InSize, c.OutSize), c.Error);
        EXPECT_EQ(records[0].Value, 0xAA);
        EXPECT_EQ(Bench->Peek(0x378), 0x0F);
    }

    std::vector<TPortTransferRecord> batch(LPT_MAX_BATCH + 1, TPortTransferRecord{0x20, 0xAA});
    const auto bytes = [](std::size_t records) {
        return static_cast<std::uint32_t>(records * sizeof(TPortTransferRecord));
    };
    EXPECT_EQ(Call(IOCTL_LPT_WRITE, batch.data(), bytes(batch.size()), bytes(batch.size())), 87u);
    EXPECT_EQ(Bench->Peek(0x378), 0x0F);
    batch.pop_back();
    batch.back().Value = 0x3C;
    EXPECT_EQ(Call(IOCTL_LPT_WRITE, batch.data(), bytes(batch.size()), bytes(batch.size())), ERROR_NONE);
    EXPECT_EQ(Bench->Peek(0x378), 0x3C);
}

} // namespace lpt
