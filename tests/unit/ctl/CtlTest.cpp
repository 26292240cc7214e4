// lptctl over the fake port: what its command line takes and refuses, and
// what each command sends to the port, prints and exits with, the driver's
// handling at start and end included.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "CtlTestSupport.h"
#include "LptCtl.h"
#include "Pins.h"
#include "TFakeOs.h"

namespace ctl {
namespace {

using lpt::FAKE_DEVICE;
using lpt::INVALID_HANDLE;
using lpt::LPT1;
using lpt::LPT2;
using lpt::LPT3;
using lpt::LPT_CONTROL;
using lpt::LPT_DATA;
using lpt::LPT_STATE;
using lpt::TFakeOs;
using lpt::TFakeTransfer;
using test::AfterPresence;
using test::PRESENCE_READS;
using test::Show;
using test::StartTransfers;
using test::TClosingPipe;
using test::TFakeHost;
using test::TRun;
using test::Words;

// ---- the command line ----

TEST(CtlNumber, TakesOnePrefixAndOnlyDigitsOfItsBase) {
    // Limit is the largest value taken, so 255 passes with 0xFF and 256 does not. A refusal must
    // be about the value and not about wrapping: 18446744073709551616 is 2^64, one more than the
    // limit of its row, and would come out as 0 if the sum were allowed to overflow 64 bits.
    struct TCase {
        const char* Word;
        std::uint64_t Limit;
        // Signed and wider than 32 bits, so that -1 can mark a refusal while 4294967295 is still
        // an ordinary expected value.
        long long Value; // -1: refused
    } cases[] = {
        {"888", 0xFFFF, 888},
        {"0x378", 0xFFFF, 0x378},
        {"0X378", 0xFFFF, 0x378},
        {"$3bc", 0xFFFF, 0x3BC},
        {"$FF", 0xFF, 0xFF},
        {"0", 0xFF, 0},
        {"256", 0xFF, -1},
        {"0x100", 0xFF, -1},
        {"", 0xFF, -1},
        {"0x", 0xFF, -1},
        {"$", 0xFF, -1},
        {"$$10", 0xFF, -1},
        {"0x$10", 0xFF, -1},
        {"$0x10", 0xFF, -1},
        {"-1", 0xFF, -1},
        {"+1", 0xFF, -1},
        {" 1", 0xFF, -1},
        {"1 ", 0xFF, -1},
        {"1a", 0xFF, -1},
        {"0x1g", 0xFF, -1},
        {"18446744073709551616", ~0ull, -1},
        {"99999999999999999999999", 0xFFFFFFFF, -1},
        {"4294967295", 0xFFFFFFFF, 4294967295LL},
    };
    for (const TCase& c : cases) {
        if (c.Value < 0) {
            // A refusal is a thrown TCtlUsageError, so plainly returning from the call is the
            // failure here. The message must hold the word between quotes, exactly as typed, which
            // for the empty word means a bare pair of quotes.
            try {
                ParseCtlNumber(c.Word, c.Limit);
                ADD_FAILURE() << '"' << c.Word << "\" taken";
            } catch (const TCtlUsageError& e) {
                EXPECT_NE(e.Message.find(std::string("\"") + c.Word + "\""), std::string::npos) << e.Message;
            }
        } else {
            EXPECT_EQ(ParseCtlNumber(c.Word, c.Limit), std::uint64_t(c.Value)) << c.Word;
        }
    }
}

// Each line is split into words, parsed and handed to its own Check, which looks only at the
// fields that line is about. Nothing is run, so the ports and files named need not exist. Several
// rows pin down defaults: a watch polls every 10 ms with no time limit, and a get with no further
// word shows everything.
TEST(CtlCommandLine, ReadsEachCommandAndItsOptions) {
    struct TCase {
        const char* Line;
        std::function<void(const TCtlCommand&)> Check;
    } cases[] = {
        {"ports", [](const TCtlCommand& c) { EXPECT_EQ(c.Kind, TCtlCommandKind::Ports); }},
        {"get",
         [](const TCtlCommand& c) {
             // What and HasPort are checked as well as Kind, because a later step tells a port
             // that was named from one the start-up probe must choose by HasPort and not by the
             // value in Port.
             EXPECT_EQ(c.Kind, TCtlCommandKind::Get);
             EXPECT_EQ(c.What, TCtlGetWhat::All);
             EXPECT_FALSE(c.HasPort);
             EXPECT_FALSE(c.Json);
         }},
        {"get status --json",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.Json && c.What == TCtlGetWhat::Status); }},
        {"--port $3BC get pins",
         [](const TCtlCommand& c) {
             EXPECT_TRUE(c.HasPort);
             EXPECT_EQ(c.Port, LPT1);
             EXPECT_EQ(c.What, TCtlGetWhat::Pins);
         }},
        {"get control --port 0x278", [](const TCtlCommand& c) { EXPECT_EQ(c.Port, LPT3); }},
        {"get data --port 888", [](const TCtlCommand& c) { EXPECT_EQ(c.Port, LPT2); }},
        {"set 17 high",
         [](const TCtlCommand& c) {
             EXPECT_EQ(c.Kind, TCtlCommandKind::Set);
             EXPECT_EQ(c.Pin, 17);
             EXPECT_TRUE(c.High);
         }},
        {"set 0x2 low", [](const TCtlCommand& c) { EXPECT_TRUE(c.Pin == 2 && !c.High); }},
        {"toggle 16",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.Kind == TCtlCommandKind::Toggle && c.Pin == 16); }},
        {"write control $E4",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.Register == LPT_CONTROL && c.Value == 0xE4); }},
        {"write data 255",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.Register == LPT_DATA && c.Value == 255); }},
        {"wave 5 0 --count 4294967295",
         [](const TCtlCommand& c) {
             // 4294967295 is the largest count 32 bits hold, and a half period of 0 is valid, so
             // neither may be treated as "not given"; HasCount carries that.
             EXPECT_EQ(c.Kind, TCtlCommandKind::Wave);
             EXPECT_TRUE(c.Pin == 5 && c.HalfMs == 0 && c.HasCount && c.Count == 4294967295u);
         }},
        {"--for 2 wave 1 65535",
         [](const TCtlCommand& c) { EXPECT_TRUE(!c.HasCount && c.ForMs == 2000 && c.HalfMs == 65535); }},
        {"watch",
         [](const TCtlCommand& c) {
             EXPECT_EQ(c.Kind, TCtlCommandKind::Watch);
             EXPECT_TRUE(c.EveryMs == 10 && c.ForMs == 0 && !c.HasUntil);
         }},
        {"watch --every 0 --for 5 --until 11=low --log C:\\x.log",
         [](const TCtlCommand& c) {
             // Seconds on the command line become whole milliseconds in ForMs: 5 gives 5000, 1.25
             // gives 1250 and 0.001 gives 1. The largest, 4294967.295, gives 4294967295, which
             // just fits 32 bits. The hexadecimal 0x10 is 16 seconds, so 16000.
             EXPECT_TRUE(c.EveryMs == 0 && c.ForMs == 5000);
             EXPECT_TRUE(c.HasUntil && c.UntilPin == 11 && !c.UntilHigh);
             EXPECT_EQ(c.LogPath, "C:\\x.log");
         }},
        {"watch --vcd C:\\bench\\a.vcd --every 0",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.VcdPath == "C:\\bench\\a.vcd" && c.EveryMs == 0); }},
        {"run t.run --vcd a.vcd --every 2",
         [](const TCtlCommand& c) {
             EXPECT_TRUE(c.VcdPath == "a.vcd" && c.EveryMs == 2 && c.RunFile == "t.run");
         }},
        {"run t.run --vcd a.vcd", [](const TCtlCommand& c) { EXPECT_EQ(c.EveryMs, 10u); }},
        {"wave 2 10 --for 0.5", [](const TCtlCommand& c) { EXPECT_EQ(c.ForMs, 500u); }},
        {"watch --for 1.25", [](const TCtlCommand& c) { EXPECT_EQ(c.ForMs, 1250u); }},
        {"watch --for 0.001", [](const TCtlCommand& c) { EXPECT_EQ(c.ForMs, 1u); }},
        {"watch --for 0x10", [](const TCtlCommand& c) { EXPECT_EQ(c.ForMs, 16000u); }},
        {"watch --for 4294967.295", [](const TCtlCommand& c) { EXPECT_EQ(c.ForMs, 4294967295u); }},
        {"pulse 16 250",
         [](const TCtlCommand& c) {
             EXPECT_EQ(c.Kind, TCtlCommandKind::Pulse);
             EXPECT_TRUE(c.Pin == 16 && c.Ms == 250);
         }},
        {"pulse 1 0", [](const TCtlCommand& c) { EXPECT_TRUE(c.Pin == 1 && c.Ms == 0); }},
        {"sleep 86400000",
         [](const TCtlCommand& c) { EXPECT_TRUE(c.Kind == TCtlCommandKind::Sleep && c.Ms == 86400000); }},
        {"set 1 high --help", [](const TCtlCommand& c) { EXPECT_EQ(c.Kind, TCtlCommandKind::Help); }},
        {"bogus -h", [](const TCtlCommand& c) { EXPECT_EQ(c.Kind, TCtlCommandKind::Help); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // An unexpected refusal is caught inside the loop, so that it is reported with its line
        // and the remaining cases still run.
        try {
            c.Check(ParseCtlCommandLine(Words(c.Line)));
        } catch (const TCtlUsageError& e) {
            ADD_FAILURE() << e.Message;
        }
    }
}

