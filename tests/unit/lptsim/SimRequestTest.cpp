// The simulator's handling of requests, natively: lptsimreq.c over a host
// whose lock is a mutex and whose clock counts calls. The Wine tests check
// the same handling inside the driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "lptproto.h"
#include "lptsimreq.h"

namespace lpt {
namespace {

class TSimBench {
public:
    TSimBench() : FLog(LPTSIM_LOG_CAPACITY) {
        LptSimInit(&Sim, &FHost, FLog.data(), 1000000, LPTSIM_PORTS_ALL);
    }

    // One protocol call over a buffer of the records given.
    int Protocol(unsigned code, std::vector<std::uint8_t>& records) {
        unsigned information = 0;
        const auto length = static_cast<unsigned>(records.size());
        return LptSimDeviceControl(&Sim, LPTSIM_DEVICE_PROTOCOL, code, records.data(), length, length,
                                   &information);
    }

    // Every logged transfer, through the control channel as lptsim reads it.
    std::vector<LPTSIM_LOG_ENTRY> Log() {
        std::vector<unsigned char> buffer(sizeof(LPTSIM_LOG_HEADER) +
                                          LPTSIM_LOG_CAPACITY * sizeof(LPTSIM_LOG_ENTRY));
        unsigned information = 0;
        EXPECT_EQ(LptSimDeviceControl(&Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_READ_LOG, buffer.data(), 0,
                                      static_cast<unsigned>(buffer.size()), &information),
                  LPTSIM_STATUS_SUCCESS);
        LPTSIM_LOG_HEADER header;
        std::memcpy(&header, buffer.data(), sizeof(header));
        std::vector<LPTSIM_LOG_ENTRY> entries(header.Count);
        std::memcpy(entries.data(), buffer.data() + sizeof(header), header.Count * sizeof(LPTSIM_LOG_ENTRY));
        return entries;
    }

    // The next request that reads the clock stays there until Release.
    void HoldNextRequest() {
        std::lock_guard lock(FHoldLock);
        FHold = true;
    }
    bool WaitUntilHeld() {
        return WaitUntil([this] { return FHeld; });
    }
    void Release() {
        {
            std::lock_guard lock(FHoldLock);
            FHold = false;
        }
        FChanged.notify_all();
    }
    // The unload has paused at least once, waiting for requests to leave.
    bool WaitUntilPaused() {
        return WaitUntil([this] { return FPauses > 0; });
    }

    TSimState Sim{};

private:
    template <typename TDone> bool WaitUntil(TDone done) {
        std::unique_lock lock(FHoldLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20), done);
    }

    static TSimBench& Of(void* context) { return *static_cast<TSimBench*>(context); }
    static unsigned Lock(void* context) {
        Of(context).FLock.lock();
        return 0;
    }
    static void Unlock(void* context, unsigned) { Of(context).FLock.unlock(); }
    static long long Now(void* context) {
        TSimBench& bench = Of(context);
        std::unique_lock lock(bench.FHoldLock);
        if (bench.FHold) {
            bench.FHeld = true;
            bench.FChanged.notify_all();
            bench.FChanged.wait(lock, [&] { return !bench.FHold; });
        }
        return ++bench.FTicks;
    }
    static unsigned RegistryPorts(void*) { return LPTSIM_PORTS_DEFAULT; }
    static void Pause(void* context) {
        TSimBench& bench = Of(context);
        {
            std::lock_guard lock(bench.FHoldLock);
            ++bench.FPauses;
        }
        bench.FChanged.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::mutex FLock;
    std::vector<LPTSIM_LOG_ENTRY> FLog;
    const TSimHost FHost{this, Lock, Unlock, Now, RegistryPorts, Pause};

    std::mutex FHoldLock;
    std::condition_variable FChanged;
    long long FTicks = 0;
    bool FHold = false;
    bool FHeld = false;
    int FPauses = 0;
};

// Writes of value to the data register of $378, count records.
std::vector<std::uint8_t> DataWrites(unsigned count, std::uint8_t value) {
    std::vector<std::uint8_t> records(2 * count);
    for (unsigned i = 0; i < count; ++i) {
        records[2 * i] = 0x20;
        records[2 * i + 1] = value;
    }
    return records;
}

// A batch is served under the one lock: a batch past the cap is refused
// whole, at once, and logged as one refused call.
TEST(SimulatorBatchCap, ABatchPastTheCapIsRefusedWholeAndLoggedAsRefused) {
    TSimBench bench;
    std::vector<std::uint8_t> full = DataWrites(LPT_MAX_BATCH, 0x11);
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, full), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(bench.Sim.Port[1].Data, 0x11);
    EXPECT_EQ(bench.Log().size(), LPT_MAX_BATCH);

