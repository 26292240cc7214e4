// lptsim.exe's command line as it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lptsimcli.h"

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

    c = ParseCommandLine({"ports", "--save", "5"});
    EXPECT_TRUE(c.HasMask && c.Save);
    EXPECT_EQ(c.Mask, 5u);

    c = ParseCommandLine({"log", "--from", "12", "--clear"});
    EXPECT_EQ(c.From, 12u);
    EXPECT_TRUE(c.Clear);

    c = ParseCommandLine({"load", "C:\\x\\LPTWDMIO.SYS"});
    EXPECT_EQ(c.Service, LPTSIM_DEFAULT_SERVICE);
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
        {"log", "--from"},
        {"log", "--from", "18446744073709551616"},
        {"state", "x"},
        {"load"},
        {"unload", "a", "b"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + ' ';
        SCOPED_TRACE(line);
        EXPECT_THROW(ParseCommandLine(args), TUsageError);
    }
}

} // namespace
} // namespace lpt
