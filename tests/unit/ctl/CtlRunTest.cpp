// lptctl run over the fake port: the lines of a file or of standard input
// over one connection, the status after each, where the run stops and
// with which code; and the readers it rests on, of a run's lines and of
// the text it hands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CtlTestSupport.h"
#include "LptCtl.h"
#include "LptCtlScript.h"
#include "LptCtlText.h"
#include "TFakeOs.h"

namespace ctl {
namespace {

using lpt::FAKE_DEVICE;
using lpt::INVALID_HANDLE;
using lpt::LPT2;
using lpt::LPT_DATA;
using lpt::TFakeOs;
using test::TClosingPipe;
using test::TFakeHost;
using test::Words;

// ---- the lines of a run ----

std::string Shown(const std::vector<TCtlScriptLine>& lines) {
    std::string text;
    for (const TCtlScriptLine& line : lines) {
        text += std::to_string(line.Number) + ":";
        // The words are added even to a line marked too long, so the expected "1: (too long)" also
        // proves that such a line hands on no words.
        if (line.TooLong)
            text += " (too long)";
        for (const std::string& word : line.Words)
            text += " [" + word + "]";
        text += "\n";
    }
    return text;
}

TEST(CtlScript, NumbersEveryLineAndKeepsTheWordsOfThoseWithWords) {
    // One byte over the limit. The table also has a line of exactly CTL_MAX_LINE bytes, which must
    // come through whole, so the limit itself is still allowed.
    const std::string longLine(CTL_MAX_LINE + 1, 'x');
    struct TCase {
        // Strings rather than char pointers, since the last case has a NUL inside. Its length is
        // given by hand: 9 bytes in, and 14 for the line shown.
        std::string Text;
        std::string Lines;
    } cases[] = {
        {"", ""},
        {"set 2 high\nget\n", "1: [set] [2] [high]\n2: [get]\n"},
        {"set 2 high\r\nget\r\n", "1: [set] [2] [high]\n2: [get]\n"},
        {"\xEF\xBB\xBFget\r\n", "1: [get]\n"},
        {"\xEF\xBB\xBF\r\nget\n", "2: [get]\n"},
        {"get\n\xEF\xBB\xBFget\n", "1: [get]\n2: [\xEF\xBB\xBFget]\n"}, // a mark only where the input begins
        {"\n\n  \t \n# a comment\nget\n", "5: [get]\n"},
        {"set 2 high # strobe\n", "1: [set] [2] [high]\n"},
        {"set 2 high#no comment\n", "1: [set] [2] [high#no] [comment]\n"},
        {"  toggle\t5  \n", "1: [toggle] [5]\n"},
        {"get\nget", "1: [get]\n2: [get]\n"},
        {"get\r", "1: [get]\n"},
        {"a\rb\n", "1: [a] [b]\n"},
        {"get\n\x1A\nget\n", "1: [get]\n2: [\x1A]\n3: [get]\n"}, // Ctrl+Z ends only a console's input
        {longLine + "\nget\n", "1: (too long)\n2: [get]\n"},
        {std::string(CTL_MAX_LINE, 'x') + "\n", "1: [" + std::string(CTL_MAX_LINE, 'x') + "]\n"},
        {std::string("get\0data\n", 9), std::string("1: [get\0data]\n", 14)},
    };
    for (const TCase& c : cases) {
        // Cut to 40 bytes, or the cases with lines of CTL_MAX_LINE bytes would flood the trace.
        SCOPED_TRACE(c.Text.substr(0, 40));
        const std::string whole = Shown(CtlScriptLines(c.Text));
        EXPECT_EQ(whole, c.Lines);
        // However the input comes in pieces, the lines are the same.
        for (std::size_t at = 0; at <= c.Text.size(); at += 1 + c.Text.size() / 50) {
            // A text under 50 bytes is split at every position, so also inside the byte order mark
            // and between \r and \n. With CTL_MAX_LINE at 4096 the longest text has 4102 bytes and
            // is split at every 83rd.
            TCtlScriptLines reader;
            reader.Feed(std::string_view(c.Text).substr(0, at));
            std::vector<TCtlScriptLine> lines;
            // Takes out what is complete before the rest is fed. A half line must stay in the
            // reader here: given out early, it would show as a line of its own and differ from the
            // whole.
            for (TCtlScriptLine line; reader.Next(line);)
                lines.push_back(line);
            reader.Feed(std::string_view(c.Text).substr(at));
            reader.Finish();
            for (TCtlScriptLine line; reader.Next(line);)
                lines.push_back(line);
            EXPECT_TRUE(reader.Ended());
            EXPECT_EQ(Shown(lines), whole) << "split at " << at;
        }
    }
}

TEST(CtlScript, AConsolesInputEndsAtALineThatBeginsWithCtrlZ) {
    // True makes the input a console's. The table above reads the same \x1A with the default,
    // where it is just a word.
    TCtlScriptLines reader(true);
    reader.Feed("get\n\x1A\r\nset 2 high\n");
    TCtlScriptLine line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.Number, 1u);
    // "set 2 high" is already in the reader with its line end, yet it must not come out: what
    // follows the Ctrl+Z line is dropped. Finish is never called here, so the end comes from that
    // line alone.
    EXPECT_FALSE(reader.Next(line));
    EXPECT_TRUE(reader.Ended()) << "without waiting for more";
}

// ---- the text handed on ----

TEST(CtlText, OneLineAndJsonStringsOfAnyBytes) {
    struct TCase {
        std::string Text;
        // \r, \n and tab become one space each, so "\r\n" leaves two spaces; other control bytes,
        // NUL and \x7F among them, become a question mark. The length in bytes stays the same.
        const char* OneLine;
        const char* Json;
    } cases[] = {
        {"plain", "plain", "\"plain\""},
        {"a \"b\" \\c", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"two\r\nlines\tand a tab", "two  lines and a tab", "\"two\\r\\nlines\\tand a tab\""},
        {"bell\x07 esc\x1B del\x7F", "bell? esc? del?", "\"bell\\u0007 esc\\u001b del\\u007f\""},
        {"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0",
         "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0",
         "\"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\""}, // UTF-8 as it is
        {"\xCE\xF8\xE8\xE1\xEA\xE0", "\xCE\xF8\xE8\xE1\xEA\xE0",
         "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""}, // cp1251
        {"\xE2\x82", "\xE2\x82", "\"\\ufffd\\ufffd\""},     // cut short
        {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80",
         "\"\\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\\ufffd\\ufffd\""}, // overlong, surrogate, too
                                                                                   // high
        {"\xF0\x9F\x94\x8C", "\xF0\x9F\x94\x8C", "\"\xF0\x9F\x94\x8C\""},
        {std::string("nul\0", 4), "nul?", "\"nul\\u0000\""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CtlOneLine(c.Text), c.OneLine) << c.Text;
        EXPECT_EQ(CtlJsonString(c.Text), c.Json) << c.Text;
    }
}

// The order is one of gravity, not of number: CTL_FAILED is exit 1 and still outranks usage (2)
// and the time limit (3), so taking the larger number would be wrong. Both loops run over the
// whole list, so each pair is tried both ways round.
TEST(CtlWorseCode, AFailedDeviceAboveACheckAboveATimeLimitAboveABadLine) {
    const int order[] = {CTL_DONE, CTL_USAGE, CTL_TIME_LIMIT, CTL_CHECK_FAILED, CTL_FAILED};
    for (std::size_t a = 0; a < std::size(order); ++a)
        for (std::size_t b = 0; b < std::size(order); ++b)
            EXPECT_EQ(CtlWorseCode(order[a], order[b]), order[std::max(a, b)]) << order[a] << " " << order[b];
}

// ---- runs over the fake port ----

struct TRunResult {
    int Code = -1;
    std::string Out, Err;
};

// Each test gets its own fake system and host from gtest, so registers, queued opens and input do
// not carry over. A test that needs a second run makes its own pair instead of calling Run again.
class CtlRunLines : public testing::Test {
protected:
    // One open is queued, with a valid handle and error 0, so the driver's device is there unless
    // a test replaces the queue before its run.
    CtlRunLines() { Os.Opens.Next = {{FAKE_DEVICE, 0}}; }

    // line: lptctl's own arguments, "run x.txt --keep-going"
    TRunResult Run(const std::string& line, std::ostream* out = nullptr) {
        std::ostringstream text, err;
        TRunResult result;
        // A command line that does not parse throws TCtlUsageError out of Run before anything is
        // opened. With a stream from the caller, result.Out stays empty, and the test must look at
        // that stream itself.
        result.Code = RunCtl(ParseCtlCommandLine(Words(line)), Os, Host, nullptr, out ? *out : text, err);
        result.Out = text.str();
        result.Err = err.str();
        return result;
    }

    std::size_t DeviceOpens() const {
        // Kept in a local so that begin and end belong to the same vector.
        const auto calls = Os.Calls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            // Compares only the start of the call's text, so the arguments after the device's name
            // do not matter.
            return c.rfind("CreateFileA(\\\\.\\LptAccessAgent", 0) == 0;
        });
    }

