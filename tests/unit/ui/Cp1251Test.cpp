/*
 * Pins the UI's text encoding and control numbering: `_cp` literals against exact bytes, the byte
 * and code point lookups against each other, and control names against their ids.
 */
#include <gtest/gtest.h>

#include "Cp1251.h"
#include "Toolkit.h"

using namespace ui::literals;

namespace {

TEST(Cp1251, LiteralsBecomeTheBytesOfTheCodePage) {
    EXPECT_EQ("Стоп"_cp, "\xD1\xF2\xEE\xEF");
    EXPECT_EQ("АЯая"_cp, "\xC0\xDF\xE0\xFF");
    // These two letters lie outside the contiguous run from $C0 to $FF that holds the rest of the
    // Russian alphabet.
    EXPECT_EQ("Ёё"_cp, "\xA8\xB8");
    EXPECT_EQ("кошелёк"_cp, "\xEA\xEE\xF8\xE5\xEB\xB8\xEA");
    // The caption's Latin C stays Latin; the Cyrillic one is a byte of its own.
    EXPECT_EQ("Cнять"_cp, "C\xED\xFF\xF2\xFC");
    EXPECT_EQ("Снять"_cp, "\xD1\xED\xFF\xF2\xFC");
    EXPECT_EQ("  a  "_cp, "  a  ");
    EXPECT_EQ(""_cp, "");
}

TEST(Cp1251, EveryByteOfTheUpperHalfRoundTrips) {
    // The counter is wider than a byte; an unsigned char would wrap from $FF to 0 and never end
    // the loop.
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        const char32_t c = ui::cp1251::CodePointOf(static_cast<unsigned char>(b));
        if (c == 0) // $98 stands for no character
            continue;
        EXPECT_EQ(ui::cp1251::ByteOf(c), b) << std::hex << b;
    }
}

TEST(ControlId, NamesMapToStableIdsInSeparateRanges) {
    struct TCase {
        const char* Name;
        int Id;
    };
    // The prefix picks the base and the digits are added, so Label6 gives 5000 + 6; a missing
    // number or trailing letter gives 0.
    const TCase cases[] = {
        {"Panel57", 57},   {"Panel1", 1},       {"Panel111", 111},   {"Label6", 5006},
        {"Label10", 5010}, {"ComboBox1", 2001}, {"GroupBox1", 3001}, {"N3", 4003},
        {"Timer1", 0},     {"Panel", 0},        {"Panel5x", 0},      {"MainMenu1", 0},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(ui::ControlId(name), id) << name;
}

} // namespace
