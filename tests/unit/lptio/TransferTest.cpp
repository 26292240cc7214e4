// Batches, one-register reads and writes, and the presence probe, in each
// access mode, over the scripted OS and its register model.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LPTIO.h"
#include "TFakeOs.h"

namespace lpt {
namespace {

using TCalls = std::vector<std::string>;

// A device call as the protocol makes it: last error cleared, one call with
// the batch in place, success read from the last error.
TCalls DeviceCall(const std::string& code, const std::string& bytes) {
    return {"SetLastError(0)", "DeviceIoControl(DEV, " + code + ", [" + bytes + "])", "GetLastError"};
}

std::unique_ptr<TLptPortConnection> ClosedConnection(TFakeOs& os) {
    auto connection = std::make_unique<TLptPortConnection>(os); // NT, device missing, no service
    os.ClearCalls();
    return connection;
}

// ---- device mode ----

TEST(DeviceTransfers, ReadBatchIsOneCallFilledInPlace) {
    TFakeOs os;
    os.SetPortPresent(LPT1, true);
    auto connection = OpenFakeConnection(os);
    os.Poke(LPT1, LPT_DATA, 0x11);
    os.Poke(LPT2, LPT_CONTROL, 0x0B);
    os.SetStatus(LPT1, 0x78);

    // Whatever the caller leaves in Value goes out as it is.
    TPortTransfer batch[] = {{LPT1 | LPT_DATA, 0x00}, {LPT2 | LPT_CONTROL, 0x99}, {LPT1 | LPT_STATE, 0x00}};
    EXPECT_TRUE(connection->ReadPorts(batch, 3));

    EXPECT_EQ(os.Calls(), DeviceCall("READ", "10 00 22 99 11 00"));
    EXPECT_EQ(batch[0].Value, 0x11);
    EXPECT_EQ(batch[1].Value, 0x0B);
    EXPECT_EQ(batch[2].Value, 0x78);
    EXPECT_EQ(batch[1].Address, LPT2 | LPT_CONTROL);
}

TEST(DeviceTransfers, WriteBatchIsOneCall) {
    TFakeOs os;
    os.SetPortPresent(LPT3, true);
    auto connection = OpenFakeConnection(os);

    const TPortTransfer batch[] = {{LPT2 | LPT_DATA, 0xA5}, {LPT3 | LPT_CONTROL, 0x04}};
    EXPECT_TRUE(connection->WritePorts(batch, 2));

    EXPECT_EQ(os.Calls(), DeviceCall("WRITE", "20 A5 32 04"));
    EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0xA5);
    EXPECT_EQ(os.Peek(LPT3, LPT_CONTROL), 0x04);
}

TEST(DeviceTransfers, OneRegisterOperationsSendOneRecord) {
    TFakeLpt lpt;
    lpt.Os.Poke(LPT2, LPT_DATA, 0x5A);

    EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_DATA), 0x5A);
    std::uint8_t value = 0xEE;
    EXPECT_TRUE(lpt.Connection->ReadPort(LPT2, LPT_CONTROL, value));
    EXPECT_EQ(value, 0x00);
    EXPECT_TRUE(lpt.Connection->WritePort(LPT2, LPT_CONTROL, 0x0F));

    const TCalls expected = [] {
        TCalls all;
        for (const TCalls& part :
             {DeviceCall("READ", "20 00"), DeviceCall("READ", "22 00"), DeviceCall("WRITE", "22 0F")})
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    EXPECT_EQ(lpt.Os.Calls(), expected);
    EXPECT_EQ(lpt.Os.Peek(LPT2, LPT_CONTROL), 0x0F);
}