// Each refusal must name what it refuses, so a user can find the word in a long line. The rows sit
// at the edges of what the previous test accepts: --for 4294967.296 is one millisecond past the
// largest time, 0.0001 is less than one millisecond, and pulse 2 86400001 is one past the 86400000
// ms, 24 hours, that sleep takes above.
TEST(CtlCommandLine, RefusesWithTheWordItCannotTake) {
    struct TCase {
        const char* Line;
        // Only a part of the message is compared. Where the word itself is at fault it is given
        // with its quotes, so "2" cannot be matched by a 2 that stands inside another number.
        const char* Shown; // in the message
    } cases[] = {
        {"", "no command"},
        {"--json", "no command"},
        {"blink 2", "\"blink\""},
        {"get pins data", "\"data\""},
        {"get pin", "\"pin\""},
        {"set 10 high", "\"10\""},
        {"set 18 high", "\"18\""},
        {"set 0 high", "\"0\""},
        {"set 2 on", "\"on\""},
        {"set 2", "set needs"},
        {"toggle", "toggle needs"},
        {"toggle 2 3", "\"3\""},
        {"write status 1", "\"status\""},
        {"write data 256", "\"256\""},
        {"write data $$1", "\"$$1\""},
        {"wave 2 10", "one of --count"},
        {"wave 2 10 --count 1 --for 1", "one of --count"},
        {"wave 2 65536 --count 1", "\"65536\""},
        {"wave 2 10 --count 0", "\"0\""},
        {"wave 2 10 --for 0", "\"0\""},
        {"wave 2 10 --for 4294968", "\"4294968\""},
        {"wave 2 10 --for 4294967.296", "\"4294967.296\""},
        {"wave 2 10 --for 0.0001", "\"0.0001\""},
        {"wave 2 10 --for 0.000", "\"0.000\""},
        {"wave 2 10 --for .5", "\".5\""},
        {"wave 2 10 --for 1.", "\"1.\""},
        {"wave 2 10 --for 1.5.0", "\"1.5.0\""},
        {"wave 2 10 --for 0x1.5", "\"0x1.5\""},
        {"wave 2 10 --for -1.5", "\"-1.5\""},
        {"pulse 2", "pulse needs"},
        {"pulse 10 5", "\"10\""},
        {"pulse 2 86400001", "\"86400001\""},
        {"pulse 2 5 --count 3", "\"--count\" is no option of pulse"},
        {"sleep", "sleep needs"},
        {"sleep 1 2", "\"2\": sleep takes no more words"},
        {"sleep 0.5", "\"0.5\""},
        {"wave 2 10 --every 5 --count 1", "\"--every\""},
        {"watch --until 2=high", "\"2\""},
        {"watch --until 10", "\"10\""},
        {"watch --until 10=up", "\"up\""},
        {"watch --every 65536", "\"65536\""},
        {"watch --vcd", "\"--vcd\" needs a value"},
        {"get --vcd a.vcd", "\"--vcd\" is no option of get"},
        {"wave 2 10 --count 1 --vcd a.vcd", "\"--vcd\" is no option of wave"},
        {"run t.run --every 5", "give --vcd too"},
        {"set 2 high --count 3", "\"--count\""},
        {"get --for 3", "\"--for\""},
        {"get --port $3F8", "\"$3F8\""},
        {"get --port 378", "\"378\""},
        {"get --port", "\"--port\""},
        {"get --port $378 --port $278", "\"--port\" given twice"},
        {"get --json --json", "\"--json\" given twice"},
        {"get --verbose", "\"--verbose\""},
        {"get --log", "\"--log\""},
        {"ports --port $378", "\"--port\" is no option of ports"},
    };
    // The line is parsed and never run: the refusal has to come before any port is touched.
    for (const auto& c : cases) {
        try {
            ParseCtlCommandLine(Words(c.Line));
            ADD_FAILURE() << '"' << c.Line << "\" taken";
        } catch (const TCtlUsageError& e) {
            EXPECT_NE(e.Message.find(c.Shown), std::string::npos) << c.Line << ": " << e.Message;
        }
    }
}

// ---- the commands over the fake port ----

class CtlRun : public testing::Test {
protected:
    // The device opens at once unless the test scripted otherwise.
    TRun Run(const std::string& line, const std::function<void(TFakeOs&)>& setup = nullptr) {
        // Os and Host live as long as the test, so a test may call Run twice. The record of Os is
        // cleared for that; what Host gathered, such as Waits, is not, and a test that compares it
        // after a second Run has to clear it itself.
        Os.ClearCalls();
        if (setup)
            setup(Os);
        // The number of transfers made at the start, before the command's own. It depends on the
        // line and on which ports the setup makes present, so the same setup is handed over again
        // to be counted under the same conditions.
        const std::size_t probe = StartTransfers(line, setup);
        // Filled in only after the setup has run, so that a scripted failure to open the device is
        // kept.
        if (Os.Opens.Next.empty())
            Os.Opens.Next = {{FAKE_DEVICE, 0}};
        std::ostringstream out, err;
        TRun run;
        run.Code = RunCtl(ParseCtlCommandLine(Words(line)), Os, Host, nullptr, out, err);
        run.Out = out.str();
        run.Err = err.str();
        const std::vector<TFakeTransfer> all = Os.Transfers();
        // A run that fails early, for instance because the device does not open, has fewer
        // transfers than the start would make. Transfers then stays empty instead of being built
        // from a range that begins past the end.
        if (all.size() >= probe)
            run.Transfers.assign(all.begin() + static_cast<std::ptrdiff_t>(probe), all.end());
        // With a named port the command is preceded by the reads that tell whether that port is
        // there. They are cut off too, so a test sees the command's own reads and writes in both
        // cases.
        if (line.find("--port") != std::string::npos)
            run.Transfers = AfterPresence(run.Transfers);
        return run;
    }

    TFakeOs Os;
    TFakeHost Host;
};

