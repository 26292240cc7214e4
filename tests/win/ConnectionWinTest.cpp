// The connection on a real Win32 stack: Wine's service control manager
// registers, starts and deletes the driver, and the simulator answers the
// device protocol in place of LPTWDMIO.SYS. The test binary is staged into
// two folders, one with the driver file beside it and one without; the
// connection looks for the driver beside its own executable.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "LPTIO.h"
#include "TDiagLog.h"
#include "TLptPortConnectionTestAccess.h"
#include "TWinSupport.h"

namespace lpt::wintest {
namespace {

using TAccess = TLptPortConnectionTestAccess;

// Every test starts and ends with no driver loaded, no registration of
// "lptwdmio" or "lptsim", and the simulator's presence at its default.
class TWineStack : public ::testing::Test {
protected:
    // Sweeps before the test as well, since a run that was cut short never reached its TearDown. A
    // failed assertion here keeps the test's body from running on a stale driver.
    void SetUp() override {
        Sweep();
        ASSERT_FALSE(DeviceAvailable()) << "a driver of an earlier test is still loaded";
    }
    void TearDown() override { Sweep(); }

    // Two names, because the driver can be loaded in two ways: by the connection itself as
    // LPT_SERVICE_NAME, or ahead of it by TLoadedSimulator as SIMULATOR_SERVICE.
    static void Sweep() {
        RemoveService(LPT_SERVICE_NAME);
        RemoveService(SIMULATOR_SERVICE);
        ForgetSimulatorPorts();
    }

    // Joined without a separator, so ExeDirectory has to end in one. The tests compare this string
    // with the path the connection builds, character for character.
    static std::string DriverFileBeside() { return ExeDirectory() + LPT_DRIVER_FILE_NAME; }
};

using DriverBeside = TWineStack;
using DriverMissing = TWineStack;

TEST_F(DriverBeside, LoadedDeviceGivesDeviceModeWithoutTheServiceManager) {
    // Lives outside the inner scope, so the driver is still loaded after the connection has gone
    // and the handle count can be read then.
    TLoadedSimulator loaded(DriverFileBeside());
    ASSERT_TRUE(loaded.IsLoaded()) << loaded.Why();
    {
        TLptPortConnection connection(SystemOs());
        ASSERT_TRUE(connection.IsOpen());
        EXPECT_NE(TAccess::Handle(connection), INVALID_HANDLE);
        // advapi32 never loaded, so no service call could have been made.
        EXPECT_FALSE(TAccess::ServiceStarted(connection));
        EXPECT_EQ(TAccess::AdvApi(connection), 0u);
        EXPECT_TRUE(TAccess::DriverPath(connection).empty());
        EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Missing);

        TSimulator sim;
        EXPECT_TRUE(connection.WritePort(LPT2, LPT_DATA, 0xC3));
        EXPECT_EQ(sim.Peek(0x378), 0xC3);
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_DATA), 0xC3);
        // The count leaves out the simulator object's own access: it is 1 while the connection
        // lives and 0 below, where only a TSimulator is left.
        EXPECT_EQ(SettledOpenHandles(sim, 1), 1u);
    }
    TSimulator sim;
    EXPECT_EQ(SettledOpenHandles(sim, 0), 0u);
    // The connection did not load this driver, so its destruction must leave it running.
    EXPECT_EQ(QueryService(SIMULATOR_SERVICE), TServiceState::Running);
    EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Missing);
}