// Success is the thread's last error after the call, and nothing else: not
// the call's return value, not the returned count.
TEST(DeviceTransfers, SuccessIsTheLastErrorAlone) {
    struct TCase {
        const char* Name;
        TFakeDeviceOutcome Outcome;
        bool Success;
        std::uint8_t RecordValue; // what the record holds after the call
    };
    const TCase CASES[] = {
        {"served", {true, 0, true}, true, 0x5A},
        {"served, call says false", {false, 0, true}, true, 0x5A},
        {"failed", {false, WIN_ERROR_GEN_FAILURE, false}, false, 0x00},
        {"served, error left", {true, WIN_ERROR_GEN_FAILURE, true}, false, 0x5A},
        {"succeeds without data", {true, 0, false}, true, 0x00},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(c.Name);
        TFakeLpt lpt;
        lpt.Os.Poke(LPT2, LPT_DATA, 0x5A);
        lpt.Os.Poke(LPT2, LPT_CONTROL, 0x01);

        lpt.Os.ScriptDeviceCalls({c.Outcome});
        TPortTransfer record{LPT2 | LPT_DATA, 0};
        EXPECT_EQ(lpt.Connection->ReadPorts(&record, 1), c.Success);
        if (!c.Success) {
            EXPECT_EQ(lpt.Os.LastError(), c.Outcome.Error) << "the reason stays for the caller";
        }

        // ReadPort passes on only the record's value, 0 when nothing came
        // back, and does not judge it.
        lpt.Os.ScriptDeviceCalls({c.Outcome});
        EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_DATA), c.RecordValue);

        // The checked read says whether the value can be trusted.
        lpt.Os.ScriptDeviceCalls({c.Outcome});
        std::uint8_t value = 0xEE;
        EXPECT_EQ(lpt.Connection->ReadPort(LPT2, LPT_DATA, value), c.Success);
        EXPECT_EQ(value, c.Success ? c.RecordValue : 0x00);

        lpt.Os.ScriptDeviceCalls({c.Outcome});
        EXPECT_EQ(lpt.Connection->WritePort(LPT2, LPT_CONTROL, 0x0E), c.Success);
        EXPECT_EQ(lpt.Os.Peek(LPT2, LPT_CONTROL), c.Outcome.Serve ? 0x0E : 0x01);
    }
}

TEST(DeviceTransfers, AFailedCallIsNotRetried) {
    TFakeLpt lpt;
    lpt.Os.FailNextDeviceCalls(1, WIN_ERROR_GEN_FAILURE);
    EXPECT_FALSE(lpt.Connection->WritePort(LPT2, LPT_DATA, 0x01));
    EXPECT_EQ(lpt.Os.Calls(), DeviceCall("WRITE", "20 01"));
    EXPECT_EQ(lpt.Os.Peek(LPT2, LPT_DATA), 0x00);
}

// ---- raw device calls ----

// What the driver is sent, and what comes back, for any code and lengths:
// the call is made as asked, its records unchecked, its last error the
// verdict and the caller's to read.
TEST(RawDeviceCalls, SendWhatTheyAreGivenAndTellTheDriversAnswer) {
    struct TCase {
        const char* Name;
        std::uint32_t Code;
        std::vector<std::uint8_t> Buffer; // empty: no buffer at all
        std::uint32_t InLength;
        std::uint32_t OutLength;
        std::string Call;
        bool Success;
        std::uint32_t Error;
        std::uint32_t Returned;
        std::vector<std::uint8_t> After; // the buffer after the call
    };
    const TCase CASES[] = {
        {"a read as the protocol sends it",
         IOCTL_LPT_READ,
         {0x20, 0x00},
         2,
         2,
         "DeviceIoControl(DEV, READ, [20 00])",
         true,
         0,
         2,
         {0x20, 0x5A}},
        {"a write with room for more back",
         IOCTL_LPT_WRITE,
         {0x22, 0x0B},
         2,
         4,
         "DeviceIoControl(DEV, WRITE, [22 0B], out size 4)",
         true,
         0,
         2,
         {0x22, 0x0B}},
        {"a code the driver does not know",
         0x222010,
         {0x20, 0x00},
         2,
         2,
         "DeviceIoControl(DEV, $222010, [20 00])",
         false,
         1,
         0,
         {0x20, 0x00}},
        {"half a record more",
         IOCTL_LPT_READ,
         {0x20, 0x00, 0x22},
         3,
         3,
         "DeviceIoControl(DEV, READ, [20 00 22])",
         false,
         87,
         0,
         {0x20, 0x00, 0x22}},
        {"no buffer", IOCTL_LPT_WRITE, {}, 0, 0, "DeviceIoControl(DEV, WRITE, null)", false, 87, 0, {}},
        {"a read with too little room back",
         IOCTL_LPT_READ,
         {0x20, 0x00, 0x22, 0x00},
         4,
         2,
         "DeviceIoControl(DEV, READ, [20 00 22 00], out size 2)",
         false,
         122,
         0,
         {0x20, 0x00, 0x22, 0x00}},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(c.Name);
        TFakeLpt lpt;
        lpt.Os.Poke(LPT2, LPT_DATA, 0x5A);
        std::vector<std::uint8_t> buffer = c.Buffer;
        std::uint32_t returned = 0xDEAD;
        EXPECT_EQ(lpt.Connection->DeviceCall(c.Code, buffer.empty() ? nullptr : buffer.data(), c.InLength,
                                             c.OutLength, returned),
                  c.Success);
        EXPECT_EQ(lpt.Os.Calls(), (TCalls{"SetLastError(0)", c.Call, "GetLastError"}))
            << "the count cleared before the call";
        EXPECT_EQ(lpt.Connection->LastError(), c.Error);
        EXPECT_EQ(returned, c.Returned);
        EXPECT_EQ(buffer, c.After);
    }
    TFakeLpt lpt;
    std::uint8_t record[] = {LPT2 | LPT_CONTROL, 0x0E};
    std::uint32_t returned = 0;
    EXPECT_TRUE(lpt.Connection->DeviceCall(IOCTL_LPT_WRITE, record, 2, 2, returned));
    EXPECT_EQ(lpt.Os.Peek(LPT2, LPT_CONTROL), 0x0E) << "the driver served it";
}