    TFakeOs Os;
    TFakeHost Host;
};

TEST_F(CtlRunLines, ARunOfSeveralLinesIsOneConnectionAndOneProbeWithAStatusAfterEachLine) {
    Host.Files["bench.txt"] = "set 2 high\nget data\n# the strobe\n\ntoggle 2\nget status\nports\n";
    const TRunResult run = Run("run bench.txt");
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    EXPECT_EQ(run.Out, "@0 0\n@1 0\ndata $01\n@2 0\n@5 0\nstatus $78\n@6 0\n$378\n@7 0\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(DeviceOpens(), 1u);
    const std::size_t probe = test::StartTransfers("run", nullptr);
    // set and toggle each read the data register and then write it, each get reads once, and ports
    // adds no transfer of its own: 2 + 1 + 2 + 1.
    EXPECT_EQ(Os.Transfers().size(), probe + 2 + 1 + 2 + 1) << "one probe, then the lines' own transfers";
}

TEST_F(CtlRunLines, InJsonEachStatusIsAnObjectAndItsErrorAJsonString) {
    Host.Input = {"get status\nwatch --until 10=low --for 0.02 --every 10\n"};
    const TRunResult run = Run("run - --json --port $378");
    EXPECT_EQ(run.Code, CTL_TIME_LIMIT);
    EXPECT_EQ(run.Out, "{\"line\":0,\"code\":0}\n"
                       "{\"port\":\"$378\",\"register\":\"status\",\"value\":120}\n"
                       "{\"line\":1,\"code\":0}\n"
                       "{\"time\":0.000,\"port\":\"$378\",\"pin\":10,\"level\":\"high\",\"start\":true}\n"
                       "{\"time\":0.000,\"port\":\"$378\",\"pin\":11,\"level\":\"high\",\"start\":true}\n"
                       "{\"time\":0.000,\"port\":\"$378\",\"pin\":12,\"level\":\"high\",\"start\":true}\n"
                       "{\"time\":0.000,\"port\":\"$378\",\"pin\":13,\"level\":\"high\",\"start\":true}\n"
                       "{\"time\":0.000,\"port\":\"$378\",\"pin\":15,\"level\":\"high\",\"start\":true}\n"
                       "{\"line\":2,\"code\":3,\"error\":\"pin 10 not low within 0.02 s\"}\n");
    // The error output stays plain text under --json; only standard output turns into objects.
    EXPECT_EQ(run.Err, "lptctl: line 2: pin 10 not low within 0.02 s\n");
}

TEST_F(CtlRunLines, TheRunStopsAtTheFirstLineThatFailsWithItsCode) {
    Host.Files["bench.txt"] = "set 2 high\nwatch --until 10=low --for 0.5 --every 100\nset 3 high\n";
    const TRunResult run = Run("run bench.txt --port $378");
    EXPECT_EQ(run.Code, CTL_TIME_LIMIT);
    EXPECT_EQ(run.Out.substr(0, 10), "@0 0\n@1 0\n");
    // The search begins with a line end, so the status must stand at the start of a line, not
    // behind some of watch's output.
    EXPECT_NE(run.Out.find("\n@2 3 pin 10 not low within 0.5 s\n"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("@3"), std::string::npos) << "line 3 not run";
    EXPECT_EQ(run.Err, "lptctl: line 2: pin 10 not low within 0.5 s\n");
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x01) << "pin 3 not set";
}

// With --keep-going every line runs, and the code tells the worst failure.
TEST(CtlRunKeepGoing, EveryLineRunsAndTheRunExitsWithTheWorstCode) {
    struct TCase {
        const char* Lines;
        // Counted from 1 over the waits of the whole run. In both cases that use it, sleep 5 is
        // the first line that waits, so it is the one that fails; blink is refused without
        // waiting.
        std::size_t FailingWait; // 0: none
        int Code;
        const char* Statuses; // the codes of lines 1 on
    } cases[] = {
        {"get\nset 2 high\n", 0, CTL_DONE, "0 0"},
        {"blink\nget\n", 0, CTL_USAGE, "2 0"},
        {"watch --until 10=low --for 0.1\nblink\nget\n", 0, CTL_TIME_LIMIT, "3 2 0"},
        {"blink\nwatch --until 10=low --for 0.1\n", 0, CTL_TIME_LIMIT, "2 3"},
        {"sleep 5\nwatch --until 10=low --for 0.1\nblink\n", 1, CTL_FAILED, "1 3 2"},
        {"blink\nsleep 5\nwatch --until 10=low --for 0.1\nget\n", 1, CTL_FAILED, "2 1 3 0"},
        {"set 2 up\nset 2 high\n", 0, CTL_USAGE, "2 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lines);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        // The lines must come from standard input. In a file, a bad line such as blink would be
        // found before the run and none of the others would be run.
        host.Input = {c.Lines};
        host.FailingWait = c.FailingWait;
        std::ostringstream out, err;
        EXPECT_EQ(
            RunCtl(ParseCtlCommandLine(Words("run --keep-going --port $378")), os, host, nullptr, out, err),
            c.Code);
        std::istringstream lines(out.str());
        std::string statuses;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("@", 0) == 0 && line.rfind("@0 ", 0) != 0) {
                std::istringstream words(line.substr(1));
                std::size_t number = 0;
                int code = 0;
                words >> number >> code;
                statuses += (statuses.empty() ? "" : " ") + std::to_string(code);
            }
        EXPECT_EQ(statuses, c.Statuses) << out.str();
    }
}

// A file is parsed to its end before the connection is made, and --keep-going does not change
// that. So there is no "@0 0" in the output: the bad line's status is all there is.
TEST_F(CtlRunLines, AFileIsCheckedWholeAndABadLineRunsNothing) {
    std::string text;
    // Gives 899 good lines, which puts the bad one at 900, the very end. A reader that ran lines
    // as it parsed them would have driven the port long before reaching it.
    for (int i = 1; i < 900; ++i)
        text += i % 2 ? "set 2 high\n" : "toggle 2\n";
    text += "set 2 hihg\n";
    Host.Files["long.txt"] = text;
    const TRunResult run = Run("run long.txt --keep-going");
    EXPECT_EQ(run.Code, CTL_USAGE);
    EXPECT_EQ(run.Err, "lptctl: line 900: \"hihg\": a level is high or low\n");
    EXPECT_EQ(run.Out, "@900 2 \"hihg\": a level is high or low\n");
    EXPECT_TRUE(Os.Calls().empty()) << "no driver opened, nothing written";
}

TEST_F(CtlRunLines, AFileWithAByteOrderMarkAndCrLfLineEnds) {
    Host.Files["dos.txt"] = "\xEF\xBB\xBFset 2 high\r\n\r\n# pin 3\r\nset 3 high\r\n";
    const TRunResult run = Run("run dos.txt --port $378");
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    EXPECT_EQ(run.Out, "@0 0\n@1 0\n@4 0\n");
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x03);
}