// The other way in: no device answers at first, so the connection has to register the driver,
// start it and open the device, and then undo its own registration.
TEST_F(DriverBeside, MissingDeviceIsRegisteredStartedOpenedAndDeletedAtDestruction) {
    ASSERT_TRUE(FileExists(DriverFileBeside())) << "this test runs from the folder with the driver";
    {
        TLptPortConnection connection(SystemOs());
        ASSERT_TRUE(connection.IsOpen());
        EXPECT_TRUE(TAccess::ServiceStarted(connection));
        // This flag separates a registration to be deleted at destruction from one that was there
        // before; RegistrationMadeBeforeTheRunSurvivesDestruction covers the other value.
        EXPECT_TRUE(TAccess::ServiceCreatedHere(connection));
        EXPECT_EQ(TAccess::DriverPath(connection), DriverFileBeside());

        EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Running);
        TServiceConfig config;
        ASSERT_TRUE(QueryServiceConfig(LPT_SERVICE_NAME, config));
        EXPECT_EQ(config.DisplayName, LPT_SERVICE_DISPLAY_NAME);
        EXPECT_EQ(config.ServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
        EXPECT_EQ(config.StartType, static_cast<DWORD>(SERVICE_DEMAND_START));
        EXPECT_EQ(config.BinaryPath, DriverFileBeside());

        // Construction probed the simulator's default: the port at $378 only.
        EXPECT_FALSE(connection.Lpt1Present());
        EXPECT_TRUE(connection.Lpt2Present());
        EXPECT_FALSE(connection.Lpt3Present());

        TSimulator sim;
        ASSERT_TRUE(sim.IsOpen());
        EXPECT_TRUE(connection.WritePort(LPT2, LPT_DATA, 0xA5));
        EXPECT_TRUE(connection.WritePort(LPT2, LPT_CONTROL, 0x0B));
        // The state register is set from the simulator's side, standing in for the lines of an
        // attached device. LPT2's data register is at 0x378 and its state register one above, so
        // the connection must read this 0x47 back through LPT_STATE.
        sim.Poke(0x379, 0x47);
        EXPECT_EQ(sim.Peek(0x378), 0xA5);
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_DATA), 0xA5);
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_CONTROL), 0x0B);
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_STATE), 0x47);
    }
    // The driver still runs, so the deletion only marked the registration.
    EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Running);
    EXPECT_FALSE(DeleteRegistration(LPT_SERVICE_NAME));
    // Read straight after the failed deletion, before another system call can replace the code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    {
        // A scope of its own, so that the test's access to the device is closed before the driver
        // is stopped.
        TSimulator sim;
        EXPECT_EQ(SettledOpenHandles(sim, 0), 0u) << "the connection left its device handle open";
    }
    // Once the driver stops, the manager removes the marked registration.
    ASSERT_TRUE(StopDriver(LPT_SERVICE_NAME));
    EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Missing);
    EXPECT_FALSE(DeviceAvailable());
}

// The log's lines, kept.
class TLines final : public TDiagLog {
public:
    // Stores a copy, since the view need not stay valid after the call.
    void Write(std::string_view line) override { Lines.emplace_back(line); }
    std::vector<std::string> Lines;
};

TEST_F(DriverBeside, RegistrationMadeBeforeTheRunSurvivesDestruction) {
    // Registers under the very name the connection uses, so it finds an entry it did not create:
    // it may start that one but must not delete it.
    ASSERT_TRUE(RegisterDriver(LPT_SERVICE_NAME, DriverFileBeside()));
    {
        // Declared before the connection, which is given a pointer to it, so that it is destroyed
        // later.
        TLines log;
        TLptPortConnection connection(SystemOs(), &log);
        ASSERT_TRUE(connection.IsOpen());
        // What the registration names, read through the real record layout.
        std::string named;
        // Keeps the last line that matches. With no match the string stays empty and the
        // comparison below fails.
        for (const std::string& line : log.Lines)
            if (line.starts_with("start: registration found"))
                named = line;
        EXPECT_EQ(named, "start: registration found: type 1 (kernel driver), file " + DriverFileBeside() +
                             " (the one beside the program)");
        EXPECT_TRUE(TAccess::ServiceStarted(connection));
        EXPECT_FALSE(TAccess::ServiceCreatedHere(connection));
        EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Running);
    }
    // A marked registration would vanish with the stop; this one stays.
    ASSERT_TRUE(StopDriver(LPT_SERVICE_NAME));
    // Stopped, not Missing, shows that the entry was not marked. The deletion that follows then
    // succeeds, whereas on a marked entry it would fail with ERROR_SERVICE_MARKED_FOR_DELETE.
    EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Stopped);
    EXPECT_TRUE(DeleteRegistration(LPT_SERVICE_NAME));
}

TEST_F(DriverBeside, ProbesMatchTheSimulatedPresence) {
    struct TCase {
        unsigned Ports;
        bool Lpt1, Lpt2, Lpt3;
    };
    // The mask decides which ports the simulator answers for, from all three down to none. The
    // last row shows that a connection opens even when no port is there.
    const TCase cases[] = {
        {LPTSIM_PORTS_ALL, true, true, true},
        {LPTSIM_PORT_378, false, true, false},
        {LPTSIM_PORT_3BC | LPTSIM_PORT_278, true, false, true},
        {0, false, false, false},
    };
    TLoadedSimulator loaded(DriverFileBeside());
    ASSERT_TRUE(loaded.IsLoaded()) << loaded.Why();
    TSimulator sim;
    for (const TCase& c : cases) {
        SCOPED_TRACE("ports " + std::to_string(c.Ports));
        // Set before the connection is made, because LptNPresent tells what its construction
        // found, while IsPortPresent probes again. Both must agree with the mask.
        sim.SetPorts(c.Ports);
        for (unsigned base : {0x3BC, 0x378, 0x278})
            sim.Poke(base, 0x3C);
        TLptPortConnection connection(SystemOs());
        ASSERT_TRUE(connection.IsOpen());
        EXPECT_EQ(connection.Lpt1Present(), c.Lpt1);
        EXPECT_EQ(connection.Lpt2Present(), c.Lpt2);
        EXPECT_EQ(connection.Lpt3Present(), c.Lpt3);
        EXPECT_EQ(connection.IsPortPresent(LPT1), c.Lpt1);
        EXPECT_EQ(connection.IsPortPresent(LPT2), c.Lpt2);
        EXPECT_EQ(connection.IsPortPresent(LPT3), c.Lpt3);
        // Every probe leaves the data latch as it found it.
        for (unsigned base : {0x3BC, 0x378, 0x278})
            EXPECT_EQ(sim.Peek(base), 0x3C) << std::hex << base;
    }
}