// Without the device nothing is sent: on the port instructions, and with no
// connection at all.
TEST(RawDeviceCalls, NeedTheDevice) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "closed");
        TFakeOs os;
        auto connection = direct ? OpenFakeDirectConnection(os) : ClosedConnection(os);
        std::uint8_t record[] = {LPT2 | LPT_DATA, 0x00};
        std::uint32_t returned = 7;
        EXPECT_FALSE(connection->DeviceCall(IOCTL_LPT_READ, record, 2, 2, returned));
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(os.Calls(), TCalls{});
    }
}

// ---- direct mode ----

TEST(DirectTransfers, AddressByteToIoAddress) {
    struct TCase {
        std::uint8_t Address;
        std::uint16_t IoAddress;
    };
    const TCase CASES[] = {
        {0x10, 0x3BC}, {0x12, 0x3BE}, {0x20, 0x378}, {0x22, 0x37A},
        {0x30, 0x278}, {0x31, 0x279}, {0x01, 0x279}, // selector 0 falls to the third base
        {0x4A, 0x27A},                               // selector 4, and bit 3 plays no part
        {0xF7, 0x27F},
    };
    for (const TCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "address byte $" << std::hex << int(c.Address));
        EXPECT_EQ(TLptPortConnection::IoAddress(c.Address), c.IoAddress);

        TFakeOs os;
        auto connection = OpenFakeDirectConnection(os);
        TPortTransfer record{c.Address, 0};
        EXPECT_TRUE(connection->ReadPorts(&record, 1));
        EXPECT_TRUE(connection->WritePorts(&record, 1));
        char in[32], out[32];
        std::snprintf(in, sizeof in, "InPort($%03X)", c.IoAddress);
        std::snprintf(out, sizeof out, "OutPort($%03X, $%02X)", c.IoAddress, record.Value);
        EXPECT_EQ(os.Calls(), (TCalls{in, out}));
    }
}

TEST(DirectTransfers, EachRecordIsOnePortInstructionFirstRecordFirst) {
    TFakeOs os;
    os.SetPortPresent(LPT1, true);
    os.SetPortPresent(LPT3, true);
    auto connection = OpenFakeDirectConnection(os);
    os.Poke(LPT1, LPT_DATA, 0x11);
    os.Poke(LPT3, LPT_CONTROL, 0x0C);
    os.SetStatus(LPT2, 0x87);

    TPortTransfer reads[] = {{LPT3 | LPT_CONTROL, 0}, {LPT1 | LPT_DATA, 0}, {LPT2 | LPT_STATE, 0}};
    EXPECT_TRUE(connection->ReadPorts(reads, 3));
    EXPECT_EQ(os.Calls(), (TCalls{"InPort($27A)", "InPort($3BC)", "InPort($379)"}));
    EXPECT_EQ(reads[0].Value, 0x0C);
    EXPECT_EQ(reads[1].Value, 0x11);
    EXPECT_EQ(reads[2].Value, 0x87);

    os.ClearCalls();
    const TPortTransfer writes[] = {
        {LPT2 | LPT_DATA, 0x01}, {LPT2 | LPT_DATA, 0x02}, {LPT1 | LPT_CONTROL, 0x04}};
    EXPECT_TRUE(connection->WritePorts(writes, 3));
    EXPECT_EQ(os.Calls(), (TCalls{"OutPort($378, $01)", "OutPort($378, $02)", "OutPort($3BE, $04)"}));
    EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x02);
    EXPECT_EQ(os.DeviceCallCount(), 0u);
}

