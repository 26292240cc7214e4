// lptctl check over the fake port: a table of drivers and plugs, each with
// the checks that must fail. The plugs' wirings are typed here as truth
// tables of the registers' bits, not taken from the pin table the check
// and the simulator share, so a wrong inversion there fails here.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "CtlTestSupport.h"
#include "TDriverBehaviour.h"
#include "lptsimctl.h"

namespace ctl {
namespace {

using namespace test;
using lpt::LPT2;
using lpt::LPT_CONTROL;
using lpt::LPT_DATA;

bool Bit(unsigned value, unsigned mask) {
    return (value & mask) != 0;
}

// Status from data and control, as a plug's wires set it. Status bits: 3
// Error (pin 15), 4 Select (13), 5 Paper Out (12), 6 Ack (10), 7 Busy (11),
// set while pin 11 is low. Control: bit 0 Strobe (pin 1), 1 Auto Feed
// (14), 3 Select In (17) high while clear; bit 2 Init (16) high while set.
using TPlug = std::function<std::uint8_t(std::uint8_t data, std::uint8_t control, std::uint8_t idle)>;

std::uint8_t Status(std::uint8_t idle, bool error15, bool select13, bool paper12, bool ack10, bool busy11) {
    return static_cast<std::uint8_t>((idle & 0x07) | (error15 ? 0x08 : 0) | (select13 ? 0x10 : 0) |
                                     (paper12 ? 0x20 : 0) | (ack10 ? 0x40 : 0) | (busy11 ? 0 : 0x80));
}

// D0..D4 (pins 2 to 6) to 15, 13, 12, 10, 11.
std::uint8_t DataPlug(std::uint8_t d, std::uint8_t, std::uint8_t idle) {
    return Status(idle, Bit(d, 0x01), Bit(d, 0x02), Bit(d, 0x04), Bit(d, 0x08), Bit(d, 0x10));
}

// Strobe to Select, D0 to Error, Init to Ack, Select In to Busy, Auto Feed
// to Paper Out.
std::uint8_t ControlPlug(std::uint8_t d, std::uint8_t c, std::uint8_t idle) {
    return Status(idle, Bit(d, 0x01), !Bit(c, 0x01), !Bit(c, 0x02), Bit(c, 0x04), !Bit(c, 0x08));
}

struct TCase {
    const char* What;
    const char* Line;
    unsigned Quirk; // LPTSIM_QUIRK_*
    TPlug Plug;     // null: no plug, the inputs idle
    int Code;       // exit code
    std::set<std::string> Failed;
    const char* Shows; // a piece of the report
};

class CtlCheck : public testing::Test {
protected:
    TRun Check(const TCase& c) {
        TRun run;
        Os.SetPortPresent(lpt::LPT1, true);
        Os.Poke(lpt::LPT1, LPT_DATA, 0x21);
        Os.Poke(LPT2, LPT_DATA, 0x12);
        Os.Poke(LPT2, LPT_CONTROL, 0xE4);
        Os.SetStatus(LPT2, 0x7F);
        Os.SetQuirk(c.Quirk);
        Os.PlatformId = 2;
        Os.Opens.Next = {{FAKE_DEVICE, 0}};
        Driver.Serve = [&](std::uint32_t code, std::uint8_t* buffer, std::uint32_t in, std::uint32_t out,
                           std::uint32_t* returned) {
            const bool ok = Driver.Pass(code, buffer, in, out, returned);
            if (c.Plug)
                Os.SetStatus(LPT2, c.Plug(Os.Peek(LPT2, LPT_DATA), Os.Peek(LPT2, LPT_CONTROL), 0x7F));
            ++Calls;
            if (OnCall)
                OnCall(Calls);
            return ok;
        };
        std::ostringstream out, err;
        run.Code = RunCtl(ParseCtlCommandLine(Words(c.Line)), Driver, Host, nullptr, out, err);
        run.Out = out.str();
        run.Err = err.str();
        run.Transfers = Os.Transfers();
        return run;
    }

    static std::set<std::string> FailedChecks(const std::string& report) {
        std::set<std::string> failed;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("FAIL ", 0) == 0)
                failed.insert(line.substr(5, line.find(':') - 5));
        return failed;
    }