// The expected transfers show both the choice of register and the bit arithmetic. Pin 9 is bit 7
// of the data register, so setting it low turns $FF into $7F. Pin 5 is bit 3, so toggling it turns
// $F0 into $F8. The control register is at base + 2, $37A. A write of a whole register is one
// write with no read before it.
TEST_F(CtlRun, SetAndToggleReadAndWriteTheRegisterOfThePinOnOnePort) {
    struct TCase {
        const char* Line;
        // What the latches hold before the command. Nonzero values show that the other bits
        // survive: pin 17 low sets bit 3 of $E4 and gives $EC, and pin 14 toggled flips bit 1 and
        // gives $E6, the upper bits staying as read.
        std::uint8_t Data, Control; // before
        const char* Transfers;
    } cases[] = {
        {"set 2 high --port $378", 0x00, 0x00, "R $378 $00\nW $378 $01\n"},
        {"set 9 low --port $378", 0xFF, 0x00, "R $378 $FF\nW $378 $7F\n"},
        {"set 2 high --port $378", 0x01, 0x00, "R $378 $01\nW $378 $01\n"}, // written all the same
        // Pins 1, 14 and 17 are high while their bit is clear, pin 16 while it is set.
        {"set 1 high --port $378", 0x00, 0x01, "R $37A $01\nW $37A $00\n"},
        {"set 1 low --port $378", 0x00, 0x00, "R $37A $00\nW $37A $01\n"},
        {"set 16 high --port $378", 0x00, 0x00, "R $37A $00\nW $37A $04\n"},
        {"set 17 low --port $378", 0x00, 0xE4, "R $37A $E4\nW $37A $EC\n"},
        {"toggle 14 --port $378", 0x00, 0xE4, "R $37A $E4\nW $37A $E6\n"},
        {"toggle 5 --port $378", 0xF0, 0x00, "R $378 $F0\nW $378 $F8\n"},
        {"write data $A5 --port $378", 0x00, 0x00, "W $378 $A5\n"},
        {"write control 0x0B --port $378", 0x00, 0x00, "W $37A $0B\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A fresh port for each case, because a set or toggle leaves its result in the latch and
        // the next case would start from it.
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        os.Poke(LPT2, LPT_DATA, c.Data);
        os.Poke(LPT2, LPT_CONTROL, c.Control);
        // The same register contents are set up for the count as for the run, so that both see the
        // port in the same state.
        const std::size_t probe = StartTransfers(c.Line, [&](TFakeOs& o) {
            o.Poke(LPT2, LPT_DATA, c.Data);
            o.Poke(LPT2, LPT_CONTROL, c.Control);
        });
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), CTL_DONE)
            << err.str();
        const auto all = os.Transfers();
        EXPECT_EQ(Show(AfterPresence({all.begin() + static_cast<std::ptrdiff_t>(probe), all.end()})),
                  c.Transfers);
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(CtlRun, AFailedReadWritesNothingAndTellsTheSystemsError) {
    // The same kind of command without a fault comes first. If it did not succeed, the failure
    // expected below would prove nothing about the failed read.
    const TRun run = Run("set 2 high --port $378", [](TFakeOs& os) { os.Poke(LPT2, LPT_DATA, 0x80); });
    ASSERT_EQ(run.Code, CTL_DONE);
    TFakeOs os;
    TFakeHost host;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    // One record a call: the call after the port's presence is the toggle's read.
    const std::size_t calls = PRESENCE_READS;
    // The hook runs after a device call, so a fault armed at call number n hits call n + 1. Armed
    // at the last presence read, it makes the toggle's own read fail. The counter lives in the
    // capture, which is why the lambda is mutable.
    os.AfterDeviceCall = [&os, calls, n = std::size_t(0)]() mutable {
        if (++n == calls)
            os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
    };
    std::ostringstream out, err;
    EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words("toggle 2 --port $378")), os, host, nullptr, out, err),
              CTL_FAILED);
    EXPECT_NE(err.str().find("error 31: text of 31"), std::string::npos) << err.str();
    const auto all = os.Transfers();
    // A toggle whose read failed does not know the other bits of the register, so writing anything
    // would change pins it was not asked about. The presence reads at the front are skipped.
    for (std::size_t i = calls; i < all.size(); ++i)
        EXPECT_FALSE(all[i].Write) << "a write after the failed read";
}

TEST_F(CtlRun, AFailedWriteIsAFailure) {
    const std::size_t calls = PRESENCE_READS;
    // A set is a read and then a write. Counting one call further than for a failed read lets the
    // read through and makes the write the call that fails.
    Os.AfterDeviceCall = [this, calls, n = std::size_t(0)]() mutable {
        if (++n == calls + 1) // set's read done: its write fails
            Os.FailNextDeviceCalls(1, lpt::WIN_ERROR_ACCESS_DENIED);
    };
    const TRun run = Run("set 3 high --port $378");
    EXPECT_EQ(run.Code, CTL_FAILED);
    EXPECT_NE(run.Err.find("pin 3 of $378 not changed: error 5: text of 5"), std::string::npos) << run.Err;
}

// Counts the recorded calls that begin with the prefix, for calls whose later arguments a test
// does not want to spell out. rfind with position 0 tries only the start of the string, so a match
// further in does not count.
std::ptrdiff_t Starting(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST_F(CtlRun, NoDeviceIsTheSystemsErrorAndTheRegistrationMadeIsDeleted) {
    // The first open finds no device, which leads the run to register and start the driver's
    // service; the second open, after that, fails as well. It is this second error that has to be
    // told, as the first is the ordinary state of a system where the driver is not loaded.
    const TRun run = Run("get", [](TFakeOs& os) {
        os.Opens.Next = {{INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND}, {INVALID_HANDLE, 1275}};
    });
    EXPECT_EQ(run.Code, CTL_FAILED);
    EXPECT_EQ(run.Err, "lptctl: the port driver's device \\\\.\\LptAccessAgent cannot be opened: error 1275: "
                       "text of 1275\n");
    EXPECT_EQ(run.Out, "");
    const auto calls = Os.Calls();
    // One creation and one deletion: the registration is removed even though the run failed after
    // making it.
    EXPECT_EQ(Starting(calls, "CreateServiceA(SCM, lptwdmio, "), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteService(SVC)"), 1);
}

// Deleted right after its start request, the registration is gone before
// the first transfer: a run killed at any later point leaves none behind.
TEST_F(CtlRun, TheRegistrationMadeIsDeletedRightAfterItsStart) {
    const TRun run = Run("set 2 high --port $378", [](TFakeOs& os) {
        os.Opens.Next = {{INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND}, {FAKE_DEVICE, 0}};
    });
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    const auto calls = Os.Calls();
    // Gives the place of the first call with this prefix, or the number of calls if there is none.
    // An absent call would thus count as later than all the others, so the deletion is counted on
    // its own before its place is compared.
    const auto at = [&calls](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }) -
               calls.begin();
    };
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteService(SVC)"), 1);
    EXPECT_LT(at("StartServiceA("), at("DeleteService(SVC)"));
    EXPECT_LT(at("DeleteService(SVC)"), at("DeviceIoControl("));
}

// Named, a port is the only one the run reaches: no start-up probe writes
// to the other two, and the present port is told by its registers alone.
TEST_F(CtlRun, WithPortNoOtherPortIsTouchedAndTheNamedOneOnlyRead) {
    // The other two ports are made present so that a probe of them would find something and show
    // up in the record. The whole record of Os is compared, not the trimmed run.Transfers, since a
    // transfer made at the start is just what must not be there.
    const TRun run = Run("set 2 high --port $378", [](TFakeOs& os) {
        os.SetPortPresent(LPT1, true);
        os.SetPortPresent(LPT3, true);
    });
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    EXPECT_EQ(Show(Os.Transfers()), "R $378 $00\nR $378 $00\nW $378 $01\n") << "its presence, then set";
}

TEST_F(CtlRun, ARegistrationThatWasThereBeforeStays) {
    // The device is not there at first, but creating the service answers that it already exists.
    // The run then starts that service and must leave its registration alone: only one that the
    // run created itself is deleted.
    const TRun run = Run("get data --port $378", [](TFakeOs& os) {
        os.Opens.Next = {{INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND}, {FAKE_DEVICE, 0}};
        os.Creates.Next = {{nullptr, lpt::WIN_ERROR_SERVICE_EXISTS}};
    });
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    const auto calls = Os.Calls();
    EXPECT_EQ(Starting(calls, "StartServiceA(SVC, "), 1) << "the service is started";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteService(SVC)"), 0);
}

TEST_F(CtlRun, PortsIsTheConnectionsStartUpProbeAlone) {
    // Kept in a variable because it is needed twice, once for the run and once for counting the
    // transfers of a start with the same ports present.
    const auto setup = [](TFakeOs& os) {
        os.SetPortPresent(LPT1, true);
        os.SetPortPresent(LPT3, true);
        os.Poke(LPT3, LPT_DATA, 0x5A);
    };
    const TRun run = Run("ports", setup);
    EXPECT_EQ(run.Code, CTL_DONE);
    // The ports come in the order of the probe, $3BC, $378, $278, not in order of address. $378 is
    // in the list without being set up, as the fake has that port present from the start.
    EXPECT_EQ(run.Out, "$3BC\n$378\n$278\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Os.Transfers().size(), StartTransfers("ports", setup)) << "one probe, no second one";
    EXPECT_TRUE(run.Transfers.empty());
    // The probe writes test patterns to the data register of each port, so $5A survives only
    // because the old value is written back afterwards.
    EXPECT_EQ(Os.Peek(LPT3, LPT_DATA), 0x5A) << "the probe puts back what it found";
}

TEST_F(CtlRun, PortsInJsonAndNoneAtAll) {
    EXPECT_EQ(Run("ports --json").Out, "{\"port\":\"$378\"}\n");
    TFakeOs os;
    TFakeHost host;
    // With its one default port taken away, the fake has none. An empty result is still a
    // successful answer to the question which ports there are: the exit code is CTL_DONE, standard
    // output stays empty for a program that reads it, and the remark goes to the error output.
    os.SetPortPresent(LPT2, false);
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    std::ostringstream out, err;
    EXPECT_EQ(RunCtl(ParseCtlCommandLine({"ports"}), os, host, nullptr, out, err), CTL_DONE);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "lptctl: no parallel port answers the start-up probe ($3BC, $378, $278)\n");
}

TEST_F(CtlRun, WithoutPortTheStartUpProbeChoosesThePortOnce) {
    // Both $3BC and $378 are present now, and the probe's order makes $3BC the one used. The
    // transfers of the start are already cut off, so a second probe or a presence check before the
    // read would show as extra lines.
    const auto setup = [](TFakeOs& os) { os.SetPortPresent(LPT1, true); };
    const TRun run = Run("get data", setup);
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    EXPECT_EQ(Show(run.Transfers), "R $3BC $00\n") << "the command's read alone";
}