TEST(DirectTransfers, OneRegisterOperations) {
    TFakeOs os;
    auto connection = OpenFakeDirectConnection(os);
    EXPECT_TRUE(connection->WritePort(LPT2, LPT_DATA, 0x3C));
    EXPECT_EQ(connection->ReadPort(LPT2, LPT_DATA), 0x3C);
    std::uint8_t value = 0;
    EXPECT_TRUE(connection->ReadPort(LPT1, LPT_DATA, value));
    EXPECT_EQ(value, 0xFF) << "an absent port reads like an open bus";
    EXPECT_EQ(os.Calls(), (TCalls{"OutPort($378, $3C)", "InPort($378)", "InPort($3BC)"}));
}

// ---- closed mode, and the empty batch ----

TEST(ClosedTransfers, EverythingRefusedNothingTouched) {
    TFakeOs os;
    auto connection = ClosedConnection(os);
    ASSERT_FALSE(connection->IsOpen());
    os.Poke(LPT2, LPT_DATA, 0x5A);

    TPortTransfer batch[] = {{LPT2 | LPT_DATA, 0x77}, {LPT2 | LPT_CONTROL, 0x66}};
    EXPECT_FALSE(connection->ReadPorts(batch, 2));
    EXPECT_EQ(batch[0].Value, 0x77);
    EXPECT_EQ(batch[1].Value, 0x66);
    EXPECT_FALSE(connection->WritePorts(batch, 2));
    EXPECT_EQ(connection->ReadPort(LPT2, LPT_DATA), 0);
    std::uint8_t value = 0xEE;
    EXPECT_FALSE(connection->ReadPort(LPT2, LPT_DATA, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(connection->WritePort(LPT2, LPT_DATA, 0x01));
    for (const std::uint8_t port : {LPT1, LPT2, LPT3})
        EXPECT_FALSE(connection->IsPortPresent(port));

    EXPECT_EQ(os.Calls(), TCalls{});
    EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x5A);
}

TEST(EmptyBatch, RefusedInEveryMode) {
    for (const char* mode : {"device", "direct", "closed"}) {
        SCOPED_TRACE(mode);
        TFakeOs os;
        const std::string m = mode;
        auto connection = m == "device"   ? OpenFakeConnection(os)
                          : m == "direct" ? OpenFakeDirectConnection(os)
                                          : ClosedConnection(os);
        TPortTransfer record{LPT2 | LPT_DATA, 0x42};
        EXPECT_FALSE(connection->ReadPorts(&record, 0));
        EXPECT_FALSE(connection->WritePorts(&record, 0));
        EXPECT_EQ(record.Value, 0x42);
        EXPECT_EQ(os.Calls(), TCalls{});
    }
}

// A batch carries at most LPT_MAX_BATCH records, in every mode, as it holds
// at least one: the driver refuses a longer one, and a count whose byte size
// does not fit the call's 32-bit length would wrap to a short length, part
// of the batch served and success reported for all of it. Each count here is
// refused before anything is sent; the buffer behind the huge counts holds
// one record, so a single record read past it shows too.
TEST(OversizedBatch, RefusedInEveryModeBeforeAnyCall) {
    for (const char* mode : {"device", "direct"}) {
        SCOPED_TRACE(mode);
        TFakeOs os;
        auto connection =
            std::string(mode) == "device" ? OpenFakeConnection(os) : OpenFakeDirectConnection(os);
        std::vector<TPortTransfer> batch(LPT_MAX_BATCH + 1, TPortTransfer{LPT2 | LPT_DATA, 0x42});
        for (const std::uint32_t count : {LPT_MAX_BATCH + 1, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(count);
            EXPECT_FALSE(connection->ReadPorts(batch.data(), count));
            EXPECT_FALSE(connection->WritePorts(batch.data(), count));
            EXPECT_EQ(batch[0].Value, 0x42);
        }
        EXPECT_EQ(os.Calls(), TCalls{});
        EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x00);

        const std::uint64_t callsBefore = os.DeviceCallCount();
        EXPECT_TRUE(connection->WritePorts(batch.data(), LPT_MAX_BATCH));
        EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x42);
        EXPECT_EQ(os.DeviceCallCount() - callsBefore, std::string(mode) == "device" ? 1u : 0u)
            << "a full batch is one call";
    }
}

