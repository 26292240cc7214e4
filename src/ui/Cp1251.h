// Texts of the window are CP1251 byte strings, the Windows Cyrillic code page
// the program's captions and messages are written in. Sources keep them
// readable: a UTF-8 literal with the suffix _cp becomes its CP1251 bytes at
// compile time, and a character the code page lacks stops the build.
//
//   std::string_view caption = "Стоп"_cp;   // "\xD1\xF2\xEE\xEF"
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

namespace cp1251 {

// Code points of the bytes $80..$BF; 0 marks the one byte with no character.
inline constexpr std::array<char32_t, 64> UPPER_HALF = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // $80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // $88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // $90
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // $98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // $A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // $A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // $B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // $B8
};

// The byte of one code point; throws (a compile error in a constant
// expression) for a character outside the code page.
constexpr unsigned char ByteOf(char32_t c) {
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F) // А..я, one run from $C0 to $FF
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    for (std::size_t i = 0; i < UPPER_HALF.size(); ++i)
        if (UPPER_HALF[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    throw "character outside code page 1251";
}

// The code point of one byte: ByteOf's inverse, which lets the table be
// checked both ways. Typed text comes back through the system's own
// conversion, not through this.
constexpr char32_t CodePointOf(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return UPPER_HALF[b - 0x80];
}

// Number of code points of a UTF-8 text: the length of its CP1251 form.
constexpr std::size_t Length(const char* s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

// UTF-8 to CP1251, n bytes of input into out (which holds Length() bytes).
constexpr void Convert(const char* s, std::size_t n, char* out) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < n;) {
        const auto lead = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else {
            throw "character outside code page 1251";
        }
        if (i + extra >= n)
            throw "truncated UTF-8";
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80)
                throw "malformed UTF-8";
            c = (c << 6) | (cont & 0x3F);
        }
        out[o++] = static_cast<char>(ByteOf(c));
        i += extra + 1;
    }
}

// A UTF-8 text from outside (a folder's name) in CP1251 for a box: each
// character the code page lacks, and each malformed sequence, is "?".
inline std::string FromUtf8(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t extra = lead < 0x80             ? 0
                                  : (lead & 0xE0) == 0xC0 ? 1
                                  : (lead & 0xF0) == 0xE0 ? 2
                                  : (lead & 0xF8) == 0xF0 ? 3
                                                          : 4;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool whole = extra < 4 && i + extra < s.size() + (extra == 0 ? 1 : 0);
        for (std::size_t k = 1; whole && k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                whole = false;
            else
                c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!whole) {
            out += '?';
            ++i;
            continue;
        }
        unsigned char byte = '?';
        if (c < 0x80)
            byte = static_cast<unsigned char>(c);
        else if (c >= 0x0410 && c <= 0x044F)
            byte = static_cast<unsigned char>(0xC0 + (c - 0x0410));
        else
            for (std::size_t k = 0; k < UPPER_HALF.size(); ++k)
                if (UPPER_HALF[k] == c && c != 0)
                    byte = static_cast<unsigned char>(0x80 + k);
        out += static_cast<char>(byte);
        i += extra + 1;
    }
    return out;
}

// A UTF-8 literal as a template argument.
template <std::size_t N> struct TUtf8Literal {
    char Chars[N]{};
    constexpr TUtf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            Chars[i] = s[i];
    }
};

// Static storage of one converted literal, terminated for the C APIs.
template <TUtf8Literal S> struct TStorage {
    static constexpr std::size_t SIZE = Length(S.Chars, sizeof(S.Chars) - 1);
    static constexpr std::array<char, SIZE + 1> BYTES = [] {
        std::array<char, SIZE + 1> bytes{};
        Convert(S.Chars, sizeof(S.Chars) - 1, bytes.data());
        return bytes;
    }();
};

} // namespace cp1251

inline namespace literals {
template <cp1251::TUtf8Literal S> constexpr std::string_view operator""_cp() {
    return {cp1251::TStorage<S>::BYTES.data(), cp1251::TStorage<S>::SIZE};
}
} // namespace literals

} // namespace ui