// A named port tells whether it is there from its registers as long as one
// of them reads other than $FF, as an open bus does; only where all three
// read $FF is that port probed, and no other.
TEST(CtlNamedPort, ThereByItsRegistersProbedOnlyWhenTheyAllRead0xFF) {
    // Registers are read in the order data, status, control, and reading stops at the first that
    // is not $FF. Only after three times $FF does the latch test follow: $00, $55 and $AA are
    // written and read back, then the old value is restored. On the absent port $00 reads back as
    // $FF, so the later patterns are written without being read back.
    struct TCase {
        const char* Name;
        std::function<void(TFakeOs&)> Setup;
        const char* Port;
        int Code;
        const char* Transfers; // before the command's own, which is get status
        const char* Err;
    } cases[] = {
        {"data tells", nullptr, "$378", CTL_DONE, "R $378 $00\n", ""},
        {"status tells", [](TFakeOs& os) { os.Poke(LPT2, LPT_DATA, 0xFF); }, "$378", CTL_DONE,
         "R $378 $FF\nR $379 $78\n", ""},
        {"control tells",
         [](TFakeOs& os) {
             os.Poke(LPT2, LPT_DATA, 0xFF);
             os.SetStatus(LPT2, 0xFF);
             os.Poke(LPT2, LPT_CONTROL, 0x04);
         },
         "$378", CTL_DONE, "R $378 $FF\nR $379 $FF\nR $37A $04\n", ""},
        {"all $FF, the latch holds",
         [](TFakeOs& os) {
             os.Poke(LPT2, LPT_DATA, 0xFF);
             os.SetStatus(LPT2, 0xFF);
             os.Poke(LPT2, LPT_CONTROL, 0xFF);
         },
         "$378", CTL_DONE,
         "R $378 $FF\nR $379 $FF\nR $37A $FF\n"
         "R $378 $FF\nW $378 $00\nR $378 $00\nW $378 $55\nR $378 $55\nW $378 $AA\nR $378 $AA\nW $378 $FF\n",
         ""},
        {"absent", nullptr, "$278", CTL_FAILED,
         "R $278 $FF\nR $279 $FF\nR $27A $FF\n"
         "R $278 $FF\nW $278 $00\nR $278 $FF\nW $278 $55\nW $278 $AA\nW $278 $FF\nR $27A $FF\nR $279 $FF\n",
         "lptctl: port $278 is absent: its registers read $FF, and its data register keeps nothing written "
         "to "
         "it\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        if (c.Setup)
            c.Setup(os);
        // The presence reads are the subject here, so they stay in: only what the start makes
        // before them for a named port is cut off.
        const std::size_t probe = StartTransfers("--port", c.Setup);
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(std::string("get status --port ") + c.Port)), os, host,
                         nullptr, out, err),
                  c.Code);
        EXPECT_EQ(err.str(), c.Err);
        const auto all = os.Transfers();
        std::string transfers = Show({all.begin() + static_cast<std::ptrdiff_t>(probe), all.end()});
        // When the port is there, get's own read of the status register ends the list and is taken
        // off, so that the table holds the presence check alone. An absent port ends the run
        // before the command, and the whole list is compared.
        if (c.Code == CTL_DONE) {
            // The last line is get's read of the status register.
            ASSERT_GE(transfers.size(), 2u);
            // The search starts before the final line end, so it finds the end of the line before.
            // For "R $378 $00\nR $379 $78\n", 22 characters, it starts at 20, finds 10 and gives
            // 11, where the last line begins. With a single line nothing is found, and npos + 1
            // wraps to 0, the start of that line.
            const std::size_t last = transfers.rfind('\n', transfers.size() - 2) + 1;
            // The status register is at base + 1, so for $378 the line must begin with "R $379 ".
            // The value read is left out, as it differs between the cases.
            EXPECT_EQ(transfers.substr(last, 7), "R " + std::string(c.Port).substr(0, 3) + "9 ") << transfers;
            transfers.erase(last);
        }
        EXPECT_EQ(transfers, c.Transfers);
    }
}

// What the start-up probe saw cannot be told from absent ports when its
// transfers failed; that is a failure, never an empty list.
TEST(CtlNamedPort, FailedTransfersAreNoAbsentPort) {
    struct TCase {
        const char* Line;
        // With 20 the probe has already made 19 good transfers when the rest fail. What it found
        // up to then must not be printed as if it were the full list.
        std::size_t FailFrom; // the first device call that fails, counted from 1
        const char* Err;
    } cases[] = {
        {"ports", 1, "lptctl: the start-up probe of the ports: error 31: text of 31\n"},
        {"ports", 20, "lptctl: the start-up probe of the ports: error 31: text of 31\n"},
        {"set 2 high", 1, "lptctl: the start-up probe of the ports: error 31: text of 31\n"},
        {"get --port $278", 1, "lptctl: reading the data register of $278: error 31: text of 31\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        // Armed after call FailFrom - 1, the failures begin at call FailFrom. For 1 that would be
        // call 0, which the counter never equals, so that case is armed directly below. A thousand
        // failures are more than the run has calls, so no later transfer succeeds.
        os.AfterDeviceCall = [&os, &c, n = std::size_t(0)]() mutable {
            if (++n == c.FailFrom - 1)
                os.FailNextDeviceCalls(1000, lpt::WIN_ERROR_GEN_FAILURE);
        };
        if (c.FailFrom == 1)
            os.FailNextDeviceCalls(1000, lpt::WIN_ERROR_GEN_FAILURE);
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), CTL_FAILED);
        EXPECT_EQ(err.str(), c.Err);
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(CtlRun, WithoutPortTheFirstPresentPortIsDriven) {
    // Two ports are present, $378 and $278. The first in the probe's order gets the write and the
    // other keeps its $00.
    const TRun run = Run("set 2 high", [](TFakeOs& os) { os.SetPortPresent(LPT3, true); });
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x01);
    EXPECT_EQ(Os.Peek(LPT3, LPT_DATA), 0x00);

    TFakeOs os;
    TFakeHost host;
    os.SetPortPresent(LPT2, false);
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    std::ostringstream out, err;
    // Unlike ports, a command that needs a port fails when none is found, and its message adds the
    // way out, naming one with --port.
    EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words("set 2 high")), os, host, nullptr, out, err), CTL_FAILED);
    EXPECT_EQ(err.str(),
              "lptctl: no parallel port answers the start-up probe ($3BC, $378, $278); name one with "
              "--port\n");
    // The probe itself writes to absent ports, so writes as such are allowed. Its patterns are
    // $00, $55 and $AA and the value put back is $FF, so a $01 at $278 could come only from the
    // set itself.
    for (const TFakeTransfer& t : os.Transfers())
        EXPECT_FALSE(t.Write && t.Value == 0x01 && t.IoAddress == 0x278) << "pin 2 of $278 set";
}

TEST_F(CtlRun, GetShowsRegistersAndElectricalLevels) {
    struct TCase {
        std::uint8_t Data, Status, Control;
        // The levels at the connector, not the register bits. In the first row status $78 has bits
        // 6, 5, 4 and 3 set, which makes pins 10, 12, 13 and 15 high; pin 11 is high because bit 7
        // is clear; control $00 makes 1, 14 and 17 high and leaves 16 low.
        const char* Pins; // the pins that are high
    } cases[] = {
        // Busy (pin 11) is inverted by the port: bit 7 clear is +5 V.
        {0x00, 0x78, 0x00, "1 10 11 12 13 14 15 17"},
        {0xFF, 0x80, 0x0F, "2 3 4 5 6 7 8 9 16"},
        {0x01, 0x00, 0x04, "1 2 11 14 16 17"},
        {0x80, 0x40, 0x0B, "9 10 11"},
        {0x00, 0x08, 0x0B, "11 15"},
    };
    for (const TCase& c : cases) {
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        os.Poke(LPT2, LPT_DATA, c.Data);
        os.Poke(LPT2, LPT_CONTROL, c.Control);
        os.SetStatus(LPT2, c.Status);
        std::ostringstream out, err;
        ASSERT_EQ(RunCtl(ParseCtlCommandLine(Words("get --port $378")), os, host, nullptr, out, err),
                  CTL_DONE);
        std::istringstream lines(out.str());
        std::string line, high;
        std::vector<std::string> all;
        while (std::getline(lines, line))
            all.push_back(line);
        // Three lines for the registers and one for each of the 17 signal pins. An assertion that
        // ends the test, since the lines are taken by index from here on.
        ASSERT_EQ(all.size(), 3u + 17u) << out.str();
        EXPECT_EQ(all[0], "data " + lpt::LogHex(c.Data, 2));
        EXPECT_EQ(all[1], "status " + lpt::LogHex(c.Status, 2));
        EXPECT_EQ(all[2], "control " + lpt::LogHex(c.Control, 2));
        int previous = 0;
        for (std::size_t i = 3; i < all.size(); ++i) {
            std::istringstream words(all[i]);
            std::string pinWord, direction, level;
            // A line that does not have the expected form leaves pin at 0, which then fails the
            // check that the numbers rise.
            int pin = 0;
            words >> pinWord >> pin >> direction >> level;
            EXPECT_GT(pin, previous) << "pins in connector order";
            previous = pin;
            // PinIndex is zero or more for the pins a program can drive, those of the data and
            // control registers, and negative for the status inputs. The printed direction must
            // agree with it.
            EXPECT_EQ(direction, lpt::PinIndex(pin) >= 0 ? "out" : "in") << all[i];
            if (level == "high")
                high += (high.empty() ? "" : " ") + std::to_string(pin);
        }
        EXPECT_EQ(high, c.Pins) << out.str();
    }
}