// ---- presence probe ----

struct TStep {
    bool Write;
    std::uint8_t Reg;
    std::uint8_t Value;
    bool operator==(const TStep&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TStep& s) {
    static const char* const NAMES[] = {"data", "status", "control"};
    char text[32];
    std::snprintf(text, sizeof text, "%s %s $%02X", s.Write ? "W" : "R", s.Reg < 3 ? NAMES[s.Reg] : "?",
                  s.Value);
    return out << text;
}

constexpr TStep R(std::uint8_t reg, std::uint8_t value) {
    return {false, reg, value};
}
constexpr TStep W(std::uint8_t value) {
    return {true, LPT_DATA, value};
}

struct TProbeCase {
    const char* Name;
    bool Present;
    std::uint8_t StuckMask, StuckBits; // data lines held from outside
    std::uint8_t Data, Control, Status;
    bool Result;
    std::vector<TStep> Steps;
};

void PrintTo(const TProbeCase& c, std::ostream* out) {
    *out << c.Name;
}

const TProbeCase PROBE_CASES[] = {
    {"DataHolds",
     true,
     0x00,
     0x00,
     0x3C,
     0x0C,
     0x78,
     true,
     {R(LPT_DATA, 0x3C), W(0x00), R(LPT_DATA, 0x00), W(0x55), R(LPT_DATA, 0x55), W(0xAA), R(LPT_DATA, 0xAA),
      W(0x3C)}},
    // Once a read-back fails the rest are left out, but every write happens.
    {"DataFailsAtZeroControlDecides",
     true,
     0xFF,
     0x3C,
     0x00,
     0x0C,
     0x00,
     true,
     {R(LPT_DATA, 0x3C), W(0x00), R(LPT_DATA, 0x3C), W(0x55), W(0xAA), W(0x3C), R(LPT_CONTROL, 0x0C)}},
    {"DataFailsAt55StatusDecides",
     true,
     0xFF,
     0x00,
     0x00,
     0x00,
     0x78,
     true,
     {R(LPT_DATA, 0x00), W(0x00), R(LPT_DATA, 0x00), W(0x55), R(LPT_DATA, 0x00), W(0xAA), W(0x00),
      R(LPT_CONTROL, 0x00), R(LPT_STATE, 0x78)}},
    {"DataFailsAtAAControlAndStatusDead",
     true,
     0x80,
     0x00,
     0x00,
     0xFF,
     0x00,
     false,
     {R(LPT_DATA, 0x00), W(0x00), R(LPT_DATA, 0x00), W(0x55), R(LPT_DATA, 0x55), W(0xAA), R(LPT_DATA, 0x2A),
      W(0x00), R(LPT_CONTROL, 0xFF), R(LPT_STATE, 0x00)}},
    {"OpenBus",
     false,
     0x00,
     0x00,
     0x00,
     0x00,
     0x00,
     false,
     {R(LPT_DATA, 0xFF), W(0x00), R(LPT_DATA, 0xFF), W(0x55), W(0xAA), W(0xFF), R(LPT_CONTROL, 0xFF),
      R(LPT_STATE, 0xFF)}},
};

class ProbeTest : public testing::TestWithParam<TProbeCase> {};

TEST_P(ProbeTest, OrderOfWritesAndReads) {
    const TProbeCase& c = GetParam();
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "device");
        TFakeOs os;
        auto connection = direct ? OpenFakeDirectConnection(os) : OpenFakeConnection(os);
        os.SetPortPresent(LPT3, c.Present);
        os.Poke(LPT3, LPT_DATA, c.Data);
        os.Poke(LPT3, LPT_CONTROL, c.Control);
        os.SetStatus(LPT3, c.Status);
        os.SetDataStuckBits(LPT3, c.StuckMask, c.StuckBits);