    for (const unsigned code : {IOCTL_LPT_WRITE, IOCTL_LPT_READ}) {
        SCOPED_TRACE(code);
        std::vector<std::uint8_t> over = DataWrites(LPT_MAX_BATCH + 1, 0x22);
        const std::vector<std::uint8_t> sent = over;
        const std::size_t logged = bench.Log().size();
        EXPECT_EQ(bench.Protocol(code, over), LPTSIM_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(over, sent) << "a refused read hands nothing back";
        EXPECT_EQ(bench.Sim.Port[1].Data, 0x11);
        const std::vector<LPTSIM_LOG_ENTRY> log = bench.Log();
        ASSERT_EQ(log.size(), logged + 1);
        EXPECT_EQ(log.back().Flags, LPTSIM_FLAG_NO_RECORD);
        EXPECT_EQ(log.back().Status, LPTSIM_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(log.back().Records, LPT_MAX_BATCH + 1);
    }
}

// A request with no input and no output comes with no buffer at all: each
// code refuses it or serves it without a look at memory (the sanitizer
// builds see any pointer made from the missing buffer).
TEST(SimulatorRequests, ARequestWithoutABufferIsAnsweredWithoutOne) {
    struct TCase {
        int Device;
        unsigned Code;
        int Status;
    };
    const TCase protocol[] = {
        {LPTSIM_DEVICE_PROTOCOL, IOCTL_LPT_READ, LPTSIM_STATUS_INVALID_PARAMETER},
        {LPTSIM_DEVICE_PROTOCOL, IOCTL_LPT_WRITE, LPTSIM_STATUS_INVALID_PARAMETER},
    };
    // What each code of the control channel's list answers; a code the list
    // gains fails here until it has its row.
    const std::map<unsigned, int> control = {
        {IOCTL_LPTSIM_GET_STATE, LPTSIM_STATUS_BUFFER_TOO_SMALL},
        {IOCTL_LPTSIM_SET_PORTS, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_PEEK, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_POKE, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_SET_FAILURE, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_SET_FAILURE_RATE, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_READ_LOG, LPTSIM_STATUS_BUFFER_TOO_SMALL},
        {IOCTL_LPTSIM_CLEAR_LOG, LPTSIM_STATUS_SUCCESS},
        {IOCTL_LPTSIM_RESET, LPTSIM_STATUS_SUCCESS},
        {IOCTL_LPTSIM_SET_PLUG, LPTSIM_STATUS_INVALID_PARAMETER},
        {IOCTL_LPTSIM_SET_QUIRK, LPTSIM_STATUS_INVALID_PARAMETER},
    };
    std::vector<TCase> cases(std::begin(protocol), std::end(protocol));
    for (const unsigned code : {LPTSIM_CONTROL_CODES(LPTSIM_CODE_VALUE)}) {
        const auto expected = control.find(code);
        ASSERT_NE(expected, control.end()) << "no answer written down for the code " << std::hex << code;
        cases.push_back({LPTSIM_DEVICE_CONTROL, code, expected->second});
    }
    EXPECT_EQ(cases.size(), std::size(protocol) + control.size()) << "a row for a code the list lacks";
    TSimBench bench;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        unsigned information = 1;
        EXPECT_EQ(LptSimDeviceControl(&bench.Sim, c.Device, c.Code, nullptr, 0, 0, &information), c.Status);
        EXPECT_EQ(information, 0u);
    }
}

int SetPlug(TSimBench& bench, LPTSIM_PLUG plug) {
    unsigned information = 0;
    return LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_SET_PLUG,
                               reinterpret_cast<unsigned char*>(&plug), sizeof plug, 0, &information);
}

int SetQuirk(TSimBench& bench, unsigned quirk) {
    unsigned information = 0;
    return LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_SET_QUIRK,
                               reinterpret_cast<unsigned char*>(&quirk), sizeof quirk, 0, &information);
}

// What the protocol reads from the status register of $378 with data and
// control as given.
std::uint8_t StatusWith(TSimBench& bench, std::uint8_t data, std::uint8_t control) {
    std::vector<std::uint8_t> w = {0x20, data, 0x22, control};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, w), LPTSIM_STATUS_SUCCESS);
    std::vector<std::uint8_t> r = {0x21, 0x00};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_READ, r), LPTSIM_STATUS_SUCCESS);
    return r[1];
}

