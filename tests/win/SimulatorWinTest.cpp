// The simulator itself, over raw device calls: the e2e tests and every
// connection test above stand on its model of the ports and on its log.
#include <gtest/gtest.h>

#include <vector>

#include "LPTIO.h"
#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

class Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        Sweep();
        FLoaded = std::make_unique<TLoadedSimulator>(ExeDirectory() + LPT_DRIVER_FILE_NAME);
        ASSERT_TRUE(FLoaded->IsLoaded()) << FLoaded->Why();
        FDevice = OpenDevice();
        ASSERT_NE(FDevice, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (FDevice != INVALID_HANDLE_VALUE)
            CloseHandle(FDevice);
        FLoaded.reset();
        Sweep();
    }
    static void Sweep() {
        RemoveService(SIMULATOR_SERVICE);
        ForgetSimulatorPorts();
    }

    DWORD Write(std::uint8_t address, std::uint8_t value) {
        std::uint8_t record[2] = {address, value};
        return RawDeviceCall(FDevice, IOCTL_LPT_WRITE, record, 2, record, 2);
    }
    std::uint8_t Read(std::uint8_t address) {
        std::uint8_t record[2] = {address, 0};
        EXPECT_EQ(RawDeviceCall(FDevice, IOCTL_LPT_READ, record, 2, record, 2), 0u);
        return record[1];
    }

    std::unique_ptr<TLoadedSimulator> FLoaded;
    HANDLE FDevice = INVALID_HANDLE_VALUE;
};

// The address table, the open bus, status as an input, presence changing
// while open, injected failures and the refusals every device keeps are in
// the protocol contract (ProtocolWinTest.cpp); here is what only the
// simulator has: its log, its view from inside, its control channel.

// A write to an absent port is taken and lost: the latch inside keeps its
// value, and the log marks the transfer as one to an absent port.
TEST_F(Simulator, LogsATransferToAnAbsentPortAsAbsent) {
    TSimulator sim;
    sim.SetPorts(LPTSIM_PORT_378);
    sim.Poke(0x3BC, 0x12);
    EXPECT_EQ(Write(0x10, 0x34), 0u);
    EXPECT_EQ(sim.Peek(0x3BC), 0x12);
    const std::vector<LPTSIM_LOG_ENTRY> log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().Flags & LPTSIM_FLAG_ABSENT);
    EXPECT_FALSE(log.back().Flags & LPTSIM_FLAG_NO_RECORD);
}

// Each refused call is one entry of the log, with no record in it, however
// many records it held; the device goes on serving after them.
TEST_F(Simulator, LogsEachRefusedCallAsOneEntryWithoutRecords) {
    struct TCase {
        const char* Name;
        DWORD Code;
        DWORD InSize, OutSize;
    };
    const TCase cases[] = {
        {"odd length", IOCTL_LPT_READ, 3, 3}, {"odd write", IOCTL_LPT_WRITE, 1, 1},
        {"empty", IOCTL_LPT_READ, 0, 0},      {"short output", IOCTL_LPT_READ, 4, 2},
        {"unknown code", 0x00220070u, 2, 2},
    };
    TSimulator sim;
    sim.Poke(0x378, 0x66);
    std::uint8_t buffer[4] = {0x20, 0x01, 0x20, 0x02};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NE(RawDeviceCall(FDevice, c.Code, buffer, c.InSize, buffer, c.OutSize), 0u);
    }
    const std::vector<LPTSIM_LOG_ENTRY> log = sim.Log();
    ASSERT_EQ(log.size(), std::size(cases));
    for (const LPTSIM_LOG_ENTRY& e : log)
        EXPECT_TRUE(e.Flags & LPTSIM_FLAG_NO_RECORD);

    // A batch past the protocol's cap is refused at once, as one call.
    std::vector<std::uint8_t> over(2 * (LPT_MAX_BATCH + 1));
    for (std::size_t i = 0; i < over.size(); i += 2)
        over[i] = 0x20;
    const DWORD overBytes = static_cast<DWORD>(over.size());
    EXPECT_EQ(RawDeviceCall(FDevice, IOCTL_LPT_WRITE, over.data(), overBytes, over.data(), overBytes),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const std::vector<LPTSIM_LOG_ENTRY> refused = sim.Log(log.size());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].Flags & LPTSIM_FLAG_NO_RECORD);
    EXPECT_EQ(refused[0].Records, LPT_MAX_BATCH + 1);

    // A length past the caller's buffer never reaches the driver.
    EXPECT_NE(RawDeviceCall(FDevice, IOCTL_LPT_READ, buffer, 0x7FFFFFF0u, buffer, 0x7FFFFFF0u), 0u);
    EXPECT_EQ(Read(0x20), 0x66);
}