    TFakeOs Os;
    lpt::TDriverBehaviour Driver{Os};
    TFakeHost Host;
    std::size_t Calls = 0;
    std::function<void(std::size_t)> OnCall;
};

TEST_F(CtlCheck, EachDriverAndPlugGivesItsVerdict) {
    // The data plug with pin 13's line held low, and with pins 3 and 4
    // shorted (a low wins).
    const TPlug stuck13 = [](std::uint8_t d, std::uint8_t c, std::uint8_t idle) {
        return static_cast<std::uint8_t>(DataPlug(d, c, idle) & ~0x10);
    };
    const TPlug short34 = [](std::uint8_t d, std::uint8_t c, std::uint8_t idle) {
        const bool both = Bit(d, 0x02) && Bit(d, 0x04);
        return Status(idle, Bit(d, 0x01), both, both, Bit(d, 0x08), Bit(d, 0x10));
    };
    // A plug of no known wiring: D5 (pin 7) to Ack.
    const TPlug odd = [](std::uint8_t d, std::uint8_t, std::uint8_t idle) {
        return Status(idle, true, true, true, Bit(d, 0x20), true);
    };
    // Only D0 to Error: both known plugs have that wire.
    const TPlug onlyError = [](std::uint8_t d, std::uint8_t, std::uint8_t idle) {
        return Status(idle, Bit(d, 0x01), true, true, true, true);
    };
    const TCase cases[] = {
        {"a sound driver, no plug",
         "check --port $378",
         LPTSIM_QUIRK_NONE,
         nullptr,
         CTL_DONE,
         {},
         "pass read: each register read"},
        {"the data plug",
         "check --port $378 --plug data",
         LPTSIM_QUIRK_NONE,
         DataPlug,
         CTL_DONE,
         {},
         "pass pin 6 -> 11: pin 11 followed pin 6 high and low"},
        {"the control plug",
         "check --port $378 --plug control",
         LPTSIM_QUIRK_NONE,
         ControlPlug,
         CTL_DONE,
         {},
         "pass pin 17 -> 11:"},
        {"the data plug found",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         DataPlug,
         CTL_DONE,
         {},
         "info plug: the data plug"},
        {"the control plug found",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         ControlPlug,
         CTL_DONE,
         {},
         "info plug: the control plug"},
        {"no plug found",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         nullptr,
         CTL_DONE,
         {},
         "info plug: no input follows any output"},
        {"a write reaches the next register",
         "check --port $378",
         LPTSIM_QUIRK_WRITE_ELSEWHERE,
         nullptr,
         CTL_CHECK_FAILED,
         {"write data", "write control"},
         "FAIL write data: wrote $55, read back $12"},
        {"a read leaves the value byte",
         "check --port $378 --plug data",
         LPTSIM_QUIRK_READ_UNCHANGED,
         DataPlug,
         CTL_CHECK_FAILED,
         {"read"},
         "the value byte came back as sent"},
        {"a batch's first record only",
         "check --port $378",
         LPTSIM_QUIRK_FIRST_RECORD_ONLY,
         nullptr,
         CTL_DONE,
         {},
         "info batch: a batch of 6 read records: only the first done"},
        {"pin 13 stuck low",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         stuck13,
         CTL_CHECK_FAILED,
         {"pin 3 -> 13"},
         "FAIL pin 3 -> 13: pin 13 stays low whatever pin 3 does"},
        {"pins 3 and 4 shorted",
         "check --port $378 --plug data",
         LPTSIM_QUIRK_NONE,
         short34,
         CTL_CHECK_FAILED,
         {"pin 3 -> 13", "pin 4 -> 12"},
         "FAIL pin 3 -> 13: pin 13 follows pin 4 too: pin 3 shorted to pin 4"},
        {"a plug of no known wiring",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         odd,
         CTL_CHECK_FAILED,
         {"plug"},
         "FAIL plug: inputs follow outputs as no known plug wires them (pin 7 -> 10)"},
        {"a wire both plugs have, alone",
         "check --port $378 --plug auto",
         LPTSIM_QUIRK_NONE,
         onlyError,
         CTL_CHECK_FAILED,
         {"plug"},
         "only pin 2 -> 15 follow"},
        {"the control plug where the data plug was named",
         "check --port $378 --plug data",
         LPTSIM_QUIRK_NONE,
         ControlPlug,
         CTL_CHECK_FAILED,
         {"plug", "pin 3 -> 13", "pin 4 -> 12", "pin 5 -> 10", "pin 6 -> 11"},
         "pass pin 2 -> 15"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Os.SetPlug(0);
        const TRun run = Check(c);
        EXPECT_EQ(run.Code, c.Code) << run.Out << run.Err;
        EXPECT_EQ(FailedChecks(run.Out), c.Failed) << run.Out;
        EXPECT_NE(run.Out.find(c.Shows), std::string::npos) << run.Out;
        EXPECT_EQ(run.Out.rfind("note: drives every output pin of $378", 0), 0u) << run.Out;
        // The registers as the check found them, and no port written but
        // its own.
        EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x12) << c.What;
        EXPECT_EQ(Os.Peek(LPT2, LPT_CONTROL), 0xE4) << c.What;
        EXPECT_EQ(Os.Peek(lpt::LPT1, LPT_DATA), 0x21);
        for (const TFakeTransfer& t : run.Transfers)
            if (t.Write)
                EXPECT_TRUE(t.IoAddress >= 0x378 && t.IoAddress <= 0x37B) << lpt::LogHex(t.IoAddress, 3);
        Os.ClearCalls();
    }
}

// Every line of the report, and the counts at its end.
TEST_F(CtlCheck, ASoundRunReportsEachCheckAndTheirCounts) {
    const TRun run =
        Check({"", "check --port $378 --plug data", LPTSIM_QUIRK_NONE, DataPlug, CTL_DONE, {}, ""});
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    const std::string expected[] = {
        "note: drives every output pin of $378 (1 to 9, 14, 16, 17) and puts its data ($12) and control "
        "($E4) "
        "registers back at the end",
        "info byte count: a read of one record gave back 2 bytes (the protocol does not look at it)",
        "pass read: each register read with value bytes $5A and $A5 gave its own value both times, address "
        "bytes "
        "as sent (data $12, status $",
        "pass write data: wrote $55, $AA, $3C and read each back, the control register unchanged",
        "pass write control: wrote $E5, $EA, $E3 and read each back (bits 0 to 3), the data register "
        "unchanged",
        "pass port $3BC: unchanged by the writes to $378 (data $21, status $78, control $00, read only)",
        "info port $278: reads as an absent port does: data $FF, status $FF, control $FF",
        "info batch: a batch of 6 read records: all done, in order, alike twice; 12 bytes returned",
        "info read time: median 0 us, worst 0 us over 300 calls",
        "info write time: median 0 us, worst 0 us over 300 calls",
        "pass pin 2 -> 15:",
        "pass pin 3 -> 13:",
        "pass pin 4 -> 12:",
        "pass pin 5 -> 10:",
        "pass pin 6 -> 11:",
        "check of $378: 9 pass, 0 FAIL, 5 info",
    };
    std::istringstream in(run.Out);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        ASSERT_LT(n, std::size(expected)) << line;
        EXPECT_EQ(line.substr(0, std::string(expected[n]).size()), expected[n]);
    }
    EXPECT_EQ(n, std::size(expected)) << run.Out;
}