        EXPECT_EQ(connection->IsPortPresent(LPT3), c.Result);

        std::vector<TStep> steps;
        for (const TFakeTransfer& t : os.Transfers()) {
            EXPECT_EQ(t.Direct, direct);
            EXPECT_EQ(t.IoAddress & ~7, 0x278);
            steps.push_back({t.Write, static_cast<std::uint8_t>(t.IoAddress & 7), t.Value});
        }
        EXPECT_EQ(steps, c.Steps);
        // The port ends on the value it had.
        if (c.Present) {
            EXPECT_EQ(os.Peek(LPT3, LPT_DATA), (c.Data & ~c.StuckMask) | (c.StuckBits & c.StuckMask));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeTest, testing::ValuesIn(PROBE_CASES),
                         [](const testing::TestParamInfo<TProbeCase>& info) { return info.param.Name; });

// Each transfer of the probe failing in turn, on a port that only its data
// latch shows present: a port whose value could not be saved is never
// written; a read-back that failed never counts as a match; whatever else
// failed, the port ends on the value it had (unless putting it back failed).
TEST(ProbeFailures, NoWriteWithoutTheSavedValueAndNoMatchFromAFailedRead) {
    constexpr int PROBE_CALLS = 8; // a save, three writes with read-backs, the restore
    for (int failing = 1; failing <= PROBE_CALLS + 2; ++failing) {
        SCOPED_TRACE("device call " + std::to_string(failing) + " of the probe fails");
        TFakeOs os;
        auto connection = OpenFakeConnection(os);
        os.SetPortPresent(LPT3, true);
        os.Poke(LPT3, LPT_DATA, 0x3C);
        os.Poke(LPT3, LPT_CONTROL, 0x00);
        os.SetStatus(LPT3, 0x00);
        std::vector<TFakeDeviceOutcome> outcomes(static_cast<std::size_t>(failing - 1));
        outcomes.push_back({false, WIN_ERROR_GEN_FAILURE, false});
        for (const TFakeDeviceOutcome& outcome : outcomes)
            os.ScriptDeviceCalls({outcome});

        const bool present = connection->IsPortPresent(LPT3);

        // Every read-back must have worked; a failed restore comes after them.
        EXPECT_EQ(present, failing >= PROBE_CALLS);
        bool wrote = false;
        for (const TFakeTransfer& t : os.Transfers())
            wrote = wrote || t.Write;
        if (failing == 1) {
            EXPECT_FALSE(wrote) << "written without the value to put back";
            EXPECT_EQ(os.Peek(LPT3, LPT_DATA), 0x3C);
        } else if (failing == PROBE_CALLS) {
            EXPECT_EQ(os.Peek(LPT3, LPT_DATA), 0xAA) << "the restore itself failed";
        } else {
            EXPECT_EQ(os.Peek(LPT3, LPT_DATA), 0x3C);
        }
    }
}

// ---- several threads ----

// Workers and the UI thread share one connection with no lock; the
// connection keeps no state a transfer changes, so threads on different
// registers never see each other's values. Run under ThreadSanitizer too.
TEST(ConcurrentTransfers, ThreadsOnTheirOwnRegisters) {
    TFakeOs os;
    os.SetPortPresent(LPT1, true);
    os.SetPortPresent(LPT3, true);
    auto connection = OpenFakeConnection(os);
    os.SetRecording(false);
    const std::uint64_t callsBefore = os.DeviceCallCount();

    constexpr int ROUNDS = 2000;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (const std::uint8_t port : {LPT1, LPT2, LPT3}) {
        threads.emplace_back([&, port] {
            for (int i = 0; i < ROUNDS; ++i) {
                const auto value = static_cast<std::uint8_t>(i ^ port);
                std::uint8_t back = 0;
                if (!connection->WritePort(port, LPT_DATA, value) ||
                    !connection->ReadPort(port, LPT_DATA, back) || back != value)
                    ++mismatches;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(os.DeviceCallCount() - callsBefore, 3u * 2u * ROUNDS);
}

} // namespace
} // namespace lpt
