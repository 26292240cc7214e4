// The simulator's handling of requests, natively: lptsimreq.c over a host
// whose lock is a mutex and whose clock counts calls. The Wine tests check
// the same handling inside the driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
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

    TSimState Sim{};

private:
    static unsigned Lock(void* context) {
        static_cast<TSimBench*>(context)->FLock.lock();
        return 0;
    }
    static void Unlock(void* context, unsigned) { static_cast<TSimBench*>(context)->FLock.unlock(); }
    static long long Now(void* context) { return ++static_cast<TSimBench*>(context)->FTicks; }
    static unsigned RegistryPorts(void*) { return LPTSIM_PORTS_DEFAULT; }

    std::mutex FLock;
    long long FTicks = 0;
    std::vector<LPTSIM_LOG_ENTRY> FLog;
    const TSimHost FHost{this, Lock, Unlock, Now, RegistryPorts};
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

} // namespace
} // namespace lpt
