// The program's command line: the log switch in its three spellings, words
// split the way Windows programs split them, and every malformed line told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace ui {
namespace {

TEST(CommandLine, SplitsWordsTheWindowsWay) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Words;
    };
    const TCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"/log a.log", {"/log", "a.log"}},
        {R"(/log "C:\Program Files\lpt test.log")", {"/log", R"(C:\Program Files\lpt test.log)"}},
        {R"(/log C:\dir\a.log)", {"/log", R"(C:\dir\a.log)"}},
        // A quoted folder ending in a backslash: 2n backslashes and a quote.
        {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"(x"y z"w)", {"xy zw"}},
        {R"("")", {""}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> words;
        EXPECT_TRUE(SplitCommandLine(c.Text, words)) << c.Text;
        EXPECT_EQ(words, c.Words) << c.Text;
    }
    std::vector<std::string> words;
    EXPECT_FALSE(SplitCommandLine(R"(/log "C:\open)", words));
}

TEST(CommandLine, TakesTheLogSwitchOrTellsWhatIsWrong) {
    struct TCase {
        const char* Text;
        const char* LogPath;
        const char* Error;
    };
    const TCase cases[] = {
        {"", "", ""},
        {"/log C:\\x.log", "C:\\x.log", ""},
        {"-log x.log", "x.log", ""},
        {"--log x.log", "x.log", ""},
        {"/LOG x.log", "x.log", ""},
        {R"(--log "C:\my logs\x.log")", R"(C:\my logs\x.log)", ""},
        {"/log", "", "/log needs a file name"},
        {"/log \"\"", "", "/log needs a file name"},
        {"/log a /log b", "", "/log given twice"},
        {"/log a extra", "", "unknown argument \"extra\""},
        {"/verbose", "", "unknown argument \"/verbose\""},
        {"---log x", "", "unknown argument \"---log\""},
        {"/logfile x", "", "unknown argument \"/logfile\""},
        {"/log \"x", "", "a double quote is not closed"},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Text);
        EXPECT_EQ(line.LogPath, c.LogPath) << c.Text;
        EXPECT_EQ(line.Error, c.Error) << c.Text;
    }
}

TEST(CommandLine, TheBoxSaysWhatWasWrongAndThatTheProgramStarts) {
    const std::string text = CommandLineMessage(ParseCommandLine("/verbose"));
    EXPECT_NE(text.find("unknown argument \"/verbose\""), std::string::npos) << text;
    EXPECT_NE(text.find("lpttest.exe [/log FILE]"), std::string::npos) << text;
    EXPECT_NE(text.find("starts without a diagnostic log"), std::string::npos) << text;
}

} // namespace
} // namespace ui
