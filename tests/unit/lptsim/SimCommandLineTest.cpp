// lptsim.exe's command line as it is read, and the log lines it prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "LptLogLines.h"
#include "LptsimCli.h"

namespace lpt {
namespace {

TEST(SimCommandLine, ReadsEachCommandsArguments) {
    TSimCommand c = ParseCommandLine({"status", "0x378", "$5F"});
    EXPECT_EQ(c.Kind, TSimCommandKind::Poke);
    EXPECT_EQ(c.Address, 0x379u);
    EXPECT_EQ(c.Value, 0x5Fu);

    c = ParseCommandLine({"fail", "3", "31"});
    EXPECT_EQ(c.Failure.Count, 3u);
    EXPECT_EQ(c.Failure.Status, LPTSIM_STATUS_FROM_WIN32(31));
    c = ParseCommandLine({"fail", "1", "0xC0000185"});
    EXPECT_EQ(static_cast<unsigned>(c.Failure.Status), 0xC0000185u);
    c = ParseCommandLine({"fail", "--rate", "100"});
    EXPECT_EQ(c.Kind, TSimCommandKind::FailRate);
    EXPECT_EQ(c.FailureRate.PerMille, 100u);
    EXPECT_EQ(c.FailureRate.Status, LPTSIM_STATUS_FROM_WIN32(LPTSIM_DEFAULT_FAILURE_ERROR));
    EXPECT_EQ(c.FailureRate.Seed, 1u);
    c = ParseCommandLine({"fail", "--rate", "1000", "31", "0x2A"});
    EXPECT_EQ(c.FailureRate.Status, LPTSIM_STATUS_FROM_WIN32(31));
    EXPECT_EQ(c.FailureRate.Seed, 42u);

    c = ParseCommandLine({"ports", "--save", "5"});
    EXPECT_TRUE(c.HasMask && c.Save);
    EXPECT_EQ(c.Mask, 5u);

    c = ParseCommandLine({"log", "--from", "12", "--clear"});
    EXPECT_EQ(c.From, 12u);
    EXPECT_TRUE(c.Clear);

    c = ParseCommandLine({"load", "C:\\x\\LPTWDMIO.SYS"});
    EXPECT_EQ(c.Service, LPTSIM_DEFAULT_SERVICE);
}

TEST(SimCommandLine, ReadsAPlugWithItsFaultAndAQuirk) {
    struct TCase {
        std::vector<std::string> Args;
        LPTSIM_PLUG Plug;
    };
    const TCase cases[] = {
        {{"plug", "none"}, {0, LPT_FAULT_NONE, 0, 0}},
        {{"plug", "data"}, {1, LPT_FAULT_NONE, 0, 0}},
        {{"plug", "control"}, {2, LPT_FAULT_NONE, 0, 0}},
        {{"plug", "data", "--stuck", "13=low"}, {1, LPT_FAULT_STUCK_LOW, 13, 0}},
        {{"plug", "control", "--stuck", "$11=high"}, {2, LPT_FAULT_STUCK_HIGH, 17, 0}},
        {{"plug", "data", "--short", "3,4"}, {1, LPT_FAULT_SHORT, 3, 4}},
        {{"plug", "none", "--short", "1,17"}, {0, LPT_FAULT_SHORT, 1, 17}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[1] + (c.Args.size() > 2 ? " " + c.Args[3] : ""));
        const TSimCommand command = ParseCommandLine(c.Args);
        EXPECT_EQ(command.Kind, TSimCommandKind::Plug);
        EXPECT_EQ(command.Plug.Plug, c.Plug.Plug);
        EXPECT_EQ(command.Plug.Fault, c.Plug.Fault);
        EXPECT_EQ(command.Plug.Pin, c.Plug.Pin);
        EXPECT_EQ(command.Plug.Other, c.Plug.Other);
    }
    const std::pair<const char*, unsigned> quirks[] = {
        {"none", LPTSIM_QUIRK_NONE},
        {"write-elsewhere", LPTSIM_QUIRK_WRITE_ELSEWHERE},
        {"read-unchanged", LPTSIM_QUIRK_READ_UNCHANGED},
        {"first-record-only", LPTSIM_QUIRK_FIRST_RECORD_ONLY},
    };
    for (const auto& [word, quirk] : quirks) {
        const TSimCommand command = ParseCommandLine({"quirk", word});
        EXPECT_EQ(command.Kind, TSimCommandKind::Quirk);
        EXPECT_EQ(command.Quirk, quirk) << word;
    }
}

TEST(SimCommandLine, RefusesWhatItCannotActOn) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"peek"},
        {"peek", "0x10000"},
        {"peek", "-1"},
        {"peek", " 1"},
        {"poke", "0x378", "256"},
        {"status", "0xFFFF", "1"},
        {"ports", "8"},
        {"ports", "--save"},
        {"ports", "1", "2"},
        {"fail", "1", "0"},
        {"fail", "0x100000000"},
        {"fail", "--rate"},
        {"fail", "--rate", "1001"},
        {"fail", "--rate", "100", "0"},
        {"fail", "--rate", "100", "31", "1", "2"},
        {"log", "--from"},
        {"log", "--from", "18446744073709551616"},
        {"state", "x"},
        {"load"},
        {"unload", "a", "b"},
        {"plug"},
        {"plug", "parallel"},
        {"plug", "data", "--stuck"},
        {"plug", "data", "--stuck", "13"},
        {"plug", "data", "--stuck", "13=up"},
        {"plug", "data", "--stuck", "18=low"},
        {"plug", "data", "--stuck", "0=low"},
        {"plug", "data", "--short", "3"},
        {"plug", "data", "--short", "3,3"},
        {"plug", "data", "--short", "3,25"},
        {"plug", "data", "--bent", "3"},
        {"plug", "data", "--short", "3,4", "x"},
        {"quirk"},
        {"quirk", "slow"},
        {"quirk", "none", "none"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + ' ';
        SCOPED_TRACE(line);
        EXPECT_THROW(ParseCommandLine(args), TUsageError);
    }
}

