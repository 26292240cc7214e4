/*
 * Converts text between UTF-8 and UTF-16 and prepares it for a single line or a JSON string.
 * Decoding rests on LeadLength and FittingBytes: Utf8Length asks them for a whole sequence,
 * MayContinue for one cut off by the end of the text. Where no valid sequence starts,
 * CtlJsonString and CtlUtf16 put U+FFFD for one byte and go on at the next, so bad input never
 * stops them. CtlOneLine and CtlSystemText work byte by byte and pass bytes from 0x80 up
 * unchanged.
 */
#include "LptCtlText.h"

#include <cstdint>
#include <cstdio>

namespace ctl {

namespace {

// The length of the sequence a lead byte begins (0 for a byte that begins
// none) and the range of its second byte: no overlong form, no surrogate,
// nothing above U+10FFFF.
std::size_t LeadLength(unsigned lead, unsigned& low, unsigned& high) {
    low = 0x80;
    high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They fall
    // through to 0, as the continuation bytes 0x80 to 0xBF do.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 80 to E0 9F would encode values below 0x800, which fit in two bytes.
        if (lead == 0xE0)
            low = 0xA0;
        // ED A0 would begin U+D800, the first surrogate.
        if (lead == 0xED)
            high = 0x9F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point.
        if (lead == 0xF4)
            high = 0x8F;
        return 4;
    }
    return 0;
}

// How many bytes from text[at] fit the sequence its lead byte begins, up
// to that sequence's length.
std::size_t FittingBytes(std::string_view text, std::size_t at, std::size_t& length) {
    unsigned low = 0, high = 0;
    length = LeadLength(static_cast<unsigned char>(text[at]), low, high);
    if (length == 0)
        return 0;
    std::size_t fit = 1;
    while (fit < length && at + fit < text.size()) {
        const unsigned next = static_cast<unsigned char>(text[at + fit]);
        // Only the second byte has a range that depends on the lead; later ones take any
        // continuation byte.
        if (next < (fit == 1 ? low : 0x80) || next > (fit == 1 ? high : 0xBF))
            break;
        ++fit;
    }
    return fit;
}

// The length of the valid UTF-8 sequence at text[at], 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    std::size_t length = 0;
    // For a byte that begins no sequence both sides are 0, so the result is 0 as well.
    return FittingBytes(text, at, length) == length ? length : 0;
}

// The bytes from text[at] to its end are the beginning of a valid sequence
// that more bytes would complete.
bool MayContinue(std::string_view text, std::size_t at) {
    std::size_t length = 0;
    const std::size_t fit = FittingBytes(text, at, length);
    // E2 82 at the end fits 2 of 3 bytes and may continue. E2 41 fits 1 of the 2 bytes left, so it
    // is already broken.
    return fit == text.size() - at && fit < length;
}

// U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here; the
// caller has to replace them first.
void AppendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr char16_t REPLACEMENT = 0xFFFD;

} // namespace

// Each byte gives exactly one byte, so the length is kept and CR LF becomes two spaces.
std::string CtlOneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || c == '\t')
            line += ' ';
        else if (u < 0x20 || u == 0x7F)
            line += '?';
        else
            line += c;
    }
    return line;
}

std::string CtlJsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            if (length == 0) {
                // One escape for each bad byte: E2 82 before a quote gives two, and the quote is
                // still escaped on its own turn.
                json += "\\ufffd";
                ++i;
            } else {
                json.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (text[i]) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                json += escaped;
            } else {
                json += text[i];
            }
        }
        ++i;
    }
    return json + "\"";
}

std::string CtlUtf8(std::u16string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form.
            code = REPLACEMENT;
        }
        AppendUtf8(utf8, code);
    }
    return utf8;
}

// With pending, a sequence cut at the end of one piece is held there and put before the next, so a
// stream can be converted piece by piece with the same string passed each time. Without it, a cut
// sequence becomes replacements. Bytes still held after the last call stay with the caller.
std::u16string CtlUtf16(std::string_view text, std::string* pending) {
    std::string joined;
    if (pending != nullptr && !pending->empty()) {
        // text is made to view joined, which therefore has to live as long as the loop below.
        joined = *pending + std::string(text);
        text = joined;
        pending->clear();
    }
    std::u16string utf16;
    utf16.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            // At most three bytes are held back, since a fourth would complete the longest
            // sequence.
            if (pending != nullptr && MayContinue(text, i)) {
                *pending = std::string(text.substr(i));
                break;
            }
            utf16 += REPLACEMENT;
            ++i;
            continue;
        }
        const auto byte = [&](std::size_t k) {
            return std::uint32_t(static_cast<unsigned char>(text[i + k]));
        };
        std::uint32_t code = 0;
        switch (length) {
        case 1:
            code = byte(0);
            break;
        case 2:
            code = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
            break;
        case 3:
            code = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
            break;
        default:
            code = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        }
        // Beyond 16 bits a pair is needed: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
        // D83D and lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            utf16 += static_cast<char16_t>(0xD800 + (code >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(code);
        }
        i += length;
    }
    return utf16;
}

// Runs of blanks and line ends become one space, with none at either end: "a\r\n b \n" gives "a
// b".
std::string CtlSystemText(std::string_view text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // The space is only noted here and written before the next other character, so
            // trailing blanks leave nothing. While line is empty it is not even noted.
            blank = !line.empty();
            continue;
        }
        if (blank)
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

} // namespace ctl