TEST_F(CtlRun, GetOneRegisterOrThePinsInJson) {
    // $87 is 8 * 16 + 7 = 135. Text output shows the register in hexadecimal with the $ sign,
    // while JSON, which has no hexadecimal numbers, gives it in decimal.
    const auto setup = [](TFakeOs& os) { os.SetStatus(LPT2, 0x87); };
    EXPECT_EQ(Run("get status --port $378", setup).Out, "status $87\n");
    const TRun json = Run("--json get status --port $378", setup);
    EXPECT_EQ(json.Out, "{\"port\":\"$378\",\"register\":\"status\",\"value\":135}\n");
    // Asking for one register reads only that one; the other two are not touched.
    EXPECT_EQ(Show(json.Transfers), "R $379 $87\n");
}

TEST_F(CtlRun, GetPinsInJsonIsOneObjectAPin) {
    const TRun run = Run("get pins --json --port $378");
    std::istringstream lines(run.Out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Each line is a complete object and names its port, so a reader can take the output line
        // by line without keeping anything from an earlier line.
        EXPECT_EQ(line.rfind("{\"port\":\"$378\",\"pin\":", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}');
    }
    EXPECT_EQ(count, 17);
    // The status register of the fake starts as $78, where bit 7 is clear, and the inverted pin 11
    // is therefore high.
    EXPECT_NE(run.Out.find("{\"port\":\"$378\",\"pin\":11,\"direction\":\"in\",\"level\":\"high\"}\n"),
              std::string::npos);
}

TEST_F(CtlRun, AFailedReadInGetIsAFailure) {
    const std::size_t calls = PRESENCE_READS;
    // The data register has been read by the time the fault strikes. Standard output must still be
    // empty, so the registers are printed only once all the reads have succeeded, and a reader
    // never gets half a picture.
    Os.AfterDeviceCall = [this, calls, n = std::size_t(0)]() mutable {
        if (++n == calls + 1) // data read; status fails
            Os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
    };
    const TRun run = Run("get --port $378");
    EXPECT_EQ(run.Code, CTL_FAILED);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("reading the status register of $378: error 31"), std::string::npos) << run.Err;
}

TEST_F(CtlRun, WaveWaitsThenTogglesAsTheWindowsCycle) {
    // The wait comes before the toggle, so four toggles take four waits and nothing follows the
    // last toggle. Every toggle reads the register anew instead of keeping its value, and after an
    // even number of them the pin is where it began.
    const TRun run = Run("wave 2 7 --count 4 --port $378");
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(Host.Waits, (std::vector<std::uint32_t>{7, 7, 7, 7}));
    EXPECT_EQ(
        Show(run.Transfers),
        "R $378 $00\nW $378 $01\nR $378 $01\nW $378 $00\nR $378 $00\nW $378 $01\nR $378 $01\nW $378 $00\n");
    EXPECT_EQ(run.Out, "wave: pin 2, 4 toggles\n");
}

TEST_F(CtlRun, WaveForSecondsMakesNoToggleAfterTheTime) {
    Host.Overhead = 500; // each step takes half a millisecond more than its wait
    const TRun run = Run("wave 3 100 --for 1 --port $378 --json");
    EXPECT_EQ(run.Code, CTL_DONE);
    // 9 steps of 100.5 ms end at 904.5 ms; the 95.5 ms left are waited out
    // (95 whole ones), with no toggle after them.
    ASSERT_EQ(Host.Waits.size(), 10u);
    EXPECT_EQ(Host.Waits.back(), 95u);
    EXPECT_EQ(run.Out, "{\"port\":\"$378\",\"pin\":3,\"half_ms\":100,\"toggles\":9,\"stopped\":false}\n");
}

TEST_F(CtlRun, WaveAtHalfPeriodZeroStillEndsAtItsTime) {
    // The waits themselves take no time, so only this overhead of 0.3 ms a step moves the clock.
    // 3333 steps end at 999.9 ms, still inside the second, so one more step begins and makes
    // toggle 3334. Without a limit checked against the clock the loop would not end.
    Host.Overhead = 300;
    const TRun run = Run("wave 4 0 --for 1 --port $378");
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(run.Out, "wave: pin 4, 3334 toggles\n");
}

TEST_F(CtlRun, CtrlCStopsTheWaveAtOnceAndTellsTheToggles) {
    // The wait number counts from 1. The wave waits before it toggles, so an interrupt in wait 6
    // leaves five toggles done, each with a read and a write, which makes ten transfers. Ctrl+C is
    // a normal way to end a wave, hence CTL_DONE.
    Host.OnWait = [this](std::size_t n) {
        if (n == 6)
            Host.Interrupt();
    };
    const TRun run = Run("wave 17 20 --count 100 --port $378");
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(run.Out, "wave: pin 17, 5 toggles, stopped by Ctrl+C\n");
    EXPECT_EQ(run.Transfers.size(), 10u) << "no toggle after the interrupted wait";
}

TEST_F(CtlRun, AWaveEndsAtAFailedToggle) {
    const std::size_t calls = PRESENCE_READS;
    // A toggle is two calls, a read and a write, so four calls after the presence reads are two
    // whole toggles and the next call fails. The two that were made are still told on standard
    // output, although the exit code is a failure.
    Os.AfterDeviceCall = [this, calls, n = std::size_t(0)]() mutable {
        if (++n == calls + 4) // the second toggle's read fails
            Os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
    };
    const TRun run = Run("wave 2 1 --count 10 --port $378");
    EXPECT_EQ(run.Code, CTL_FAILED);
    EXPECT_EQ(run.Out, "wave: pin 2, 2 toggles\n");
    EXPECT_NE(run.Err.find("not toggled: error 31"), std::string::npos) << run.Err;
}

TEST_F(CtlRun, WaveAndWatchTakeTheirTimeToTheMillisecond) {
    // 0.25 s is 250 ms: two full half periods fit, and the remaining 50 ms are waited out without
    // a toggle, since the pin would otherwise change before its half period is over.
    const TRun wave = Run("wave 2 100 --for 0.25 --port $378");
    EXPECT_EQ(wave.Code, CTL_DONE);
    EXPECT_EQ(Host.Waits, (std::vector<std::uint32_t>{100, 100, 50}));
    EXPECT_EQ(wave.Out, "wave: pin 2, 2 toggles\n");
    // Run does not clear what the fake host gathered, and the waits of the wave would stand in
    // front of those of the watch.
    Host.Waits.clear();
    const TRun watch = Run("watch --for 0.25 --every 100 --until 10=low --port $378");
    // The last wait is shortened to 50 ms here too, so that the watch ends at its limit and not at
    // the next multiple of 100 ms. Missing the level in time has an exit code of its own, so a
    // caller can tell it from a fault.
    EXPECT_EQ(watch.Code, CTL_TIME_LIMIT);
    EXPECT_EQ(Host.Waits, (std::vector<std::uint32_t>{100, 100, 50}));
    EXPECT_EQ(watch.Err, "lptctl: pin 10 not low within 0.25 s\n");
}

