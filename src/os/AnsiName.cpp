#include "AnsiName.h"

namespace lpt {

namespace {

// Code pages whose conversions take no flags at all: WC_NO_BEST_FIT_CHARS or
// a used-default pointer makes the call fail (ERROR_INVALID_FLAGS,
// ERROR_INVALID_PARAMETER), so every name would seem to have no spelling.
// UTF-8 is among them, and a Windows 10 or 11 with "Use Unicode UTF-8 for
// worldwide language support" runs with it as its ANSI code page.
bool TakesNoFlags(std::uint32_t codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000 ||
           codePage == CODE_PAGE_UTF8;
}

// MultiByteToWideChar takes MB_ERR_INVALID_CHARS in every code page but those.
bool TakesErrInvalidChars(std::uint32_t codePage) {
    return !TakesNoFlags(codePage) || codePage == CODE_PAGE_UTF8 || codePage == 54936;
}

} // namespace

// The round trip alone decides for a code page without the flags: a
// character it cannot hold comes back as something else.
bool ExactAnsi(TCodePages& pages, const std::u16string& wide, std::string& ansi) {
    const std::uint32_t codePage = pages.AnsiCodePage();
    const bool flags = !TakesNoFlags(codePage);
    bool lossy = false;
    if (!pages.ToAnsi(codePage, flags ? WC_FLAG_NO_BEST_FIT_CHARS : 0, wide, ansi,
                      flags ? &lossy : nullptr) ||
        lossy)
        return false;
    std::u16string again;
    if (!pages.FromAnsi(codePage, TakesErrInvalidChars(codePage) ? MB_FLAG_ERR_INVALID_CHARS : 0, ansi,
                        again))
        return false;
    return again == wide;
}

TExeName AnsiExeName(TCodePages& pages, const std::u16string& wide) {
    TExeName name;
    name.Unicode = Utf8Of(wide);
    if (wide.empty())
        return name;
    if (ExactAnsi(pages, wide, name.Ansi))
        return name;
    name.Ansi.clear();
    std::u16string shortName;
    if (pages.ShortName(wide, shortName) && !shortName.empty() && ExactAnsi(pages, shortName, name.Ansi))
        return name;
    name.Ansi.clear();
    return name;
}

std::string Utf8Of(const std::u16string& wide) {
    std::string text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

} // namespace lpt