// Standard input is read only once the connection is made, and each line
// runs before the next is read: a bench can wait for a line's status and
// decide what to send next.
TEST_F(CtlRunLines, StandardInputIsRunLineByLineAsItComes) {
    // The first piece ends in the middle of "get data". Its complete line must run at once, while
    // "get da" waits for the next piece.
    Host.Input = {"set 2 high\nget da", "ta\n", "toggle 2\n"};
    std::vector<std::string> seen; // at each read: the device opens and the data register
    // Called at each read, before the lines of that read can run, so it sees only what earlier
    // pieces caused.
    Host.OnRead = [&](std::size_t) {
        seen.push_back(std::to_string(DeviceOpens()) + " " + lpt::LogHex(Os.Peek(LPT2, LPT_DATA), 2));
    };
    const TRunResult run = Run("run --port $378");
    EXPECT_EQ(run.Code, CTL_DONE) << run.Err;
    EXPECT_EQ(seen, (std::vector<std::string>{"1 $00", "1 $01", "1 $01", "1 $00"}));
    EXPECT_EQ(run.Out, "@0 0\n@1 0\ndata $01\n@2 0\n@3 0\n");
}

TEST_F(CtlRunLines, ABadLineOfStandardInputStopsTheRunOrWithKeepGoingIsPassed) {
    Host.Input = {"set 2 high\nset 99 high\nset 3 high\n"};
    const TRunResult stopped = Run("run -");
    EXPECT_EQ(stopped.Code, CTL_USAGE);
    EXPECT_EQ(stopped.Out, "@0 0\n@1 0\n@2 2 \"99\": no output pin (1 to 9, 14, 16, 17)\n");
    EXPECT_EQ(stopped.Err, "lptctl: line 2: \"99\": no output pin (1 to 9, 14, 16, 17)\n");

    TFakeOs os;
    TFakeHost host;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    host.Input = {"set 2 high\n" + std::string(CTL_MAX_LINE + 10, 'x') + "\nset 3 high\n"};
    std::ostringstream out, err;
    EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words("run - --keep-going")), os, host, nullptr, out, err),
              CTL_USAGE);
    EXPECT_EQ(out.str(), "@0 0\n@1 0\n@2 2 longer than 4096 bytes\n@3 0\n");
    EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x03);
}