// The plugs' truth tables, typed from the wiring, not from the pin table:
// status bits 3 Error (15), 4 Select (13), 5 Paper Out (12), 6 Ack (10), 7
// Busy (11, inverted: bit clear while the pin is high); control bits 0
// Strobe (1), 1 Auto Feed (14) and 3 Select In (17) inverted, bit 2 Init
// (16) not. The idle inputs are $78 and the unwired bits 0 to 2 stay.
TEST(SimulatorPlug, TheStatusInputsFollowTheOutputsAsThePlugIsWired) {
    struct TCase {
        const char* What;
        LPTSIM_PLUG Plug;
        std::uint8_t Data, Control, Status;
    };
    const TCase cases[] = {
        {"no plug", {0, 0, 0, 0}, 0x1F, 0x0F, 0x78},
        {"data plug, all low", {1, 0, 0, 0}, 0x00, 0x00, 0x80},
        {"data plug, D0 high: Error", {1, 0, 0, 0}, 0x01, 0x00, 0x88},
        {"data plug, D1 high: Select", {1, 0, 0, 0}, 0x02, 0x00, 0x90},
        {"data plug, D2 high: Paper Out", {1, 0, 0, 0}, 0x04, 0x00, 0xA0},
        {"data plug, D3 high: Ack", {1, 0, 0, 0}, 0x08, 0x00, 0xC0},
        {"data plug, D4 high: Busy", {1, 0, 0, 0}, 0x10, 0x00, 0x00},
        {"data plug, D5 to D7 and control wired to nothing", {1, 0, 0, 0}, 0xE0, 0x0F, 0x80},
        {"control plug, every output low", {2, 0, 0, 0}, 0x00, 0x0B, 0x80},
        {"control plug, Strobe high: Select", {2, 0, 0, 0}, 0x00, 0x0A, 0x90},
        {"control plug, D0 high: Error", {2, 0, 0, 0}, 0x01, 0x0B, 0x88},
        {"control plug, Init high: Ack", {2, 0, 0, 0}, 0x00, 0x0F, 0xC0},
        {"control plug, Select In high: Busy", {2, 0, 0, 0}, 0x00, 0x03, 0x00},
        {"control plug, Auto Feed high: Paper Out", {2, 0, 0, 0}, 0x00, 0x09, 0xA0},
        {"data plug, 3 stuck high", {1, LPT_FAULT_STUCK_HIGH, 3, 0}, 0x00, 0x00, 0x90},
        {"data plug, 13 stuck low", {1, LPT_FAULT_STUCK_LOW, 13, 0}, 0x1F, 0x00, 0x68},
        {"data plug, 3 and 4 shorted, 3 high", {1, LPT_FAULT_SHORT, 3, 4}, 0x02, 0x00, 0x80},
        {"data plug, 3 and 4 shorted, both high", {1, LPT_FAULT_SHORT, 3, 4}, 0x06, 0x00, 0xB0},
        {"data plug, 2 shorted to 7, which is low", {1, LPT_FAULT_SHORT, 7, 2}, 0x01, 0x00, 0x80},
        {"no plug, 10 stuck low", {0, LPT_FAULT_STUCK_LOW, 10, 0}, 0x00, 0x00, 0x38},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSimBench bench;
        bench.Sim.Port[1].Status = 0x78 | 0x05;
        ASSERT_EQ(SetPlug(bench, c.Plug), LPTSIM_STATUS_SUCCESS);
        EXPECT_EQ(StatusWith(bench, c.Data, c.Control), c.Status | 0x05);
        EXPECT_EQ(bench.Sim.Port[1].Status, 0x78 | 0x05) << "the idle inputs stay as set";
        // A peek and the state show the inputs as the protocol reads them.
        LPTSIM_REGISTER r{0x379, 0, 0};
        unsigned information = 0;
        ASSERT_EQ(LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_PEEK,
                                      reinterpret_cast<unsigned char*>(&r), sizeof r, sizeof r, &information),
                  LPTSIM_STATUS_SUCCESS);
        EXPECT_EQ(r.Value, c.Status | 0x05);
    }
}

