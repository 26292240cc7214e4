// lptctl's captures over the fake port: the VCD a sequence of register
// values gives, the pins at their electrical levels, a clock that steps
// back, a failed transfer in the middle, the file written as it goes, and a
// run's writes with its steps marked.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CtlTestSupport.h"
#include "LPTIO.h"
#include "Pins.h"
#include "TDriverBehaviour.h"
#include "TSigrokRead.h"
#include "lptproto.h"

namespace ctl {
namespace test {
namespace {

using lpt::LPT2;
using lpt::LPT_CONTROL;
using lpt::LPT_DATA;
using lpt::LPT_STATE;

struct TCaptured {
    int Code = -1;
    std::string Out, Err, File;
};

TCaptured Capture(TFakeOs& os, TFakeHost& host, const std::string& line) {
    if (os.Opens.Next.empty())
        os.Opens.Next = {{FAKE_DEVICE, 0}};
    std::ostringstream out, err;
    TCaptured c;
    c.Code = RunCtl(ParseCtlCommandLine(Words(line)), os, host, nullptr, out, err);
    c.Out = out.str();
    c.Err = err.str();
    c.File = host.Made["c.vcd"];
    return c;
}

// The header of a watch's capture of $378, up to the values at time 0.
std::string Header(const std::string& how) {
    std::string text =
        "$version lptctl $end\n"
        "$comment a capture of the port at $378 by lptctl; every wire is a connector pin at its "
        "electrical level, 1 for +5 V; time 0 is the first sample, in microseconds of the "
        "performance counter $end\n"
        "$comment " +
        how +
        " $end\n$comment time 0 is the performance counter at 5000000 us $end\n$timescale 1 us $end\n$scope "
        "module lpt378 $end\n";
    for (int pin = 1; pin <= 17; ++pin)
        text += std::string("$var wire 1 ") + char('!' + pin - 1) + " pin" + std::to_string(pin) + " $end\n";
    return text + "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
}

// The values at time 0 of the fake's power-on: data $00, status $78,
// control $00. Pins 1, 14 and 17 are high while their bit is clear, pin 11
// while its bit is clear; pin 16 is not inverted.
const std::string POWER_ON = "1!\n0\"\n0#\n0$\n0%\n0&\n0'\n0(\n0)\n1*\n1+\n1,\n1-\n1.\n1/\n00\n11\n$end\n";

const std::string ONE_CALL = "a sample is one call of three read records (data, status, control): the driver "
                             "serves a batch whole";
const std::string THREE_CALLS =
    "a sample is three calls of one read record each (data, status, control), one "
    "after the other";

// A driver that serves only the first record of a batch, and says it
// served them all.
lpt::TDriverBehaviour::TServe FirstRecordOnly(lpt::TDriverBehaviour& d) {
    return [&d](std::uint32_t code, std::uint8_t* buffer, std::uint32_t in, std::uint32_t out,
                std::uint32_t* returned) {
        if (code != IOCTL_LPT_READ || in <= 2)
            return d.Pass(code, buffer, in, out, returned);
        std::uint32_t one = 0;
        d.Pass(IOCTL_LPT_READ, buffer, 2, 2, &one);
        d.Os.SetLastError(0);
        *returned = in;
        return true;
    };
}

struct TPoke {
    std::size_t Wait; // as it is entered, counted from 1
    std::uint8_t Reg;
    std::uint8_t Value;
};

// A watch of 10 ms reads: samples at 0, 10, 20 and 30 ms of the fake clock,
// each register poked as a wait is entered, and the VCD that must come of
// it from time 0 on.
TEST(CtlCapture, RegisterSequencesGiveTheirVcd) {
    struct TCase {
        const char* Name;
        std::vector<TPoke> Pokes;
        bool FirstRecordOnly;
        const std::string* How;
        std::string Body;
    } cases[] = {
        {"a change on each register",
         {{1, LPT_DATA, 0x01}, {2, LPT_STATE, 0x70}, {3, LPT_CONTROL, 0x04}},
         false,
         &ONE_CALL,
         POWER_ON + "#10000\n1\"\n#20000\n0/\n#30000\n10\n#30001\n"},
        // Busy (pin 11) low while its bit is set; Strobe, Auto Feed and
        // Select In (1, 14, 17) low while theirs are; several at one sample.
        {"the inversions",
         {{1, LPT_STATE, 0xF8}, {1, LPT_CONTROL, 0x0B}, {2, LPT_DATA, 0x81}},
         false,
         &ONE_CALL,
         POWER_ON + "#10000\n0+\n0!\n0.\n01\n#20000\n1\"\n1)\n#30001\n"},
        {"no change: the levels at time 0 and the end", {}, false, &ONE_CALL, POWER_ON + "#30001\n"},
        // The byte count says the whole batch was served: only the probe
        // tells, and each register is then read in a call of its own.
        {"a driver that serves the first record of a batch only",
         {{1, LPT_DATA, 0x01}, {2, LPT_STATE, 0x70}, {3, LPT_CONTROL, 0x04}},
         true,
         &THREE_CALLS,
         POWER_ON + "#10000\n1\"\n#20000\n0/\n#30000\n10\n#30001\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        lpt::TDriverBehaviour driver(os);
        if (c.FirstRecordOnly)
            driver.Serve = FirstRecordOnly(driver);
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        host.OnWait = [&](std::size_t n) {
            for (const TPoke& p : c.Pokes)
                if (p.Wait == n)
                    os.Poke(LPT2, p.Reg, p.Value);
        };
        std::ostringstream out, err;
        const int code =
            RunCtl(ParseCtlCommandLine(Words("watch --vcd c.vcd --every 10 --for 0.03 --port $378")), driver,
                   host, nullptr, out, err);
        EXPECT_EQ(code, CTL_DONE) << err.str();
        EXPECT_EQ(host.Made["c.vcd"], Header(*c.How) + c.Body);
    }
}

// Another program's wave on the data lines while the batch probe runs:
// its batch seems served out of place, and a probe once the lines are still
// finds the driver serves it whole.
TEST(CtlCapture, AProbeUpsetByAMovingPortIsTriedAgain) {
    TFakeOs os;
    TFakeHost host;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    int calls = 0;
    os.AfterDeviceCall = [&] {
        // The first call tells the named port is there; the probe's first
        // two single reads of data follow, each seeing bit 0 flipped.
        if (++calls <= 3)
            os.Poke(LPT2, LPT_DATA, static_cast<std::uint8_t>(calls & 1));
    };
    const TCaptured c = Capture(os, host, "watch --vcd c.vcd --every 10 --for 0.01 --port $378");
    EXPECT_EQ(c.Code, CTL_DONE) << c.Err;
    EXPECT_EQ(c.File.rfind(Header(ONE_CALL), 0), 0u) << c.File;
}

// The clock steps back by 15 ms in the second wait: the time holds at
// 10 ms until the clock passes it again, and a change meanwhile is written
// at the held time. Times are 64 bits: a jump of two hours is no wrap.
TEST(CtlCapture, TimeNeverFallsAndOutgrowsThirtyTwoBits) {
    TFakeOs os;
    TFakeHost host;
    constexpr std::uint64_t TWO_HOURS = 7'200'000'000ull;
    host.OnWait = [&](std::size_t n) {
        if (n == 1)
            os.Poke(LPT2, LPT_DATA, 0x01);
        if (n == 2) {
            host.Us -= 15'000;
            os.Poke(LPT2, LPT_STATE, 0x70);
        }
        if (n == 4)
            os.Poke(LPT2, LPT_CONTROL, 0x04);
        if (n == 5) {
            host.Us += TWO_HOURS;
            os.Poke(LPT2, LPT_DATA, 0x00);
        }
    };
    // --for counts on the same held clock: the jump ends it.
    const TCaptured c = Capture(os, host, "watch --vcd c.vcd --every 10 --for 0.05 --port $378");
    EXPECT_EQ(c.Code, CTL_DONE) << c.Err;
    EXPECT_EQ(c.File,
              Header(ONE_CALL) + POWER_ON + "#10000\n1\"\n0/\n#25000\n10\n#7200035000\n0\"\n#7200035001\n");
}

// A read that fails in the middle: exit 1 with the system's error, and the
// file whole up to the last sample that worked, with its end mark.
TEST(CtlCapture, AFailedReadEndsTheCaptureWithAWholeFile) {
    TFakeOs os;
    TFakeHost host;
    host.OnWait = [&](std::size_t n) {
        if (n == 1)
            os.Poke(LPT2, LPT_DATA, 0x01);
        if (n == 2)
            os.FailNextDeviceCalls(1, 1117);
    };
    const TCaptured c = Capture(os, host, "watch --vcd c.vcd --every 10 --for 1 --port $378");
    EXPECT_EQ(c.Code, CTL_FAILED);
    EXPECT_EQ(c.Err, "lptctl: reading the registers of $378: error 1117: text of 1117\n");
    EXPECT_EQ(c.File, Header(ONE_CALL) + POWER_ON + "#10000\n1\"\n#10001\n");
}

// The file is written as the capture goes, not at its end: a change is in
// it a second after it was seen at the latest, so a process killed then
// leaves it; and a file that takes no more ends the capture with exit 1.
TEST(CtlCapture, ChangesReachTheFileWithinASecond) {
    TFakeOs os;
    TFakeHost host;
    std::vector<std::string> seen; // the file at each wait
    host.OnWait = [&](std::size_t n) {
        seen.push_back(host.Made["c.vcd"]);
        if (n == 1)
            os.Poke(LPT2, LPT_DATA, 0x01); // seen at 0.3 s
    };
    const TCaptured c = Capture(os, host, "watch --vcd c.vcd --every 300 --for 3 --port $378");
    EXPECT_EQ(c.Code, CTL_DONE) << c.Err;
    // Wait n is entered at 0.3 * (n - 1) s: the fifth at 1.2 s, after the
    // write that came before it.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_NE(seen[5].find("#300000\n1\"\n"), std::string::npos);
    // Each write ends with the time of the last sample: a file cut off
    // there still shows its last change up to then (written at 0.9 s, when
    // a wait of 0.3 s would have held it past the second).
    EXPECT_EQ(seen[5].substr(seen[5].size() - 8), "#900000\n");
    // The header is there from the first wait on.
    EXPECT_EQ(seen[0].rfind(Header(ONE_CALL), 0), 0u);

    TFakeOs full;
    TFakeHost host2;
    host2.WritesBeforeFailure = 1;
    host2.OnWait = [&](std::size_t n) {
        if (n == 1)
            full.Poke(LPT2, LPT_DATA, 0x01);
    };
    const TCaptured failed = Capture(full, host2, "watch --vcd c.vcd --every 300 --for 10 --port $378");
    EXPECT_EQ(failed.Code, CTL_FAILED);
    EXPECT_EQ(failed.Err, "lptctl: the capture file c.vcd cannot be written: error 112: text of 112\n");
    EXPECT_LT(host2.Waits.size(), 10u) << "the watch went on after its file failed";
}

// A file that cannot be made is known before the driver is touched.
TEST(CtlCapture, AFileThatCannotBeMadeOpensNoDevice) {
    TFakeOs os;
    TFakeHost host;
    host.CreateError = 5;
    const TCaptured c = Capture(os, host, "watch --vcd c.vcd --port $378");
    EXPECT_EQ(c.Code, CTL_FAILED);
    EXPECT_EQ(c.Err, "lptctl: the capture file c.vcd cannot be made: error 5: text of 5\n");
    EXPECT_TRUE(os.Transfers().empty());
    for (const std::string& call : os.Calls())
        EXPECT_EQ(call.find("CreateFile"), std::string::npos) << call;

    // A name that leads to a device is told as such: the system's text for
    // 222 speaks of a blocked file type.
    TFakeOs os2;
    TFakeHost device;
    device.CreateError = 222;
    const TCaptured d = Capture(os2, device, "watch --vcd LPT1 --port $378");
    EXPECT_EQ(d.Code, CTL_FAILED);
    EXPECT_EQ(d.Err, "lptctl: the capture file LPT1 cannot be made: error 222: it names a device or a pipe, not "
                     "a file on a disk\n");
    EXPECT_TRUE(os2.Transfers().empty());
}

// A run's capture: each line's start toggles step and names the line (0
// before the first), a microsecond after the last toggle at least, so that
// no two share a time stamp and vanish; every write is recorded as it is made, the port is
// sampled after each line, and a pulse's or a sleep's wait in pieces of
// --every, the last one cut at the deadline.
TEST(CtlCapture, ARunRecordsItsWritesAndMarksItsSteps) {
    TFakeOs os;
    TFakeHost host;
    host.Files["t.run"] = "set 2 high\npulse 3 10\nsleep 12\nwrite control $04\n";
    host.OnWait = [&](std::size_t n) {
        if (n == 4) // in the sleep, seen by its sample at 20 ms
            os.Poke(LPT2, LPT_STATE, 0x70);
    };
    const TCaptured c = Capture(os, host, "run t.run --vcd c.vcd --every 5 --port $378");
    EXPECT_EQ(c.Code, CTL_DONE) << c.Err;
    EXPECT_EQ(host.Waits, (std::vector<std::uint32_t>{5, 5, 5, 5, 2}));
    std::string header = Header(ONE_CALL);
    header.insert(header.find("$timescale"),
                  "$comment step toggles as each line of the run begins; line is that line's number $end\n");
    header.insert(header.find("$upscope"), "$var wire 1 2 step $end\n$var string 1 3 line $end\n");
    EXPECT_EQ(c.File, header + POWER_ON.substr(0, POWER_ON.size() - 5) +
                          "02\ns0 3\n$end\n"
                          "12\ns1 3\n1\"\n"        // set 2 high
                          "#1\n02\ns2 3\n1#\n"     // pulse 3 10, a microsecond on
                          "#10000\n0#\n"           // its end
                          "12\ns3 3\n#20000\n0/\n" // sleep 12, an input seen by its sample
                          "#22000\n02\ns4 3\n10\n" // write control $04
                          "#22001\n");
}

// Sampling never lengthens a pulse: with 0.3 ms each wait takes beyond
// what it asks, the pulse of 10 ms sampled every 5 ms lasts no longer than
// one wait of 10 ms would, and no shorter than asked.
TEST(CtlCapture, SamplingNeverLengthensAPulse) {
    TFakeOs os;
    TFakeHost host;
    host.Overhead = 300;
    host.Files["t.run"] = "pulse 3 10\n";
    const TCaptured c = Capture(os, host, "run t.run --vcd c.vcd --every 5 --port $378");
    EXPECT_EQ(c.Code, CTL_DONE) << c.Err;
    const std::size_t rise = c.File.find("1#\n"), fall = c.File.find("0#\n", rise);
    ASSERT_NE(fall, std::string::npos) << c.File;
    const std::size_t at = c.File.rfind('#', fall - 1);
    const unsigned long long length = std::stoull(c.File.substr(at + 1));
    EXPECT_GE(length, 10'000u);
    EXPECT_LE(length, 10'300u);
}

// What a reader we did not write makes of a run's capture: sigrok-cli
// takes the 1-bit wires (the pins and step), skips the line's text, and
// reads the file to its end.
TEST(CtlCapture, SigrokReadsARunsCaptureWhole) {
    if (!lpttest::SigrokAvailable())
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps.sh installs it)";
    TFakeOs os;
    TFakeHost host;
    host.Files["t.run"] = "set 2 high\nsleep 3\nset 2 low\nsleep 2\n";
    const TCaptured c = Capture(os, host, "run t.run --vcd c.vcd --every 1 --port $378");
    ASSERT_EQ(c.Code, CTL_DONE) << c.Err;
    const lpttest::TSigrokRead read = lpttest::SigrokRead(c.File);
    ASSERT_TRUE(read.Ran) << read.Warnings;
    ASSERT_EQ(read.Channels.size(), 18u) << read.Warnings;
    EXPECT_EQ(read.Channels[17], "step");
    ASSERT_EQ(read.Rows.size(), 5001u) << read.Warnings;
    EXPECT_EQ(read.At("pin2", 0), '1');
    EXPECT_EQ(read.At("pin2", 2999), '1');
    EXPECT_EQ(read.At("pin2", 3000), '0');
    // Lines 1 and 2 at once, 3 and 4 at 3 ms: each toggle a microsecond on.
    EXPECT_EQ(read.At("step", 0), '1');
    EXPECT_EQ(read.At("step", 1), '0');
    EXPECT_EQ(read.At("step", 3000), '1');
    EXPECT_EQ(read.At("step", 3001), '0');
    EXPECT_EQ(read.At("pin15", 5000), '1');
}

} // namespace
} // namespace test
} // namespace ctl