// Port, JSON, log and --keep-going belong to the run, so a line may not give them, even with the
// value the run already has. An option of the run can also rule out a command: ports takes no
// --port, so it is refused in a run that has one.
TEST(CtlRunLine, TakesTheCommandsWordsAndRefusesWhatHoldsForTheWholeRun) {
    struct TCase {
        const char* Run;
        const char* Line;
        const char* Shown; // in the message; null: taken
    } cases[] = {
        {"run", "wave 2 10 --count 3", nullptr},
        {"run", "watch --until 10=low --for 0.5 --every 5", nullptr},
        {"run --port $378", "sleep 10", nullptr},
        {"run", "ports", nullptr},
        {"run", "set 2 high --port $378", "\"--port\" holds for the whole run"},
        {"run --port $378", "get --port $378", "\"--port\" holds for the whole run"},
        {"run", "get --json", "\"--json\" holds for the whole run"},
        {"run", "get --log x.log", "\"--log\" holds for the whole run"},
        {"run", "get --keep-going", "\"--keep-going\" holds for the whole run"},
        {"run --vcd a.vcd", "watch --vcd b.vcd", "\"--vcd\" holds for the whole run"},
        {"run --vcd a.vcd", "watch --every 0 --for 1", nullptr},
        {"run", "run x.txt", "no run within a run"},
        {"run", "get --help", "\"--help\": no help on a line of a run"},
        {"run --port $278", "ports", "the run's \"--port\" is no option of ports"},
        {"run", "blink", "\"blink\": no such command"},
        {"run", "get pins data", "\"data\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Run) + " / " + c.Line);
        // Outside the try, so that a run's command line that is refused fails the test instead of
        // passing for a refusal of the line.
        const TCtlCommand run = ParseCtlCommandLine(Words(c.Run));
        try {
            ParseCtlRunLine(Words(c.Line), run);
            EXPECT_EQ(c.Shown, nullptr) << "taken";
        } catch (const TCtlUsageError& e) {
            // Must stop the test here: searching for a null pointer in the next line would be
            // undefined behaviour.
            ASSERT_NE(c.Shown, nullptr) << e.Message;
            EXPECT_NE(e.Message.find(c.Shown), std::string::npos) << e.Message;
        }
    }
}

TEST(CtlRunCommandLine, ReadsTheFileAndTheRunsOptions) {
    struct TCase {
        const char* Line;
        // Empty stands for standard input, whether the command line says "-" or names no file at
        // all.
        const char* File;
        bool KeepGoing, Json, HasPort;
    } cases[] = {
        {"run", "", false, false, false},
        {"run -", "", false, false, false},
        {"run bench.txt --keep-going", "bench.txt", true, false, false},
        {"--json run - --port $378 --keep-going", "", true, true, true},
    };
    for (const TCase& c : cases) {
        const TCtlCommand run = ParseCtlCommandLine(Words(c.Line));
        EXPECT_EQ(run.Kind, TCtlCommandKind::Run) << c.Line;
        EXPECT_EQ(run.RunFile, c.File) << c.Line;
        EXPECT_EQ(run.KeepGoing, c.KeepGoing) << c.Line;
        EXPECT_EQ(run.Json, c.Json) << c.Line;
        EXPECT_EQ(run.HasPort, c.HasPort) << c.Line;
    }
    // The two options exist, but for other commands: --keep-going for run and --count for wave.
    // The first entry fails for its second file name.
    for (const char* refused : {"run a b", "get --keep-going", "run --count 3"})
        EXPECT_THROW(ParseCtlCommandLine(Words(refused)), TCtlUsageError) << refused;
}

// A pulse that Ctrl+C cuts short still puts its pin back, and the run ends
// there with exit 5: the line after it is not run.
TEST_F(CtlRunLines, CtrlCInAPulseEndsTheRunWithThePinBack) {
    Host.Files["pulse.txt"] = "set 3 high\npulse 2 250\nset 4 high\n";
    // set does not wait, so the first wait is the pulse's own, and Ctrl+C comes while pin 2 is
    // away from its level.
    Host.OnWait = [this](std::size_t) { Host.Interrupt(); };
    const TRunResult run = Run("run pulse.txt --port $378");
    EXPECT_EQ(run.Code, CTL_INTERRUPTED);
    EXPECT_EQ(run.Out,
              "@0 0\n@1 0\n@2 5 the pulse of pin 2 of $378 was cut short by Ctrl+C; the pin is back\n");
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x02) << "pin 2 back low, pin 3 high, pin 4 never set";
}