// A pulse is two toggles with its wait between; the second comes however
// the wait ends, so the pin is back at its level after Ctrl+C too.
TEST_F(CtlRun, APulseTogglesWaitsAndPutsThePinBackHoweverTheWaitEnds) {
    // Pin 4 is bit 2 of the data register, so the pulse goes from $00 to $04 and back. The first
    // three rows have the same transfers and differ only in exit code and message; in the last the
    // interrupt is there before the first toggle, and nothing is written at all.
    struct TCase {
        const char* Name;
        std::function<void(TFakeHost&)> Setup;
        int Code;
        const char* Transfers;
        const char* Err;
    } cases[] = {
        {"waited out", nullptr, CTL_DONE, "R $378 $00\nW $378 $04\nR $378 $04\nW $378 $00\n", ""},
        {"Ctrl+C in the wait", [](TFakeHost& h) { h.OnWait = [&h](std::size_t) { h.Interrupt(); }; },
         CTL_INTERRUPTED, "R $378 $00\nW $378 $04\nR $378 $04\nW $378 $00\n",
         "lptctl: the pulse of pin 4 of $378 was cut short by Ctrl+C; the pin is back\n"},
        {"the wait fails", [](TFakeHost& h) { h.FailingWait = 1; }, CTL_FAILED,
         "R $378 $00\nW $378 $04\nR $378 $04\nW $378 $00\n",
         "lptctl: the pulse of pin 4 of $378 was cut short: its wait failed; the pin is back\n"},
        {"Ctrl+C before it", [](TFakeHost& h) { h.Interrupt(); }, CTL_INTERRUPTED, "",
         "lptctl: the pulse of pin 4 of $378 not made: Ctrl+C came first\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        if (c.Setup)
            c.Setup(host);
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words("pulse 4 30 --port $378")), os, host, nullptr, out, err),
                  c.Code);
        const auto all = os.Transfers();
        EXPECT_EQ(Show(AfterPresence(all)), c.Transfers);
        EXPECT_EQ(err.str(), c.Err);
        // Holds for every row: whatever ended the pulse, the data register has its old value
        // again.
        EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x00);
        if (c.Code == CTL_DONE) {
            EXPECT_EQ(host.Waits, (std::vector<std::uint32_t>{30}));
        }
    }
}

// A sleep needs no port, so it must also work where there is no driver to open. Being cut short is
// CTL_INTERRUPTED and not CTL_DONE, because the time asked for has not passed.
TEST_F(CtlRun, ASleepAloneReachesNoDriverAndCtrlCCutsItShort) {
    const TRun run = Run("sleep 1500");
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(Host.Waits, (std::vector<std::uint32_t>{1500}));
    EXPECT_TRUE(Os.Calls().empty()) << "no device opened, nothing probed";
    Host.OnWait = [this](std::size_t) { Host.Interrupt(); };
    const TRun cut = Run("sleep 1500");
    EXPECT_EQ(cut.Code, CTL_INTERRUPTED);
    EXPECT_EQ(cut.Err, "lptctl: the sleep was cut short by Ctrl+C\n");
}

TEST_F(CtlRun, WatchTellsEachChangeWithItsTime) {
    // The status seen at each poll after the first.
    const std::vector<std::uint8_t> inputs = {0x78, 0x38, 0x38, 0xB8, 0xB0};
    // The first poll happens before any wait and sees the fake's $78. Wait n then sets what poll n
    // + 1 sees: $38 after 500 ms clears bit 6, pin 10 goes low; $B8 after 1000 ms sets bit 7,
    // which is inverted, so pin 11 goes low; $B0 after 1250 ms clears bit 3, pin 15. The repeated
    // $38 prints nothing.
    Host.OnWait = [this, &inputs](std::size_t n) {
        if (n <= inputs.size())
            Os.SetStatus(LPT2, inputs[n - 1]);
        else
            Host.Interrupt();
    };
    const TRun run = Run("watch --every 250 --port $378");
    EXPECT_EQ(run.Code, CTL_DONE);
    EXPECT_EQ(run.Out, "0.000 pin 10 high start\n"
                       "0.000 pin 11 high start\n"
                       "0.000 pin 12 high start\n"
                       "0.000 pin 13 high start\n"
                       "0.000 pin 15 high start\n"
                       "0.500 pin 10 low\n"
                       "1.000 pin 11 low\n"
                       "1.250 pin 15 low\n");
    // A watch must not disturb the line it observes, so there are no writes, and with the status
    // register alone there is one transfer a poll.
    for (const TFakeTransfer& t : run.Transfers)
        EXPECT_TRUE(!t.Write && t.IoAddress == 0x379) << "the watch only reads status";
}

TEST_F(CtlRun, WatchUntilALevelPassesOrFailsAtTheTimeLimit) {
    struct TCase {
        const char* Line;
        int Code;
        // The number of reads of the inputs, one more than the number of waits, since the first
        // comes before any wait. Two seconds at 100 ms are 20 waits and so 21 polls; pin 12 goes
        // low in wait 3 and is seen by poll 4.
        std::size_t Polls;
        const char* Err;
    } cases[] = {
        {"watch --until 12=low --for 2 --every 100 --port $378", CTL_DONE, 4, ""},
        {"watch --until 11=low --for 2 --every 100 --port $378", CTL_TIME_LIMIT, 21,
         "lptctl: pin 11 not low within 2 s\n"},
        {"watch --until 10=high --for 1 --port $378", CTL_DONE, 1, ""}, // at once
        {"watch --for 1 --every 300 --port $378", CTL_DONE, 5, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        // $58 is $78 with bit 5 cleared. The change is made in each case, but it ends only the
        // watch that waits for pin 12: pin 11 stays high, and a watch without --until runs on to
        // its time limit and counts that as done.
        host.OnWait = [&os](std::size_t n) {
            if (n == 3)
                os.SetStatus(LPT2, 0x58); // Paper Out (pin 12) goes low
        };
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), c.Code);
        EXPECT_EQ(host.Waits.size() + 1, c.Polls);
        EXPECT_EQ(err.str(), c.Err);
        if (c.Polls == 5) { // 0, 300, 600, 900, then the last 100 ms to 1 s
            EXPECT_EQ(host.Waits, (std::vector<std::uint32_t>{300, 300, 300, 100}));
        }
    }
}

TEST_F(CtlRun, CtrlCBeforeTheLevelIsNoPass) {
    // Without --until an interrupted watch is CTL_DONE. With it the level was asked for and not
    // seen, so the interrupt gives the same exit code as the time limit, and only the message
    // tells which of the two it was.
    Host.OnWait = [this](std::size_t n) {
        if (n == 2)
            Host.Interrupt();
    };
    const TRun run = Run("watch --until 13=low --json --port $378");
    EXPECT_EQ(run.Code, CTL_TIME_LIMIT);
    EXPECT_EQ(run.Err, "lptctl: pin 13 not low before Ctrl+C\n");
    EXPECT_NE(
        run.Out.find("{\"time\":0.000,\"port\":\"$378\",\"pin\":13,\"level\":\"high\",\"start\":true}\n"),
        std::string::npos)
        << run.Out;
}

