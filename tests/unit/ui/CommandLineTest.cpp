// The program's command line: the log switch in its three spellings, words
// split the way Windows programs split them, every other word ignored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Cp1251.h"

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

TEST(CommandLine, TakesTheLogSwitchAndIgnoresEveryOtherWord) {
    struct TCase {
        const char* Text;
        const char* LogPath;
        std::vector<std::string> Ignored;
    };
    const TCase cases[] = {
        {"", "", {}},
        {"/log C:\\x.log", "C:\\x.log", {}},
        {"-log x.log", "x.log", {}},
        {"--log x.log", "x.log", {}},
        {"/LOG x.log", "x.log", {}},
        {R"(--log "C:\my logs\x.log")", R"(C:\my logs\x.log)", {}},
        // What a shortcut or a launcher may add stands in no one's way.
        {"/verbose", "", {"/verbose"}},
        {"/log a extra", "a", {"extra"}},
        {"-psn_0_1234 /log a", "a", {"-psn_0_1234"}},
        {"---log x", "", {"---log", "x"}},
        {"/logfile x", "", {"/logfile", "x"}},
        // A /log without a file is no log; the first /log with one is.
        {"/log", "", {"/log"}},
        {"/log \"\"", "", {"/log", ""}},
        {"/log \"\" /log b", "b", {"/log", ""}},
        {"/log a /log b", "a", {"/log", "b"}},
        // A quote left open runs to the end of the line.
        {R"(/log "C:\my logs\x.log)", R"(C:\my logs\x.log)", {}},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Text);
        EXPECT_EQ(line.LogPath, c.LogPath) << c.Text;
        EXPECT_EQ(line.Ignored, c.Ignored) << c.Text;
    }
}

// The box of a log that cannot be opened is in the window's language and
// names the file and why.
TEST(CommandLine, ALogThatCannotBeOpenedIsToldInTheWindowsLanguage) {
    struct TCase {
        std::uint32_t Error;
        std::string_view Reason;
    };
    const TCase cases[] = {
        {3, "нет такой папки"_cp},
        {5, "нет доступа"_cp},
        {32, "файл занят другой программой"_cp},
        {123, "недопустимое имя файла"_cp},
        {222, "это не файл на диске, а устройство или канал"_cp},
        {1117, "ошибка Windows"_cp},
    };
    for (const TCase& c : cases) {
        const std::string text = LogNotOpenedMessage("Q:\\x.log", c.Error);
        const std::string expected = std::string("Не удалось открыть диагностический журнал Q:\\x.log: "_cp) +
                                     std::string(c.Reason) + std::string(" (код "_cp) +
                                     std::to_string(c.Error) +
                                     std::string(").\n\nПрограмма работает без журнала."_cp);
        EXPECT_EQ(text, expected) << c.Error;
    }
}

} // namespace
} // namespace ui