TEST_F(CtlRunLines, CtrlCBetweenLinesEndsTheRunWithExitFive) {
    struct TCase {
        const char* Name;
        const char* Line;
        const char* Err;
    } cases[] = {
        {"a file, in a line's transfer", "run pulse.txt --port $378",
         "lptctl: the run stopped by Ctrl+C after line 1\n"},
        {"standard input, waiting for a line", "run - --port $378",
         "lptctl: the run stopped by Ctrl+C after line 1\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        host.Files["pulse.txt"] = "set 2 high\nset 3 high\n";
        host.Input = {"set 2 high\n", "set 3 high\n"};
        // The count lives in the lambda, hence mutable, and begins at 0 for each case because each
        // has its own TFakeOs.
        os.AfterDeviceCall = [&host, n = 0]() mutable {
            if (++n == 3) // set 2's write, after the port's presence and set's read
                host.Interrupt();
        };
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), CTL_INTERRUPTED);
        EXPECT_EQ(out.str(), "@0 0\n@1 0\n");
        EXPECT_EQ(err.str(), c.Err);
        EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x01) << "pin 3 never set";
    }
}

// A lone wave keeps its code after Ctrl+C; in a run the same cut ends the
// run with 5.
TEST_F(CtlRunLines, AWaveCutByCtrlCInARunIsExitFive) {
    Host.Input = {"wave 2 10 --count 100\nget\n"};
    // By the fourth wait three toggles are done, which the wave's own summary must say. That
    // summary is still printed before the line's status.
    Host.OnWait = [this](std::size_t n) {
        if (n == 4)
            Host.Interrupt();
    };
    const TRunResult run = Run("run --port $378");
    EXPECT_EQ(run.Code, CTL_INTERRUPTED);
    EXPECT_EQ(run.Out, "@0 0\nwave: pin 2, 3 toggles, stopped by Ctrl+C\n@1 5 stopped by Ctrl+C\n");
    EXPECT_EQ(run.Err, "lptctl: line 1: stopped by Ctrl+C\n");
}