// A bench reads the exit code alone: whatever fails on the way, the
// device, a transfer, a wait, standard output, it is never 0.
TEST(CtlNoFalsePass, AFailureNeverExitsZero) {
    struct TCase {
        const char* Name;
        const char* Line;
        std::function<void(TFakeOs&, TFakeHost&)> Setup;
        // Standard output is given only so much room to make it fail at a chosen point: 0 refuses
        // the first byte, small numbers break off within the output, and 1000 is enough for the
        // cases that fail elsewhere.
        std::size_t OutRoom; // bytes standard output takes
        int Code;
        // A part of the message that shows the run failed for the reason meant by the case and not
        // for some other one.
        const char* Err;
    } cases[] = {
        {"no device", "get",
         [](TFakeOs& os, TFakeHost&) {
             os.Opens.Next = {{INVALID_HANDLE, 2}, {INVALID_HANDLE, 2}};
         },
         1000, CTL_FAILED, "cannot be opened: error 2"},
        {"the registration made cannot be deleted", "get --port $378",
         [](TFakeOs& os, TFakeHost&) {
             // The device opens at the second try and the get can do its work, but the service
             // registration stays behind on the system. That alone makes the run a failure.
             os.Opens.Next = {{INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND}, {FAKE_DEVICE, 0}};
             os.Deletes.Next = {{0, lpt::WIN_ERROR_ACCESS_DENIED}};
         },
         1000, CTL_FAILED,
         "lptctl: the registration of the service lptwdmio this run made cannot be deleted: error 5: text of "
         "5\n"},
        {"no device, and the registration made cannot be deleted", "get",
         [](TFakeOs& os, TFakeHost&) {
             // Two faults in one run. Both must be told, joined by a semicolon, so that the failed
             // deletion does not hide why the device could not be opened.
             os.Opens.Next = {{INVALID_HANDLE, lpt::WIN_ERROR_FILE_NOT_FOUND}, {INVALID_HANDLE, 1275}};
             os.Deletes.Next = {{0, lpt::WIN_ERROR_ACCESS_DENIED}};
         },
         1000, CTL_FAILED, "error 1275: text of 1275; the registration of the service lptwdmio"},
        {"a named port that is absent", "set 2 high --port $278", nullptr, 1000, CTL_FAILED,
         "lptctl: port $278 is absent"},
        {"no port answers the start-up probe", "toggle 2",
         [](TFakeOs& os, TFakeHost&) { os.SetPortPresent(LPT2, false); }, 1000, CTL_FAILED,
         "no parallel port answers"},
        {"the probe's transfers fail", "ports",
         [](TFakeOs& os, TFakeHost&) { os.FailNextDeviceCalls(1000, lpt::WIN_ERROR_GEN_FAILURE); }, 1000,
         CTL_FAILED, "the start-up probe of the ports: error 31"},
        {"a read fails", "get --port $378",
         [](TFakeOs& os, TFakeHost&) {
             // The named port's presence is told by one read, as its data register holds $00. The
             // fault armed after it strikes the first read of get.
             os.AfterDeviceCall = [&os, n = 0]() mutable {
                 if (++n == 1) // the port's presence told, get's first read fails
                     os.FailNextDeviceCalls(1, lpt::WIN_ERROR_GEN_FAILURE);
             };
         },
         1000, CTL_FAILED, "reading the data register of $378: error 31"},
        {"the wave's wait fails", "wave 2 10 --count 5 --port $378",
         [](TFakeOs&, TFakeHost& host) { host.FailingWait = 3; }, 1000, CTL_FAILED,
         "the wave of pin 2 ended: its wait failed"},
        {"the wave's wait fails at once", "wave 2 10 --for 1 --port $378",
         [](TFakeOs&, TFakeHost& host) { host.FailingWait = 1; }, 1000, CTL_FAILED, "its wait failed"},
        {"the watch's wait fails", "watch --port $378",
         [](TFakeOs&, TFakeHost& host) { host.FailingWait = 2; }, 1000, CTL_FAILED,
         "the watch ended: its wait between two reads failed"},
        {"the pulse's wait fails", "pulse 2 10 --port $378",
         [](TFakeOs&, TFakeHost& host) { host.FailingWait = 1; }, 1000, CTL_FAILED, "its wait failed"},
        {"the sleep's wait fails", "sleep 10", [](TFakeOs&, TFakeHost& host) { host.FailingWait = 1; }, 1000,
         CTL_FAILED, "the sleep ended: its wait failed"},
        {"standard output is closed", "get --port $378", nullptr, 0, CTL_FAILED,
         "lptctl: standard output cannot be written\n"},
        {"standard output closes during get", "get pins --port $378",
         [](TFakeOs&, TFakeHost& host) { host.OutputErrorCode = 232; }, 30, CTL_FAILED,
         "lptctl: standard output cannot be written: error 232: text of 232\n"},
        {"standard output closes during the wave", "wave 2 0 --count 3 --port $378", nullptr, 5, CTL_FAILED,
         "standard output cannot be written"},
        {"a line of a run fails", "run --port $278 --keep-going",
         [](TFakeOs&, TFakeHost& host) { host.Input = {"sleep 1\nset 2 high\nsleep 1\n"}; }, 1000, CTL_FAILED,
         "lptctl: line 2: port $278 is absent"},
        {"a run's status cannot be written", "run --port $378",
         [](TFakeOs&, TFakeHost& host) { host.Input = {"get data\n"}; }, 3, CTL_FAILED,
         "lptctl: standard output cannot be written\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        // Runs after the default for opening the device, so a case can replace that with its own
        // script.
        if (c.Setup)
            c.Setup(os, host);
        TClosingPipe pipe(c.OutRoom);
        std::ostream out(&pipe);
        std::ostringstream err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), c.Code);
        EXPECT_NE(err.str().find(c.Err), std::string::npos) << err.str();
    }
}

// A watch on a pipe its reader has closed ends at its next line rather
// than polling on unseen.
TEST_F(CtlRun, AWatchEndsAtItsFirstLineThatCannotBeWritten) {
    // The status alternates between $38 and $78, so pin 10 changes at each poll and every poll
    // would have a line to write. If the failed line did not end the watch, it would go on without
    // end.
    Host.OnWait = [this](std::size_t n) { Os.SetStatus(LPT2, n % 2 ? 0x38 : 0x78); };
    // A start line such as "0.000 pin 10 high start" is 23 characters and its line end, so 24
    // bytes. The extra 10 let the next line begin but not finish, and a line cut off in the middle
    // has to count as not written.
    TClosingPipe pipe(5 * 24 + 10); // the five start lines and part of the next one
    std::ostream out(&pipe);
    std::ostringstream err;
    Os.Opens.Next = {{FAKE_DEVICE, 0}};
    EXPECT_EQ(
        RunCtl(ParseCtlCommandLine(Words("watch --every 100 --port $378")), Os, Host, nullptr, out, err),
        CTL_FAILED);
    EXPECT_EQ(Host.Waits.size(), 1u) << "no poll after the line that failed";
    EXPECT_EQ(err.str(), "lptctl: standard output cannot be written\n");
}

// The host's clock may step back (a steady clock rarely does, but a
// virtual machine's may); a time then holds where it was rather than wrap.
TEST_F(CtlRun, AClockThatStepsBackHoldsTheTimeAndNeverWraps) {
    // The clock reaches 250 ms at the first wait and is set back 3 s in the second. The input
    // changes in the third, when the clock is still behind its start, so the change is printed
    // with the last time reached, 0.250.
    Host.OnWait = [this](std::size_t n) {
        if (n == 2)
            Host.Us -= 3'000'000;
        if (n == 3)
            Os.SetStatus(LPT2, 0x38);
        if (n == 4)
            Host.Interrupt();
    };
    const TRun watch = Run("watch --every 250 --port $378");
    EXPECT_EQ(watch.Code, CTL_DONE);
    EXPECT_NE(watch.Out.find("\n0.250 pin 10 low\n"), std::string::npos) << watch.Out;

    TFakeHost host;
    // Two toggles are done, at 100 and 200 ms, when the clock is set back in the third wait. The
    // wave goes on toggling while its time stands still, and ends only when the clock has caught
    // up and passed the full second.
    host.OnWait = [&host](std::size_t n) {
        if (n == 3)
            host.Us -= 3'000'000;
    };
    TFakeOs os;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    std::ostringstream out, err;
    EXPECT_EQ(
        RunCtl(ParseCtlCommandLine(Words("wave 2 100 --for 1 --port $378")), os, host, nullptr, out, err),
        CTL_DONE);
    // Ten toggles in the second, and 30 more while the time held at 200 ms
    // (the clock 3 s back, at 2.3 s to 5.2 s of its own); a difference that
    // wrapped would have ended the wave at its third toggle.
    EXPECT_EQ(out.str(), "wave: pin 2, 40 toggles\n");
}

TEST(CtlHelp, TellsEveryCommandOptionAndExitCodeOfTheTables) {
    std::ostringstream out, err;
    TFakeOs os;
    TFakeHost host;
    EXPECT_EQ(RunCtl(ParseCtlCommandLine({"--help"}), os, host, nullptr, out, err), CTL_DONE);
    const std::string help = out.str();
    EXPECT_EQ(help, CtlHelp());
    // The help is checked against the tables the parser uses, so a command, option or exit code
    // added there without appearing in the help fails here.
    for (const TCtlCommandRow& row : CTL_COMMANDS) {
        const std::string usage =
            "  lptctl " + std::string(row.Name) + (*row.Synopsis ? " " : "") + row.Synopsis;
        // The usage must be followed by a space or a line end. Otherwise a synopsis that is only
        // the beginning of the printed one would pass.
        EXPECT_TRUE(help.find(usage + " ") != std::string::npos ||
                    help.find(usage + "\n") != std::string::npos)
            << usage;
    }
    for (const TCtlOptionRow& option : CTL_OPTIONS)
        EXPECT_NE(help.find(option.Name), std::string::npos) << option.Name;
    const std::size_t codes = help.find("Exit codes:\n");
    ASSERT_NE(codes, std::string::npos);
    // Searched for from the heading on, so that a number elsewhere in the help is not taken for an
    // exit code. The leading line end belongs to the pattern, and the heading's own line end
    // serves for the first row.
    for (const TCtlExitCode& exit : CTL_EXIT_CODES)
        EXPECT_NE(help.find("\n  " + std::to_string(exit.Code) + "  ", codes), std::string::npos)
            << exit.Code;
    EXPECT_NE(help.find("$00, $55 and $AA"), std::string::npos);
    // Measures each line without its line end, so 80 characters are allowed and 81 are not.
    for (std::size_t begin = 0, end; (end = help.find('\n', begin)) != std::string::npos; begin = end + 1)
        EXPECT_LE(end - begin, 80u) << help.substr(begin, end - begin);
    EXPECT_TRUE(os.Calls().empty()) << "help touches nothing";
}