// What the probe puts on the wire, one device call per record.
TEST_F(DriverBeside, ProbeOnTheWire) {
    struct TStep {
        unsigned Kind;
        std::uint8_t Address, Value;
    };
    // The address byte holds the port in its high digit and the register in its low one: 0 data, 1
    // state, 2 control. 0x20 is thus LPT2's data register and 0x32 LPT3's control register.
    const unsigned R = LPTSIM_KIND_READ, W = LPTSIM_KIND_WRITE;
    // A present port: its value 0x3C is read and kept, then 0x00, 0x55 and 0xAA are each written
    // and read back, and 0x3C is restored. That makes 1 + 3 x 2 + 1 = 8 transfers. In the absent
    // case the first read-back gives 0xFF for 0x00, so the later patterns are written without
    // being read.
    const std::vector<TStep> present = {{R, 0x20, 0x3C}, {W, 0x20, 0x00}, {R, 0x20, 0x00}, {W, 0x20, 0x55},
                                        {R, 0x20, 0x55}, {W, 0x20, 0xAA}, {R, 0x20, 0xAA}, {W, 0x20, 0x3C}};
    // An open bus: the data test fails at once, control and status read $FF.
    const std::vector<TStep> absent = {{R, 0x30, 0xFF}, {W, 0x30, 0x00}, {R, 0x30, 0xFF}, {W, 0x30, 0x55},
                                       {W, 0x30, 0xAA}, {W, 0x30, 0xFF}, {R, 0x32, 0xFF}, {R, 0x31, 0xFF}};
    TLoadedSimulator loaded(DriverFileBeside());
    ASSERT_TRUE(loaded.IsLoaded()) << loaded.Why();
    TSimulator sim;
    TLptPortConnection connection(SystemOs());
    ASSERT_TRUE(connection.IsOpen());
    // Poked after construction, whose own probes are over by then. The value differs from each
    // test pattern, so the restoring write stands out in the log.
    sim.Poke(0x378, 0x3C);
    // LPT3 is the absent port because the simulator's default presence is $378 alone.
    for (auto [port, expected] : {std::pair{LPT2, present}, std::pair{LPT3, absent}}) {
        SCOPED_TRACE("port " + std::to_string(port));
        sim.ClearLog();
        EXPECT_EQ(connection.IsPortPresent(port), port == LPT2);
        const std::vector<LPTSIM_LOG_ENTRY> log = sim.Log();
        // Fatal, as the loop uses the log's length to index the expected steps.
        ASSERT_EQ(log.size(), expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            SCOPED_TRACE("transfer " + std::to_string(i));
            EXPECT_EQ(log[i].Kind, expected[i].Kind);
            EXPECT_EQ(log[i].Address, expected[i].Address);
            EXPECT_EQ(log[i].Value, expected[i].Value);
            EXPECT_EQ(log[i].Records, 1u);
            EXPECT_EQ(log[i].Status, 0);
            if (i > 0) {
                // Consecutive call numbers prove that no other device call slipped in between and
                // that no two transfers shared one.
                EXPECT_EQ(log[i].Call, log[i - 1].Call + 1);
            }
        }
    }
}