TEST_F(CtlRunLines, TheConnectionIsLineZeroAndItsFailureEndsTheRun) {
    struct TCase {
        const char* Name;
        std::function<void(TFakeOs&, TFakeHost&)> Setup;
        const char* Line;
        int Code;
        const char* Out;
    } cases[] = {
        {"an empty run", nullptr, "run -", CTL_DONE, "@0 0\n"},
        {"no device",
         [](TFakeOs& os, TFakeHost&) {
             // Both opens fail, so a second try finds no device either. This replaces the good
             // open queued before Setup is called.
             os.Opens.Next = {{INVALID_HANDLE, 2}, {INVALID_HANDLE, 2}};
         },
         "run -", CTL_FAILED,
         "@0 1 the port driver's device \\\\.\\LptAccessAgent cannot be opened: error 2: text of 2\n"},
        {"no file", nullptr, "run none.txt", CTL_FAILED,
         "@0 1 the run's file none.txt cannot be read: error 2: text of 2\n"},
        {"standard input cannot be read",
         [](TFakeOs&, TFakeHost& host) {
             // The line read before the error still runs and gets its status. The error is then
             // told under number 2, the line that could not be read.
             host.Input = {"get data\n"};
             host.InputError = 6;
         },
         "run --port $378", CTL_FAILED,
         "@0 0\ndata $00\n@1 0\n@2 1 standard input cannot be read: error 6: text of 6\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOs os;
        TFakeHost host;
        os.Opens.Next = {{FAKE_DEVICE, 0}};
        // Calling an empty std::function would throw, and two of the cases have no Setup.
        if (c.Setup)
            c.Setup(os, host);
        std::ostringstream out, err;
        EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words(c.Line)), os, host, nullptr, out, err), c.Code);
        EXPECT_EQ(out.str(), c.Out);
    }
}