// A number has one prefix at most: what strtoull would take after a second
// one (0x0x10 read as 0x10) is a typing error, not a value. The message
// shows the word as it was given.
TEST(SimCommandLine, NumbersTakeOnePrefixAtMost) {
    const std::vector<std::string> refused = {"0x0x10", "$0x10", "0X0x10", "$$10",  "0x$10", "$0X10",
                                              "0x",     "$",     "0x 1",   "0x+1",  "0x-1",  "$1g",
                                              "1x10",   "0b101", "10h",    "0x10 ", "+1"};
    for (const std::string& word : refused) {
        SCOPED_TRACE(word);
        try {
            ParseNumber(word, ~0ull);
            ADD_FAILURE() << "accepted";
        } catch (const TUsageError& e) {
            EXPECT_NE(e.Message.find(word), std::string::npos) << e.Message;
        }
        EXPECT_THROW(ParseCommandLine({"peek", word}), TUsageError);
    }
    const std::pair<std::string, unsigned long long> accepted[] = {
        {"0", 0},      {"010", 10},      {"0x10", 0x10}, {"0X1f", 0x1F}, {"$10", 0x10},
        {"$ff", 0xFF}, {"0x0010", 0x10}, {"$00", 0},     {"0x0", 0},     {"18446744073709551615", ~0ull},
    };
    for (const auto& [word, value] : accepted)
        EXPECT_EQ(ParseNumber(word, ~0ull), value) << word;
}

// GetFullPathNameA as Windows answers a path whose full form is 300
// characters: the size it needs, and nothing written.
unsigned long NeedsMore(const char*, unsigned long, char*) {
    return 301;
}
unsigned long Resolves(const char*, unsigned long size, char* buffer) {
    const std::string full = "C:\\drivers\\LPTWDMIO.SYS";
    if (size <= full.size())
        return static_cast<unsigned long>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return static_cast<unsigned long>(full.size());
}
unsigned long Fails(const char*, unsigned long, char*) {
    return 0;
}