// Which calls an injection fails is the contract's; ending one early is the
// control channel's own.
TEST_F(Simulator, ZeroCallsEndsAnInjectionEarly) {
    TSimulator sim;
    sim.FailNext(5, ERROR_IO_DEVICE);
    EXPECT_EQ(Write(0x20, 0x01), static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_EQ(sim.State().FailCount, 4u);
    sim.FailNext(0, 0);
    EXPECT_EQ(Write(0x20, 0x04), 0u);
    EXPECT_EQ(sim.Peek(0x378), 0x04);
    EXPECT_EQ(sim.State().FailCount, 0u);
}

TEST_F(Simulator, PresenceComesFromTheRegistryAtLoadAndReset) {
    // The handle first: a device someone still holds keeps its name after
    // its driver stops, and the next start could not create it again.
    CloseHandle(FDevice);
    FDevice = INVALID_HANDLE_VALUE;
    FLoaded.reset();
    auto setPorts = [](DWORD ports) { ASSERT_EQ(SaveSimulatorPorts(ports), ERROR_SUCCESS); };
    setPorts(LPTSIM_PORT_3BC | LPTSIM_PORT_278);
    FLoaded = std::make_unique<TLoadedSimulator>(ExeDirectory() + LPT_DRIVER_FILE_NAME);
    ASSERT_TRUE(FLoaded->IsLoaded()) << FLoaded->Why();
    {
        TSimulator sim;
        EXPECT_EQ(sim.State().Ports, LPTSIM_PORT_3BC | LPTSIM_PORT_278);
        sim.SetPorts(LPTSIM_PORTS_ALL);
        sim.Poke(0x378, 0x99);
        sim.FailNext(3, ERROR_IO_DEVICE);
        setPorts(LPTSIM_PORT_3BC);
        sim.Reset();
        const LPTSIM_STATE s = sim.State();
        EXPECT_EQ(s.Ports, LPTSIM_PORT_3BC);
        EXPECT_EQ(s.Port[1].Data, LPTSIM_POWER_ON_DATA);
        EXPECT_EQ(s.Port[1].Status, LPTSIM_POWER_ON_STATUS);
        EXPECT_EQ(s.FailCount, 0u);
        EXPECT_EQ(s.Calls, 0u);
        ASSERT_EQ(ForgetSimulatorPorts(), ERROR_SUCCESS);
        sim.Reset();
        EXPECT_EQ(sim.State().Ports, LPTSIM_PORTS_DEFAULT);
    }
}

TEST_F(Simulator, LogsEveryTransferWithTimeAndKeepsTheNewest) {
    TSimulator sim;
    sim.ClearLog();
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    Write(0x20, 0x5A);
    Read(0x20);
    QueryPerformanceCounter(&after);
    std::vector<LPTSIM_LOG_ENTRY> log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Kind, LPTSIM_KIND_WRITE);
    EXPECT_EQ(log[1].Kind, LPTSIM_KIND_READ);
    EXPECT_EQ(log[1].Value, 0x5A);
    // The driver's clock is the one the program reads with QueryPerformanceCounter.
    EXPECT_GE(log[0].Ticks, before.QuadPart);
    EXPECT_LE(log[1].Ticks, after.QuadPart);
    EXPECT_LE(log[0].Ticks, log[1].Ticks);
    EXPECT_GT(sim.State().Frequency, 0);

    // Full batches past the log's size: the oldest records give way. Record
    // k of the run has address $22 for even k, $20 for odd k.
    const unsigned batches = LPTSIM_LOG_CAPACITY / LPT_MAX_BATCH + 1;
    const unsigned records = batches * LPT_MAX_BATCH;
    std::vector<std::uint8_t> batch(2 * LPT_MAX_BATCH);
    for (unsigned i = 0; i < LPT_MAX_BATCH; ++i)
        batch[2 * i] = i % 2 ? 0x20 : 0x22;
    sim.ClearLog();
    const DWORD bytes = static_cast<DWORD>(batch.size());
    for (unsigned b = 0; b < batches; ++b)
        ASSERT_EQ(RawDeviceCall(FDevice, IOCTL_LPT_READ, batch.data(), bytes, batch.data(), bytes), 0u);
    log = sim.Log();
    ASSERT_EQ(log.size(), LPTSIM_LOG_CAPACITY);
    const unsigned oldestKept = records - LPTSIM_LOG_CAPACITY;
    EXPECT_EQ(log.front().Address, oldestKept % 2 ? 0x20 : 0x22);
    EXPECT_EQ(log.back().Address, 0x20); // the last record
    EXPECT_EQ(log.back().Records, LPT_MAX_BATCH);
    EXPECT_EQ(log.back().Call, log.front().Call + (LPTSIM_LOG_CAPACITY - 1) / LPT_MAX_BATCH);
    EXPECT_EQ(sim.Log(sim.State().LogTotal - 1).size(), 1u);
}

TEST_F(Simulator, CountsOpenHandlesOfTheProtocolDevice) {
    TSimulator sim;
    EXPECT_EQ(SettledOpenHandles(sim, 1), 1u);
    HANDLE second = OpenDevice();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SettledOpenHandles(sim, 2), 2u);
    CloseHandle(second);
    CloseHandle(FDevice);
    FDevice = INVALID_HANDLE_VALUE;
    EXPECT_EQ(SettledOpenHandles(sim, 0), 0u);
}

} // namespace
} // namespace lpt::wintest
