/*
 * Pins the table of 256 glyphs from three sides: a few glyphs compared row by row, the exact set
 * of indexes without a dot, and the bits that glyphs must leave free. The tests only read the
 * table, so they share no state and need no order.
 */
#include <gtest/gtest.h>

#include "display/CharacterGenerator.h"

namespace linamp {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

bool Blank(int index) {
    // Glyph{} is eight zero bytes, so one lit dot in any row makes this false.
    return CharacterGenerator[index] == Glyph{};
}

TEST(CharacterGenerator, SpotGlyphs) {
    struct Case {
        int index;
        Glyph rows;
    };
    for (const Case& c : {
             Case{1, {0x04, 0x04, 0x04, 0x04, 0x00, 0x00, 0x04, 0x00}},   // '!'
             Case{33, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},  // 'A'
             Case{'y' - 32, {0x00, 0x00, 0x11, 0x11, 0x13, 0x0D, 0x01, 0x0E}},
             Case{128, {0x00, 0x12, 0x12, 0x12, 0x12, 0x1D, 0x10, 0x10}},  // micro sign
             Case{143, {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
             Case{223, {0x02, 0x02, 0x04, 0x3C, 0x00, 0x00, 0x00, 0x3F}},
         }) {
        EXPECT_EQ(CharacterGenerator[c.index], c.rows) << "glyph " << c.index;
    }
}

TEST(CharacterGenerator, BlankIndexes) {
    for (int i = 0; i < 256; ++i) {
        const bool listedBlank =
            i == 0 || i == 95 || (i >= 96 && i <= 127) || i == 175 || i == 194 || i >= 224;
        EXPECT_EQ(Blank(i), listedBlank) << "glyph " << i;
    }
}

TEST(CharacterGenerator, AsciiGlyphsKeepTheGapColumnAndTheBottomRowFree) {
    for (int i = 0; i < 96; ++i) {
        for (int row = 0; row < 8; ++row) {
            // Bit 5 is the leftmost of the six columns; 'A' starts at bit 4 (0x11).
            EXPECT_EQ(CharacterGenerator[i][row] & 0x20, 0) << "glyph " << i << " row " << row;
        }
        // 'y' is index 89, and its tail (0x0E) fills the bottom row.
        if (i != 'y' - 32) {
            EXPECT_EQ(CharacterGenerator[i][7], 0) << "glyph " << i;
        }
    }
}

TEST(CharacterGenerator, NoGlyphUsesBitsSixOrSeven) {
    for (int i = 0; i < 256; ++i) {
        for (std::uint8_t b : CharacterGenerator[i]) EXPECT_EQ(b & 0xC0, 0) << "glyph " << i;
    }
}

}  // namespace
}  // namespace linamp
