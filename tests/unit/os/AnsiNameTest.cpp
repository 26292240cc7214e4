// The program's ANSI name in every code page a Windows may run with: the
// conversions made as Windows makes them (including what it refuses), the
// folders a PC may hold the program in.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AnsiName.h"

namespace lpt {
namespace {

// Feeds AnsiExeName four program paths under three code pages and checks the ANSI name, its UTF-8
// twin and the flags used, then tests Utf8Of by itself. The fake stands in for the conversion
// calls: the test sets its code page and short names first, and reads its count of refused calls
// afterwards. Each case gets a fresh fake, so neither names nor counts carry over.
constexpr std::uint32_t WC_ERR_INVALID_CHARS = 0x80;

// Code pages 1251, 1252 and UTF-8 with Windows' rules: a single-byte page
// puts its default character for what it lacks and says so; UTF-8 takes no
// flag but WC_ERR_INVALID_CHARS (MB_ERR_INVALID_CHARS back) and no
// used-default pointer, and fails the call for any other (ERROR_INVALID_FLAGS,
// ERROR_INVALID_PARAMETER).
class TFakeCodePages final : public TCodePages {
public:
    std::uint32_t Acp = 1252;
    std::map<std::u16string, std::u16string> ShortNames;
    // Raised by both conversion directions. A caller that recovers from a refused call could still
    // return the right name, so the test checks this count separately.
    int Refused = 0;

    std::uint32_t AnsiCodePage() override { return Acp; }

    bool ToAnsi(std::uint32_t codePage, std::uint32_t flags, const std::u16string& wide, std::string& ansi,
                bool* usedDefault) override {
        ansi.clear();
        if (codePage == CODE_PAGE_UTF8) {
            // Masking out the one permitted bit leaves zero for flags of 0 or 0x80; any other bit
            // survives and refuses the call. A used-default pointer is refused even with flags of
            // 0.
            if ((flags & ~WC_ERR_INVALID_CHARS) != 0 || usedDefault != nullptr) {
                ++Refused;
                return false;
            }
            ansi = Utf8Of(wide);
            return true;
        }
        bool used = false;
        for (char16_t c : wide) {
            const int byte = ByteOf(codePage, c);
            used |= byte < 0;
            ansi += byte < 0 ? '?' : static_cast<char>(byte);
        }
        if (usedDefault != nullptr)
            *usedDefault = used;
        return true;
    }

    bool FromAnsi(std::uint32_t codePage, std::uint32_t flags, const std::string& ansi,
                  std::u16string& wide) override {
        wide.clear();
        if (codePage == CODE_PAGE_UTF8) {
            if ((flags & ~MB_FLAG_ERR_INVALID_CHARS) != 0) {
                ++Refused;
                return false;
            }
            // The texts here are whole UTF-8, at most three bytes a character.
            for (std::size_t i = 0; i < ansi.size();) {
                const auto lead = static_cast<unsigned char>(ansi[i]);
                const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : 2;
                // The lead byte keeps its low five or four bits and each following byte adds six.
                // For Т, D0 A2: 0x10 shifted by six is 0x400, and 0x22 makes it 0x422.
                char16_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : lead & 0x0F;
                for (int k = 1; k <= extra; ++k)
                    c = static_cast<char16_t>(c << 6 | (static_cast<unsigned char>(ansi[i + k]) & 0x3F));
                wide += c;
                i += 1 + extra;
            }
            return true;
        }
        for (char b : ansi)
            wide += CharOf(codePage, static_cast<unsigned char>(b));
        return true;
    }