TEST(SimulatorPlug, RefusesWhatNamesNoPlugOrNoLine) {
    const LPTSIM_PLUG refused[] = {
        {3, 0, 0, 0},                    // no such plug
        {1, 4, 2, 0},                    // no such fault
        {1, LPT_FAULT_STUCK_LOW, 18, 0}, // a ground pin
        {1, LPT_FAULT_STUCK_HIGH, 0, 0},
        {1, LPT_FAULT_SHORT, 3, 3},
        {1, LPT_FAULT_SHORT, 3, 25},
    };
    for (const LPTSIM_PLUG& p : refused) {
        TSimBench bench;
        EXPECT_EQ(SetPlug(bench, p), LPTSIM_STATUS_INVALID_PARAMETER) << int(p.Plug) << ' ' << int(p.Fault);
        EXPECT_EQ(bench.Sim.Plug, 0u);
    }
}

// Each quirk on the records it changes; a reset ends a quirk and takes the
// plug off.
TEST(SimulatorQuirk, EachServesTheProtocolItsOwnWayUntilAReset) {
    TSimBench bench;
    bench.Sim.Port[1].Data = 0x11;
    bench.Sim.Port[1].Control = 0x04;

    ASSERT_EQ(SetQuirk(bench, LPTSIM_QUIRK_WRITE_ELSEWHERE), LPTSIM_STATUS_SUCCESS);
    std::vector<std::uint8_t> w = {0x20, 0x5A, 0x22, 0x0B, 0x21, 0x06};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, w), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(bench.Sim.Port[1].Data, 0x11) << "data went to status, where it is lost";
    EXPECT_EQ(bench.Sim.Port[1].Control, 0x06)
        << "the write to status reached control; control's reached nothing";
    EXPECT_EQ(bench.Sim.Port[1].Status, 0x78);

    ASSERT_EQ(SetQuirk(bench, LPTSIM_QUIRK_READ_UNCHANGED), LPTSIM_STATUS_SUCCESS);
    std::vector<std::uint8_t> r = {0x20, 0xC3, 0x22, 0x3C};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_READ, r), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(r, (std::vector<std::uint8_t>{0x20, 0xC3, 0x22, 0x3C}));

    ASSERT_EQ(SetQuirk(bench, LPTSIM_QUIRK_FIRST_RECORD_ONLY), LPTSIM_STATUS_SUCCESS);
    bench.Sim.Port[1].Control = 0x04;
    r = {0x20, 0xC3, 0x22, 0x3C, 0x21, 0x99};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_READ, r), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(r, (std::vector<std::uint8_t>{0x20, 0x11, 0x22, 0x3C, 0x21, 0x99}));
    w = {0x20, 0x77, 0x22, 0x0F};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, w), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(bench.Sim.Port[1].Data, 0x77);
    EXPECT_EQ(bench.Sim.Port[1].Control, 0x04);
    const std::vector<LPTSIM_LOG_ENTRY> log = bench.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].Flags, 0u);
    EXPECT_EQ(log.back().Flags, LPTSIM_FLAG_UNSERVED);

    EXPECT_EQ(SetQuirk(bench, LPTSIM_QUIRK_LAST + 1), LPTSIM_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(bench.Sim.Quirk, LPTSIM_QUIRK_FIRST_RECORD_ONLY);
    ASSERT_EQ(SetPlug(bench, {2, LPT_FAULT_SHORT, 1, 2}), LPTSIM_STATUS_SUCCESS);

    unsigned information = 0;
    ASSERT_EQ(LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_RESET, nullptr, 0, 0,
                                  &information),
              LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(bench.Sim.Quirk, LPTSIM_QUIRK_NONE);
    EXPECT_EQ(bench.Sim.Plug, 0u);
    EXPECT_EQ(bench.Sim.Fault.Kind, LPT_FAULT_NONE);
    r = {0x20, 0xC3, 0x22, 0x3C};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_READ, r), LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(r, (std::vector<std::uint8_t>{0x20, 0x00, 0x22, 0x00}));
}