// Ctrl+C between two of the check's calls: it stops there, puts the
// registers back and exits 5.
TEST_F(CtlCheck, CtrlCLeavesTheRegistersAsTheyWere) {
    const TCase c{"", "check --port $378 --plug data", LPTSIM_QUIRK_NONE, DataPlug, CTL_DONE, {}, ""};
    ASSERT_EQ(Check(c).Code, CTL_DONE);
    const std::size_t total = Calls;
    // In the reads, the writes, the timing and the lines.
    for (const std::size_t at : {std::size_t(3), std::size_t(30), std::size_t(400), total - 40}) {
        SCOPED_TRACE(at);
        Host = TFakeHost();
        Calls = 0;
        OnCall = [&](std::size_t call) {
            if (call == at)
                Host.Interrupt();
        };
        const TRun run = Check(c);
        EXPECT_EQ(run.Code, CTL_INTERRUPTED) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("cut short by Ctrl+C"), std::string::npos) << run.Out;
        EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x12);
        EXPECT_EQ(Os.Peek(LPT2, LPT_CONTROL), 0xE4);
        EXPECT_LT(Calls, at + 12) << "the check went on after Ctrl+C";
    }
}

// A failed transfer ends the check with exit 1, its registers put back.
TEST_F(CtlCheck, AFailedTransferIsExit1) {
    OnCall = [&](std::size_t call) {
        if (call == 12)
            Os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
    };
    const TRun run = Check({"", "check --port $378", LPTSIM_QUIRK_NONE, nullptr, CTL_DONE, {}, ""});
    EXPECT_EQ(run.Code, CTL_FAILED) << run.Out;
    EXPECT_NE(run.Err.find("error 31"), std::string::npos) << run.Err;
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x12);
    EXPECT_EQ(Os.Peek(LPT2, LPT_CONTROL), 0xE4);
}

TEST(CtlCheckLine, NeedsItsPortAndAPlugItKnows) {
    const char* refused[] = {
        "check",
        "check --plug data",
        "check --port $378 --plug parallel",
        "check --port $378 extra",
        "get --port $378 --plug data",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_THROW(ParseCtlCommandLine(Words(line)), TCtlUsageError);
    }
    const TCtlCommand c = ParseCtlCommandLine(Words("check --port $278 --plug auto --odd-requests"));
    EXPECT_EQ(c.Kind, TCtlCommandKind::Check);
    EXPECT_EQ(c.Plug, TCtlPlug::Auto);
    EXPECT_TRUE(c.OddRequests);
    // A run's --port is the line's.
    const TCtlCommand run = ParseCtlCommandLine(Words("run - --port $378"));
    EXPECT_EQ(ParseCtlRunLine(Words("check --plug control"), run).Plug, TCtlPlug::Control);
    EXPECT_THROW(ParseCtlRunLine(Words("check"), ParseCtlCommandLine(Words("run -"))), TCtlUsageError);
}

} // namespace
} // namespace ctl