    // Succeeds even when there is no short name, so success alone does not tell the caller that
    // the answer will convert.
    bool ShortName(const std::u16string& wide, std::u16string& shortName) override {
        const auto found = ShortNames.find(wide);
        // A volume that makes no short names answers with the long name.
        shortName = found == ShortNames.end() ? wide : found->second;
        return true;
    }

private:
    // Returns an int so that -1, for a character the page lacks, stays apart from the byte 0xFF.
    static int ByteOf(std::uint32_t codePage, char16_t c) {
        if (c < 0x80)
            return c;
        if (codePage == 1251) {
            // The 64 letters from А to я lie in one run: Т, 0x422, gives 0xC0 + 0x12 = 0xD2. Ё and
            // ё lie outside it and need their own lines.
            if (c >= 0x410 && c <= 0x44F)
                return 0xC0 + (c - 0x410);
            if (c == 0x401)
                return 0xA8;
            if (c == 0x451)
                return 0xB8;
            return -1;
        }
        return c >= 0xA0 && c <= 0xFF ? c : -1;
    }
    static char16_t CharOf(std::uint32_t codePage, unsigned char b) {
        if (b < 0x80 || codePage != 1251)
            return b;
        if (b >= 0xC0)
            return static_cast<char16_t>(0x410 + (b - 0xC0));
        return b == 0xA8 ? 0x401 : b == 0xB8 ? 0x451 : u'?';
    }
};

TEST(AnsiName, EachFolderInEachCodePage) {
    const std::u16string ascii = u"C:\\lpttest\\lpttest.exe";
    const std::u16string cyrillic = u"C:\\Тест\\lpttest.exe";
    // The same folder as above but on D:, which gets no entry in ShortNames. Under 1252 both the
    // long and the short answer lack the letters, so the expected ANSI name is empty.
    const std::u16string noShortName = u"D:\\Тест\\lpttest.exe";
    const std::u16string greek = u"D:\\Δοκιμή\\lpttest.exe";
    const std::string cp1251Cyrillic = "C:\\\xD2\xE5\xF1\xF2\\lpttest.exe";
    struct TCase {
        const char16_t* Name;
        std::uint32_t CodePage;
        std::string Ansi;
    } cases[] = {
        {ascii.c_str(), 1251, "C:\\lpttest\\lpttest.exe"},
        {ascii.c_str(), 1252, "C:\\lpttest\\lpttest.exe"},
        {ascii.c_str(), 65001, "C:\\lpttest\\lpttest.exe"},
        {cyrillic.c_str(), 1251, cp1251Cyrillic},
        {cyrillic.c_str(), 1252, "C:\\TEST~1\\lpttest.exe"},
        {cyrillic.c_str(), 65001, "C:\\Тест\\lpttest.exe"},
        {noShortName.c_str(), 1251, "D" + cp1251Cyrillic.substr(1)},
        {noShortName.c_str(), 1252, ""},
        {noShortName.c_str(), 65001, "D:\\Тест\\lpttest.exe"},
        {greek.c_str(), 1251, ""},
        {greek.c_str(), 1252, ""},
        {greek.c_str(), 65001, "D:\\Δοκιμή\\lpttest.exe"},
    };
    for (const TCase& c : cases) {
        const std::u16string name = c.Name;
        SCOPED_TRACE(Utf8Of(name) + " in code page " + std::to_string(c.CodePage));
        TFakeCodePages pages;
        pages.Acp = c.CodePage;
        pages.ShortNames[cyrillic] = u"C:\\TEST~1\\lpttest.exe";
        const TExeName exe = AnsiExeName(pages, name);
        EXPECT_EQ(exe.Ansi, c.Ansi);
        // The Unicode name is expected in full even where the ANSI name is empty.
        EXPECT_EQ(exe.Unicode, Utf8Of(name));
        EXPECT_EQ(pages.Refused, 0) << "a conversion asked with flags its code page does not take";
    }
}

TEST(AnsiName, Utf8OfEveryLengthAndAnUnpairedSurrogate) {
    EXPECT_EQ(Utf8Of(u"a"), "a");
    EXPECT_EQ(Utf8Of(u"é"), "\xC3\xA9");
    EXPECT_EQ(Utf8Of(u"Т"), "\xD0\xA2");
    EXPECT_EQ(Utf8Of(u"€"), "\xE2\x82\xAC");
    EXPECT_EQ(Utf8Of(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8Of(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

} // namespace
} // namespace lpt