// The unload frees the log a running request writes to: it must wait until
// no request is inside, and refuse every request that comes meanwhile.
TEST(SimulatorRundown, TheUnloadWaitsForTheRequestInsideAndRefusesNewOnes) {
    TSimBench bench;
    bench.HoldNextRequest();
    std::thread request([&] {
        std::vector<std::uint8_t> records = DataWrites(1, 0x5A);
        EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, records), LPTSIM_STATUS_SUCCESS);
    });
    ASSERT_TRUE(bench.WaitUntilHeld());

    std::atomic<bool> rundownDone{false};
    unsigned long long loggedAtRundown = 0;
    std::thread unload([&] {
        LptSimRundown(&bench.Sim);
        // Nothing is inside now: what the request logged is all there.
        loggedAtRundown = bench.Sim.LogTotal;
        rundownDone = true;
    });
    const bool paused = bench.WaitUntilPaused();
    EXPECT_TRUE(paused) << "the unload did not wait for the request inside";
    EXPECT_FALSE(rundownDone);

    // Requests that come once the unload has begun: refused at the door,
    // on both devices, without a look at their buffers or the log.
    std::vector<std::uint8_t> late = DataWrites(1, 0xA5);
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, late), LPTSIM_STATUS_DELETE_PENDING);
    unsigned information = 0;
    EXPECT_EQ(LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_CLEAR_LOG, nullptr, 0, 0,
                                  &information),
              LPTSIM_STATUS_DELETE_PENDING);
    EXPECT_EQ(LptSimOpenClose(&bench.Sim, LPTSIM_DEVICE_PROTOCOL, 1), LPTSIM_STATUS_DELETE_PENDING);

    bench.Release();
    request.join();
    unload.join();
    EXPECT_EQ(loggedAtRundown, 1u);
    EXPECT_EQ(bench.Sim.Port[1].Data, 0x5A) << "the request inside was served, the late one not";
    EXPECT_EQ(bench.Sim.InFlight, 0);
}

} // namespace
} // namespace lpt

namespace lpt {
namespace {

// The failure rate: the calls the seeded generator picks fail with the
// status given and change nothing; the others go through; the count comes
// before the rate; a reset ends it; a rate above 1000 or a success status is
// refused.
TEST(SimFailureRate, FailsTheCallsItsGeneratorPicksAndNoOthers) {
    TSimBench bench;
    auto control = [&](const LPTSIM_FAILURE_RATE& f) {
        LPTSIM_FAILURE_RATE in = f;
        unsigned information = 0;
        return LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_SET_FAILURE_RATE,
                                   reinterpret_cast<unsigned char*>(&in), sizeof(in), 0, &information);
    };
    const int failure = LPTSIM_STATUS_FROM_WIN32(1117);
    EXPECT_EQ(control({1001, failure, 7, 0}), LPTSIM_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(control({100, LPTSIM_STATUS_SUCCESS, 7, 0}), LPTSIM_STATUS_INVALID_PARAMETER);
    ASSERT_EQ(control({100, failure, 7, 0}), LPTSIM_STATUS_SUCCESS);

    unsigned random = 7;
    int failed = 0;
    std::uint8_t data = 0;
    for (int i = 0; i < 2000; ++i) {
        const bool fails = LptSimFailureDraws(&random, 100) != 0;
        std::vector<std::uint8_t> write = {0x20, static_cast<std::uint8_t>(i)};
        ASSERT_EQ(bench.Protocol(IOCTL_LPT_WRITE, write), fails ? failure : LPTSIM_STATUS_SUCCESS) << i;
        if (!fails)
            data = static_cast<std::uint8_t>(i);
        failed += fails;
        ASSERT_EQ(bench.Sim.Port[1].Data, data) << i;
    }
    // About one call in ten.
    EXPECT_GT(failed, 150);
    EXPECT_LT(failed, 250);

    // A pending count fails first, without a draw.
    LPTSIM_FAILURE count{1, LPTSIM_STATUS_FROM_WIN32(31)};
    unsigned information = 0;
    ASSERT_EQ(LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_SET_FAILURE,
                                  reinterpret_cast<unsigned char*>(&count), sizeof(count), 0, &information),
              LPTSIM_STATUS_SUCCESS);
    std::vector<std::uint8_t> write = {0x20, 0x55};
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, write), LPTSIM_STATUS_FROM_WIN32(31));
    const bool next = LptSimFailureDraws(&random, 100) != 0;
    EXPECT_EQ(bench.Protocol(IOCTL_LPT_WRITE, write), next ? failure : LPTSIM_STATUS_SUCCESS);

    ASSERT_EQ(LptSimDeviceControl(&bench.Sim, LPTSIM_DEVICE_CONTROL, IOCTL_LPTSIM_RESET, nullptr, 0, 0,
                                  &information),
              LPTSIM_STATUS_SUCCESS);
    EXPECT_EQ(bench.Sim.FailPerMille, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bench.Protocol(IOCTL_LPT_WRITE, write), LPTSIM_STATUS_SUCCESS);
}

} // namespace
} // namespace lpt