TEST(SimCommandLine, LoadsOnlyAFullPathThatFitsItsBuffer) {
    std::string full = "unchanged";
    EXPECT_THROW(FullDriverPath("LPTWDMIO.SYS", NeedsMore, full), TUsageError);
    EXPECT_EQ(full, "unchanged");
    EXPECT_FALSE(FullDriverPath("LPTWDMIO.SYS", Fails, full));
    EXPECT_TRUE(FullDriverPath("LPTWDMIO.SYS", Resolves, full));
    EXPECT_EQ(full, "C:\\drivers\\LPTWDMIO.SYS");
}

// unload checks the file the kernel would load for the service, whatever
// form of path it was registered with.
TEST(SimCommandLine, DriverImagePathIsTheFileTheKernelLoads) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\run\\LPTWDMIO.SYS", "C:\\run\\LPTWDMIO.SYS"},
        {"\\??\\C:\\run\\LPTWDMIO.SYS", "C:\\run\\LPTWDMIO.SYS"},
        {"\\??\\UNC\\server\\share\\x.sys", "\\\\server\\share\\x.sys"},
        {"\\SystemRoot\\System32\\drivers\\lptsim.sys", "C:\\windows\\System32\\drivers\\lptsim.sys"},
        {"\\systemroot\\lptsim.sys", "C:\\windows\\lptsim.sys"},
        {"System32\\DRIVERS\\lptsim.sys", "C:\\windows\\System32\\DRIVERS\\lptsim.sys"},
        {"lptsim.sys", "C:\\windows\\lptsim.sys"},
        {"\"C:\\Program Files\\lpttest\\LPTWDMIO.SYS\"", "C:\\Program Files\\lpttest\\LPTWDMIO.SYS"},
        {"\\\\server\\share\\x.sys", "\\\\server\\share\\x.sys"},
    };
    for (const auto& [image, file] : cases) {
        EXPECT_EQ(DriverImageFile(image, "C:\\windows"), file) << image;
        EXPECT_EQ(DriverImageFile(image, "C:\\windows\\"), file) << image;
    }
    EXPECT_EQ(DriverImageFile("\\SystemRoot\\x.sys", "C:\\"), "C:\\x.sys");
}

LPTSIM_LOG_HEADER Header(unsigned long long first, unsigned count, unsigned long long total) {
    return {first, total, 1000000, count, LPTSIM_LOG_CAPACITY};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The ring keeps the newest entries only: what it overwrote before a page
// was read is said, not skipped in silence.
TEST(SimLogLines, EntriesLostToTheRingAreCounted) {
    const LPTSIM_LOG_ENTRY entries[2] = {{1000, 1, 0, 1, 0x20, 0x5A, LPTSIM_KIND_WRITE, 0},
                                         {2000, 2, 0, 1, 0x32, 0xFF, LPTSIM_KIND_READ, LPTSIM_FLAG_ABSENT}};
    TLogPrinter printer(0);
    std::vector<std::string> lines = Lines(printer.Page(Header(0, 2, 2), entries, 2));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "# total 2 first 0 frequency 1000000",
                         "# time_us call kind address io value status flags",
                         "1000.0 1 W 0x20 0x378 0x5A 0x00000000 -",
                         "2000.0 2 R 0x32 0x27A 0xFF 0x00000000 absent",
                     }));
    // The next page was asked from entry 2 on; the ring had moved on to 70002.
    lines = Lines(printer.Page(Header(70002, 1, 70003), entries, 1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "# lost 70000 entries to the ring");
    // A page that follows on says nothing more.
    EXPECT_EQ(Lines(printer.Page(Header(70003, 0, 70003), entries, 0)).size(), 0u);

    // Asked from an entry the ring no longer holds: lost before the first page.
    TLogPrinter late(5);
    lines = Lines(late.Page(Header(65541, 0, 131077), entries, 0));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "# lost 65536 entries to the ring");
}

} // namespace
} // namespace lpt