// The tables are the vocabulary: each command's row stands at its kind,
// each option's at its bit, no name twice, and every row's example is a
// line the parser takes as that command and that runs over the fake port.
// Every command that waits runs at the fine timer period, from before its
// first transfer to after its last, and gives it back however it ends; the
// others leave the system's timer alone. A run's lines each hold it as
// they would alone.
TEST(CtlFinePeriod, EveryCommandThatWaitsHoldsItFromItsFirstTransferToItsLast) {
    struct TCase {
        const char* Line;
        // What the fake host is asked for, in order: taking the fine timer period, each wait with
        // its milliseconds, and giving it back. An empty trail means the command neither waits nor
        // touches the timer.
        std::vector<std::string> Trail;
        const char* Input; // a run's standard input
    } cases[] = {
        {"wave 2 1 --count 2 --port $378", {"hold", "wait 1", "wait 1", "release"}, nullptr},
        {"wave 2 1 --for 0.002 --port $378", {"hold", "wait 1", "wait 1", "wait 0", "release"}, nullptr},
        {"watch --every 10 --for 0.02 --port $378", {"hold", "wait 10", "wait 10", "release"}, nullptr},
        {"pulse 2 1 --port $378", {"hold", "wait 1", "release"}, nullptr},
        {"sleep 5", {"hold", "wait 5", "release"}, nullptr},
        {"ports", {}, nullptr},
        {"get --port $378", {}, nullptr},
        {"set 2 high --port $378", {}, nullptr},
        {"toggle 2 --port $378", {}, nullptr},
        {"write data 1 --port $378", {}, nullptr},
        // A run takes the period once before its first line: its first
        // taking loads the system's timer library, which would otherwise
        // lengthen the test's first waiting step.
        {"run - --port $378",
         {"hold", "release", "hold", "wait 1", "release", "hold", "wait 2", "release", "hold", "wait 1",
          "release"},
         "set 2 high\nsleep 1\npulse 3 2\nget\nwatch --every 1 --for 0.001\n"},
    };
    std::set<TCtlCommandKind> waiting;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFakeOs os;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        TFakeHost host;
        if (c.Input != nullptr)
            host.Input = {c.Input};
        // SIZE_MAX means that no hold has come yet; 0 could not stand for that, as it is the value
        // expected when the first hold precedes every transfer.
        std::size_t atHold = 0, atRelease = 0, atFirstHold = SIZE_MAX;
        std::vector<TFakeTransfer> beforeHold;
        // Keeps how many transfers had been made at the latest hold and at the first one. A run
        // takes the period several times, so the two differ there; for a single command they are
        // the same.
        host.OnHold = [&] {
            atHold = os.Transfers().size();
            if (atFirstHold == SIZE_MAX)
                atFirstHold = atHold;
            if (beforeHold.empty())
                beforeHold = os.Transfers();
        };
        host.OnRelease = [&] { atRelease = os.Transfers().size(); };
        const TCtlCommand command = ParseCtlCommandLine(Words(c.Line));
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(command, os, host, nullptr, out, err), CTL_DONE) << err.str();
        EXPECT_EQ(host.Trail, c.Trail);
        EXPECT_EQ(host.FinePeriods, 0) << "given back";
        if (c.Input != nullptr)
            EXPECT_EQ(atFirstHold, 0u) << "a run's first taking of the period comes before its first transfer";
        // A run's own row is not compared, as its waits come from the lines it reads. For the
        // single commands the Waits flag of the row and the trail actually seen must agree in both
        // directions.
        if (c.Input == nullptr) {
            EXPECT_EQ(CtlCommandRow(command.Kind).Waits, !c.Trail.empty()) << "the row says whether it waits";
            if (!c.Trail.empty())
                waiting.insert(command.Kind);
        }
        // Sleep is left out because it makes no transfers, so there are no presence reads to count
        // before its hold.
        if (c.Input == nullptr && !c.Trail.empty() && command.Kind != TCtlCommandKind::Sleep) {
            // Before the hold only the reads that tell the named port is there.
            for (const TFakeTransfer& t : beforeHold)
                EXPECT_FALSE(t.Write) << "a write before the period was held";
            EXPECT_EQ(atHold, PRESENCE_READS);
            // Nothing is transferred after the period is given back, so the last toggle of a wave
            // or pulse is still made with the fine period held.
            EXPECT_EQ(atRelease, os.Transfers().size()) << "a transfer after the period was given back";
        }
    }
    // Every row that says it waits is among the cases above.
    for (const TCtlCommandRow& row : CTL_COMMANDS) {
        // A new command that waits fails here until it has a case above. Run is not put into the
        // set, so this also demands that its row does not claim to wait.
        if (row.Waits) {
            EXPECT_EQ(waiting.count(row.Kind), 1u) << row.Name << " waits and has no case";
        }
    }
}

TEST(CtlFinePeriod, GivenBackWhenTheCommandFailsOrIsCutShort) {
    struct TCase {
        const char* Line;
        int Code;
        // Both ways of ending early are covered. Ctrl+C leaves wave and watch at CTL_DONE, as they
        // have no fixed work to finish, but makes pulse and sleep CTL_INTERRUPTED; a failed wait
        // is CTL_FAILED for each command tried with it.
        std::size_t FailingWait; // 0: Ctrl+C at the first wait
    } cases[] = {
        {"wave 2 1 --count 4 --port $378", CTL_DONE, 0},
        {"pulse 2 5 --port $378", CTL_INTERRUPTED, 0},
        {"sleep 50", CTL_INTERRUPTED, 0},
        {"watch --every 1 --port $378", CTL_DONE, 0},
        {"sleep 50", CTL_FAILED, 1},
        {"watch --every 1 --port $378", CTL_FAILED, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFakeOs os;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        TFakeHost host;
        if (c.FailingWait != 0)
            host.FailingWait = c.FailingWait;
        else
            host.OnWait = [&](std::size_t) { host.Interrupt(); };
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), c.Code)
            << err.str();
        ASSERT_FALSE(host.Trail.empty());
        // Only the two ends of the trail are compared, since the waits between differ from case to
        // case. FinePeriods back at 0 shows that each hold was matched by a release.
        EXPECT_EQ(host.Trail.front(), "hold");
        EXPECT_EQ(host.Trail.back(), "release");
        EXPECT_EQ(host.FinePeriods, 0);
    }
}

TEST(CtlTables, EveryRowAtItsPlaceAndEveryExampleTakenAndRun) {
    // One set for commands and options together, so insert reports a repeated name within either
    // table.
    std::set<std::string> names;
    for (std::size_t i = 0; i < CTL_COMMANDS.size(); ++i) {
        const TCtlCommandRow& row = CTL_COMMANDS[i];
        SCOPED_TRACE(row.Name == nullptr ? "(none)" : row.Name);
        ASSERT_NE(row.Name, nullptr);
        // The row of a command is found by using its kind as the index. A row inserted out of step
        // with the enumeration would give a command the words and action of its neighbour, and the
        // comparison of addresses checks that the lookup returns this very row.
        EXPECT_EQ(static_cast<std::size_t>(row.Kind), i);
        EXPECT_EQ(&CtlCommandRow(row.Kind), &row);
        EXPECT_TRUE(names.insert(row.Name).second) << "twice";
        ASSERT_NE(row.Read, nullptr);
        ASSERT_NE(row.Example, nullptr);
        EXPECT_LE(row.MinWords, row.MaxWords);
        const TCtlCommand command = ParseCtlCommandLine(Words(row.Example));
        EXPECT_EQ(command.Kind, row.Kind) << row.Example;
        EXPECT_EQ(Words(row.Example).front(), row.Name);
        // A row without an action has nothing to run over the port here; that its example parses
        // as the right command is all that is checked.
        if (row.Act == nullptr)
            continue;
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(command, os, host, nullptr, out, err), CTL_DONE) << row.Example << ": " << err.str();
    }
    for (std::size_t i = 0; i < CTL_OPTIONS.size(); ++i) {
        const TCtlOptionRow& option = CTL_OPTIONS[i];
        ASSERT_NE(option.Name, nullptr);
        // The options a command takes can be held as a set of bits. Row 0 must have bit 1, row 1
        // bit 2, row 2 bit 4 and so on, so that no two options share a bit and the order of the
        // table agrees with the enumeration.
        EXPECT_EQ(unsigned(option.Option), 1u << i) << option.Name;
        EXPECT_TRUE(names.insert(option.Name).second) << option.Name << " twice";
        EXPECT_EQ(std::string(option.Name).rfind("--", 0), 0u) << option.Name;
    }
}

} // namespace
} // namespace ctl