// The port named for a run is told once: absent, every line that drives
// it fails with the same message, and it is not probed again.
TEST_F(CtlRunLines, AnAbsentPortIsProbedOnceAndFailsEveryLineThatDrivesIt) {
    Host.Input = {"set 2 high\nsleep 5\nget\n"};
    const TRunResult run = Run("run --port $278 --keep-going");
    EXPECT_EQ(run.Code, CTL_FAILED);
    const std::string absent =
        "port $278 is absent: its registers read $FF, and its data register keeps nothing "
        "written to it";
    EXPECT_EQ(run.Out, "@0 0\n@1 1 " + absent + "\n@2 0\n@3 1 " + absent + "\n");
    const auto transfers = Os.Transfers();
    EXPECT_EQ(std::count_if(transfers.begin(), transfers.end(),
                            [](const lpt::TFakeTransfer& t) { return t.Write; }),
              4)
        << "one probe of $278: $00, $55, $AA and the restore";
}

TEST_F(CtlRunLines, AStatusThatCannotBeWrittenEndsTheRun) {
    Host.Input = {"set 2 high\nset 3 high\n"};
    TClosingPipe pipe(7); // "@0 0\n" and part of "@1 0\n"
    std::ostream out(&pipe);
    const TRunResult run = Run("run --port $378", &out);
    EXPECT_EQ(run.Code, CTL_FAILED);
    EXPECT_EQ(run.Err, "lptctl: standard output cannot be written\n");
    EXPECT_EQ(Os.Peek(LPT2, LPT_DATA), 0x01) << "line 2 not run";

    // A command's own output that fails is that line's failure, told once.
    TFakeOs os;
    TFakeHost host;
    os.Opens.Next = {{FAKE_DEVICE, 0}};
    host.Input = {"get data\nset 2 high\n"};
    TClosingPipe closing(8); // "@0 0\n" and part of "data $00\n"
    std::ostream cut(&closing);
    std::ostringstream err;
    EXPECT_EQ(RunCtl(ParseCtlCommandLine(Words("run --port $378 --keep-going")), os, host, nullptr, cut, err),
              CTL_FAILED);
    EXPECT_EQ(err.str(), "lptctl: line 1: standard output cannot be written\n");
    EXPECT_EQ(os.Peek(LPT2, LPT_DATA), 0x00) << "the run ends there, --keep-going or not";
}

} // namespace
} // namespace ctl