TEST_F(DriverBeside, InjectedDeviceFailureReachesTheCaller) {
    TLoadedSimulator loaded(DriverFileBeside());
    ASSERT_TRUE(loaded.IsLoaded()) << loaded.Why();
    TSimulator sim;
    TLptPortConnection connection(SystemOs());
    ASSERT_TRUE(connection.IsOpen());
    for (DWORD injected : {DWORD{ERROR_IO_DEVICE}, DWORD{ERROR_GEN_FAILURE}, DWORD{ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE("error " + std::to_string(injected));
        // A known value in the register, so that a failed write of 0x11 that still got through
        // would show.
        sim.Poke(0x378, 0x5A);

        sim.FailNext(1, injected);
        bool ok = connection.WritePort(LPT2, LPT_DATA, 0x11);
        // Fetched before the expectations, which might themselves change the thread's last error.
        DWORD error = GetLastError();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, injected);
        EXPECT_EQ(sim.Peek(0x378), 0x5A);

        sim.FailNext(1, injected);
        // This form returns 0 on failure, which a port can also hold, so the last error is what
        // tells the two apart.
        const std::uint8_t read = connection.ReadPort(LPT2, LPT_DATA);
        error = GetLastError();
        EXPECT_EQ(read, 0);
        EXPECT_EQ(error, injected);

        sim.FailNext(1, injected);
        // Starts at a value other than 0 to show that the failed read overwrites it.
        std::uint8_t value = 0x77;
        EXPECT_FALSE(connection.ReadPort(LPT2, LPT_DATA, value));
        EXPECT_EQ(value, 0);

        // Unlike the single read, a failed batch leaves the caller's values as they were, so 0x99
        // and 0x98 must survive.
        TPortTransfer batch[2] = {{0x20, 0x99}, {0x22, 0x98}};
        sim.FailNext(1, injected);
        ok = connection.ReadPorts(batch, 2);
        error = GetLastError();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, injected);
        EXPECT_EQ(batch[0].Value, 0x99);
        EXPECT_EQ(batch[1].Value, 0x98);

        // The injection is spent; the next call works and clears the error.
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_DATA), 0x5A);
        EXPECT_EQ(GetLastError(), 0u);
    }
}

TEST_F(DriverBeside, BatchIsOneDeviceCallAndAnEmptyBatchNone) {
    TLoadedSimulator loaded(DriverFileBeside());
    ASSERT_TRUE(loaded.IsLoaded()) << loaded.Why();
    TSimulator sim;
    sim.SetPorts(LPTSIM_PORTS_ALL);
    TLptPortConnection connection(SystemOs());
    ASSERT_TRUE(connection.IsOpen());

    const TPortTransfer writes[3] = {{0x10, 0x01}, {0x20, 0x02}, {0x32, 0x03}};
    // Taken after construction, whose probes have already used device calls.
    const unsigned long long before = sim.State().Calls;
    EXPECT_TRUE(connection.WritePorts(writes, 3));
    EXPECT_EQ(sim.State().Calls, before + 1);
    // The same three registers in reverse order, so a value returned by position instead of by
    // address would land in the wrong record.
    TPortTransfer reads[3] = {{0x32, 0}, {0x20, 0}, {0x10, 0}};
    EXPECT_TRUE(connection.ReadPorts(reads, 3));
    EXPECT_EQ(reads[0].Value, 0x03);
    EXPECT_EQ(reads[1].Value, 0x02);
    EXPECT_EQ(reads[2].Value, 0x01);
    EXPECT_EQ(sim.State().Calls, before + 2);

    // An empty batch is reported as a failure, yet the unchanged call count shows that it never
    // reached the device.
    EXPECT_FALSE(connection.ReadPorts(reads, 0));
    EXPECT_FALSE(connection.WritePorts(writes, 0));
    EXPECT_EQ(sim.State().Calls, before + 2);
}

TEST_F(DriverMissing, ClosedModeWithError2AndNoRegistrationLeft) {
    ASSERT_FALSE(FileExists(DriverFileBeside())) << "this test runs from a folder without the driver";
    {
        TLptPortConnection connection(SystemOs());
        // Has to come directly after the constructor: the last error is how it tells why the
        // connection is closed, and another call could overwrite it.
        const DWORD error = GetLastError();
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(TAccess::Handle(connection), INVALID_HANDLE);
        // True although the service is found Stopped below, so the flag does not mean that the
        // driver is running.
        EXPECT_TRUE(TAccess::ServiceStarted(connection));
        EXPECT_TRUE(TAccess::ServiceCreatedHere(connection));
        EXPECT_EQ(TAccess::DriverPath(connection), DriverFileBeside());
        EXPECT_FALSE(connection.Lpt1Present());
        EXPECT_FALSE(connection.Lpt2Present());
        EXPECT_FALSE(connection.Lpt3Present());
        EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Stopped);
        // A closed connection can still be used: reads give 0 and writes report failure.
        EXPECT_EQ(connection.ReadPort(LPT2, LPT_DATA), 0);
        EXPECT_FALSE(connection.WritePort(LPT2, LPT_DATA, 0x01));
    }
    // The driver never ran, so the deletion takes effect at once instead of waiting for a stop as
    // it does with a running driver.
    EXPECT_EQ(QueryService(LPT_SERVICE_NAME), TServiceState::Missing);
}

} // namespace
} // namespace lpt::wintest
