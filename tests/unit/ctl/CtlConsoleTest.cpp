// What lptctl's console entry rests on, natively: its answer to each of the
// console's control events, and the conversions that carry the system's
// texts to a console as Unicode and to a file or pipe as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "LptCtlConsole.h"
#include "LptCtlText.h"

namespace ctl {
namespace {

TEST(CtlConsoleEvent, CtrlCBreakAndCloseEndTheRunAndWaitForItsCleanUpTheRestAreNotOurs) {
    struct TCase {
        std::uint32_t Event;
        bool Interrupt;
        std::uint32_t WaitMs;
        bool Handled;
    } cases[] = {
        {CTL_CTRL_C_EVENT, true, 4000, true},
        {CTL_CTRL_BREAK_EVENT, true, 4000, true},
        {CTL_CTRL_CLOSE_EVENT, true, 4000, true},
        {3, false, 0, false},
        {4, false, 0, false},
        {CTL_CTRL_LOGOFF_EVENT, false, 0, false},
        {CTL_CTRL_SHUTDOWN_EVENT, false, 0, false},
        {7, false, 0, false},
        {0xFFFFFFFF, false, 0, false},
    };
    for (const TCase& c : cases) {
        const TCtlConsoleAction action = CtlConsoleAction(c.Event);
        EXPECT_EQ(action.Interrupt, c.Interrupt) << c.Event;
        EXPECT_EQ(action.WaitMs, c.WaitMs) << c.Event;
        EXPECT_EQ(action.Handled, c.Handled) << c.Event;
    }
    EXPECT_LT(CTL_CLEAN_UP_WAIT_MS, 5000u) << "within the time Windows gives a closed console's process";
}

// "Ошибка" (error) and friends, as FormatMessageW gives them.
TEST(CtlText, TheSystemsWideTextsInUtf8AndBack) {
    struct TCase {
        std::u16string Utf16;
        std::string Utf8;
    } cases[] = {
        {u"", ""},
        {u"Access is denied.", "Access is denied."},
        {u"\u041e\u0448\u0438\u0431\u043a\u0430", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F50C", "\xF0\x9F\x94\x8C"},
        {u"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CtlUtf8(c.Utf16), c.Utf8);
        EXPECT_EQ(CtlUtf16(c.Utf8), c.Utf16) << c.Utf8;
    }
    // A surrogate without its pair, and bytes of no sequence.
    EXPECT_EQ(CtlUtf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}), "a\xEF\xBF\xBD"
                                                                                       "b\xEF\xBF\xBD");
    EXPECT_EQ(CtlUtf16("\xCE\xF8 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80"),
              u"\ufffd\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd \ufffd\ufffd\ufffd\ufffd");
    EXPECT_EQ(CtlUtf16("cut \xE2\x82"), u"cut \ufffd\ufffd");
}

// A console's writes come as the stream's buffer fills: a character cut
// between two waits for the next, whatever the cut.
TEST(CtlText, Utf8InPiecesIsTheSameUtf16AsWhole) {
    const std::string text = "a\xD0\x9E\xE2\x82\xAC\xF0\x9F\x94\x8C\xCE\xE2\x82 z\xF0\x9F";
    const std::u16string whole = CtlUtf16(text);
    for (std::size_t a = 0; a <= text.size(); ++a)
        for (std::size_t b = a; b <= text.size(); ++b) {
            std::string pending;
            std::u16string pieces = CtlUtf16(text.substr(0, a), &pending);
            pieces += CtlUtf16(text.substr(a, b - a), &pending);
            pieces += CtlUtf16(text.substr(b), &pending);
            pieces += CtlUtf16(pending);
            EXPECT_EQ(pieces, whole) << a << " " << b;
        }
    std::string pending;
    EXPECT_EQ(CtlUtf16("x\xF0\x9F\x94", &pending), u"x");
    EXPECT_EQ(pending, "\xF0\x9F\x94");
    // The three no longer begin a character, and \xCE begins the next one.
    EXPECT_EQ(CtlUtf16("\xCE", &pending), u"\ufffd\ufffd\ufffd");
    EXPECT_EQ(pending, "\xCE");
}

TEST(CtlText, ASystemTextIsOneLineWithoutItsLineEnds) {
    struct TCase {
        const char* Text;
        const char* Line;
    } cases[] = {
        {"Access is denied.\r\n", "Access is denied."},
        {"The device is not ready.\r\n", "The device is not ready."},
        {"First line.\r\nSecond line.\r\n", "First line. Second line."},
        {"  padded \t\r\n", "padded"},
        {"", ""},
        {"\r\n", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CtlSystemText(c.Text), c.Line) << c.Text;
}

} // namespace
} // namespace ctl
