/*
 * Checks the drawing of the 244 x 68 display image down to single pixels: cells and strings in
 * their styles, whole frames, single pixels and the clearing calls. Cells are 6 x 8 pixels, 40 by
 * 8 of them, inside a margin of two pixels, so cell (c, r) starts at (2 + 6c, 2 + 8r). Most tests
 * start from an image cleared to the background, then compare a cell with a picture made of '#'
 * and '.', or compare snapshots of the whole image taken before and after.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "BitmapProbe.h"
#include "display/LcdBitmap.h"

namespace linamp {
namespace {

using test::CellPicture;
using test::PixelAt;
using test::Snapshot;
using Picture = std::vector<std::string>;

// Distinct bytes in every channel, so a swapped channel shows.
constexpr std::uint32_t kBack = Rgb(10, 20, 30);
constexpr std::uint32_t kFore = Rgb(200, 150, 100);

// Pictures are eight pixels wide: the six glyph columns and the first two pixels of the cell to
// the right, so a glyph that spills over shows.
const Picture kBang{"...#....", "...#....", "...#....", "...#....",
                    "........", "........", "...#....", "........"};
const Picture kA{"..###...", ".#...#..", ".#...#..", ".#...#..",
                 ".#####..", ".#...#..", ".#...#..", "........"};
const Picture kBlank(8, "........");
// An empty glyph drawn inverse: all six columns lit, the two pixels beyond untouched.
const Picture kSolid(8, "######..");
const Picture kLeftBar(8, "#.......");  // glyph 164: the leftmost column only

// Inverse swaps the six glyph columns; the two trailing pixels stay background.
Picture Inverted(Picture p) {
    for (auto& line : p) {
        for (int j = 0; j < 6; ++j) line[j] = line[j] == '#' ? '.' : '#';
    }
    return p;
}

class LcdBitmapTest : public ::testing::Test {
protected:
    // Colours go first because the clear paints with them. Tests with several cases also call this
    // by hand to wipe the image between cases.
    void SetUp() override {
        bitmap.SetColors(kBack, kFore);
        bitmap.ClearDisplay();
    }

    // Both ends are included. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void ExpectAllBackgroundRows(int yFrom, int yTo) {
        for (int y = yFrom; y <= yTo; ++y) {
            for (int x = 0; x < LcdBitmap::Width; ++x) {
                ASSERT_EQ(PixelAt(bitmap, x, y), kBack) << x << "," << y;
            }
        }
    }

    LcdBitmap bitmap;
};

TEST_F(LcdBitmapTest, StyleChoosesGlyphAndInverse) {
    struct Case {
        std::uint8_t style, code;
        Picture expected;
    };
    // Bit 7 of the style selects text mode, and a value other than zero in the lower seven bits
    // inverts. In text mode code 10 becomes 10 - 32 = -22, which is 234 as a byte and so one of
    // the blank glyphs.
    for (const Case& c : {
             Case{0, 1, kBang},  // frame code = ASCII - 32
             Case{0, 33, kA},
             Case{128, '!', kBang},  // text mode subtracts the 32
             Case{128, 'A', kA},
             Case{1, 1, Inverted(kBang)},
             Case{0x40, 33, Inverted(kA)},
             Case{0x7F, 33, Inverted(kA)},
             Case{129, '!', Inverted(kBang)},
             Case{0xFF, 'A', Inverted(kA)},
             Case{0, 164, kLeftBar},
             Case{0, 0, kBlank},
             Case{0, 96, kBlank},
             Case{0, 127, kBlank},
             Case{0, 175, kBlank},
             Case{0, 194, kBlank},
             Case{0, 224, kBlank},
             Case{0, 255, kBlank},
             Case{128, 0, kBlank},   // below 32 wraps to the blank 224..255
             Case{128, 10, kBlank},  // a line feed is only special to DrawString
             Case{128, 31, kBlank},
             Case{1, 0, kSolid},
             Case{1, 100, kSolid},
             Case{129, 5, kSolid},
             Case{1, 255, kSolid},
         }) {
        SetUp();
        // Cell (7, 3) covers x 44 to 49 and y 26 to 33, well away from the margin.
        bitmap.DrawCell(7, 3, c.style, c.code);
        EXPECT_EQ(CellPicture(bitmap, 7, 3), c.expected)
            << "style " << int(c.style) << " code " << int(c.code);
    }
}

TEST_F(LcdBitmapTest, NeighbouringInverseCellsJoin) {
    // Inverted, the empty gap column of each ASCII glyph is lit, so nothing separates the cells.
    const Picture hInverse{"#.###.", "#.###.", "#.###.", "#.....",
                           "#.###.", "#.###.", "#.###.", "######"};
    const Picture iInverse{"##...#", "###.##", "###.##", "###.##",
                           "###.##", "###.##", "##...#", "######"};
    // Style 129 is text mode plus inverse. The three spaces fill columns 10 to 12, which gives the
    // 18 lit pixels in front of the H.
    bitmap.DrawString(10, 4, 129, "   HI");
    for (int i = 0; i < 8; ++i) {
        std::string line;
        for (int x = 2 + 6 * 10; x < 2 + 6 * 15 + 2; ++x) {
            line += PixelAt(bitmap, x, 2 + 8 * 4 + i) == kFore ? '#' : '.';
        }
        EXPECT_EQ(line, std::string(18, '#') + hInverse[i] + iInverse[i] + "..") << "row " << i;
    }
}

TEST_F(LcdBitmapTest, FortyFirstCharacterReachesOnlyTheRightMargin) {
    struct Case {
        std::uint8_t style;
        char ch;
        bool x242Lit, x243Lit;  // in glyph rows 0..6
    };
    // The 41st character lies in column 40 and starts at x = 2 + 240 = 242, so just its two
    // leftmost pixel columns fit into the image.
    for (const Case& c : {Case{kTextStyle, 'H', false, true},  // 'H' uses bit 4, not bit 5
                          Case{129, ' ', true, true}}) {
        SetUp();
        bitmap.DrawString(0, 2, c.style, std::string(41, c.ch).c_str());
        for (int i = 0; i < 8; ++i) {
            const int y = 2 + 8 * 2 + i;
            const bool inverse = c.style != kTextStyle;
            // The bottom glyph row differs: 'H' has no dots there, while an inverse space is lit
            // in all eight rows.
            EXPECT_EQ(PixelAt(bitmap, 242, y) == kFore, i < 7 ? c.x242Lit : inverse) << y;
            EXPECT_EQ(PixelAt(bitmap, 243, y) == kFore, i < 7 ? c.x243Lit : inverse) << y;
        }
        // Later characters leave no trace.
        const auto with41 = Snapshot(bitmap);
        // Characters 42 to 60 must not wrap into the next row, which the snapshot of the whole
        // image would show.
        bitmap.DrawString(0, 2, c.style, std::string(60, c.ch).c_str());
        EXPECT_EQ(Snapshot(bitmap), with41);
    }
}

TEST_F(LcdBitmapTest, DrawStringLineFeedAndControlCharacters) {
    // A second bitmap gets the expected result cell by cell, so the comparison covers each pixel
    // and finds stray cells too.
    LcdBitmap expected;
    expected.SetColors(kBack, kFore);
    expected.ClearDisplay();

    // The line feed goes to column 0 of the next row and not back to column 3, where the string
    // started.
    bitmap.DrawString(3, 1, kTextStyle, "AB\nC\tD");
    expected.DrawCell(3, 1, kTextStyle, 'A');
    expected.DrawCell(4, 1, kTextStyle, 'B');
    expected.DrawCell(0, 2, kTextStyle, 'C');
    expected.DrawCell(2, 2, kTextStyle, 'D');  // the tab drew a blank cell at column 1
    EXPECT_EQ(Snapshot(bitmap), Snapshot(expected));

    // Two full lines fill both rows exactly; the second starts at column 0.
    SetUp();
    // SetUp clears only the fixture's bitmap, so the second one needs its own clear.
    expected.ClearDisplay();
    const std::string top(40, 'X'), bottom(40, 'Y');
    // The feed arrives when column 40 has been reached; it must neither take up a cell nor cost an
    // additional row.
    bitmap.DrawString(0, 5, kTextStyle, (top + "\n" + bottom).c_str());
    for (int c = 0; c < 40; ++c) {
        expected.DrawCell(c, 5, kTextStyle, 'X');
        expected.DrawCell(c, 6, kTextStyle, 'Y');
    }
    EXPECT_EQ(Snapshot(bitmap), Snapshot(expected));
}

TEST_F(LcdBitmapTest, PutPixelWritesBgrInsideAndNothingOutside) {
    bitmap.PutPixel(0, 0, Rgb(0x11, 0x22, 0x33));
    bitmap.PutPixel(243, 67, Rgb(0x44, 0x55, 0x66));
    // Bytes lie in the order blue, green, red. The last pixel of a row starts at byte 243 * 3 =
    // 729.
    EXPECT_EQ(bitmap.Row(0)[0], 0x33);
    EXPECT_EQ(bitmap.Row(0)[1], 0x22);
    EXPECT_EQ(bitmap.Row(0)[2], 0x11);
    EXPECT_EQ(bitmap.Row(67)[729], 0x66);
    EXPECT_EQ(bitmap.Row(67)[731], 0x44);
    EXPECT_EQ(bitmap.Bits() + 67 * LcdBitmap::Stride, bitmap.Row(67));

    const auto before = Snapshot(bitmap);
    struct Point {
        int x, y;
    };
    // The extreme values would overflow an int if an offset were computed from them before the
    // range check.
    for (const Point p : {Point{244, 0}, Point{0, 68}, Point{244, 68}, Point{-1, 0}, Point{0, -1},
                          Point{INT_MIN, 5}, Point{5, INT_MAX}}) {
        bitmap.PutPixel(p.x, p.y, kFore);
    }
    EXPECT_EQ(Snapshot(bitmap), before);
}

TEST_F(LcdBitmapTest, CellsWhollyOffTheImageDrawNothing) {
    const auto before = Snapshot(bitmap);
    struct Cell {
        int column, row;
    };
    // These are the nearest cells that miss the image altogether: column 41 starts at x = 248 and
    // row 9 at y = 74, while column -2 ends at x = -5. Columns -1 and 40 would still touch the
    // margin.
    for (const Cell c : {Cell{-2, 0}, Cell{41, 0}, Cell{0, -2}, Cell{0, 9}, Cell{INT_MAX, INT_MAX},
                         Cell{INT_MIN, 3}, Cell{3, INT_MIN}}) {
        // Style 1 with code 0 is a solid block, so even one pixel inside the image would show.
        bitmap.DrawCell(c.column, c.row, 1, 0);
    }
    EXPECT_EQ(Snapshot(bitmap), before);
}

TEST(LcdBitmap, ClearDisplayUsesTheProgramsColours) {
    struct Case {
        const ProgramProfile& profile;
        bool online;
        std::uint8_t r, g, b;
    };
    // Both programs share the off-line background and have their own on-line one.
    for (const Case& c :
         {Case{UsbProfile(), true, 157, 255, 255}, Case{UsbProfile(), false, 187, 205, 180},
          Case{SerialProfile(), true, 255, 255, 241},
          Case{SerialProfile(), false, 187, 205, 180}}) {
        LcdBitmap bitmap;
        bitmap.SetColors(c.online ? c.profile.onlineBackColor : c.profile.offlineBackColor,
                         c.profile.foreColor);
        bitmap.DrawCell(0, 0, 1, 0);  // leftovers that the clear must cover
        bitmap.ClearDisplay();
        std::vector<std::uint8_t> expected;
        // The margin is part of the comparison: the clear fills the whole image and not just the
        // cells.
        for (int i = 0; i < LcdBitmap::Width * LcdBitmap::Height; ++i) {
            expected.insert(expected.end(), {c.b, c.g, c.r});
        }
        EXPECT_EQ(test::Snapshot(bitmap), expected) << c.profile.programName << " " << c.online;
        EXPECT_EQ(c.profile.foreColor, 0u);
    }
}

// Fills all cells with one code and sets all bits in the attribute bytes, which inverts the eight
// rows of each column.
ScreenFrame AllInverseFrame(std::uint8_t code) {
    ScreenFrame frame;
    std::fill_n(frame.ReceiveBuffer.begin(), kScreenCells, code);
    std::fill_n(frame.ReceiveBuffer.begin() + kScreenCells, kScreenAttributes, 0xFF);
    return frame;
}

TEST_F(LcdBitmapTest, FrameNeverPaintsTheMarginAndRedrawsEveryCell) {
    bitmap.DrawScreenFrame(AllInverseFrame(0));
    for (int y = 0; y < LcdBitmap::Height; ++y) {
        for (int x = 0; x < LcdBitmap::Width; ++x) {
            // 40 cells of 6 pixels from x = 2 end at 241, and 8 rows of 8 from y = 2 end at 65.
            const bool area = x >= 2 && x <= 241 && y >= 2 && y <= 65;
            ASSERT_EQ(PixelAt(bitmap, x, y), area ? kFore : kBack) << x << "," << y;
        }
    }
    // A default frame holds blank, normal cells; a cell that was skipped would stay lit from the
    // frame before.
    bitmap.DrawScreenFrame(ScreenFrame{});
    ExpectAllBackgroundRows(0, LcdBitmap::Height - 1);
}

TEST_F(LcdBitmapTest, BlankMessageRowsKeepsRowsZeroOneAndSeven) {
    bitmap.DrawScreenFrame(AllInverseFrame(33));
    const auto before = Snapshot(bitmap);
    bitmap.BlankMessageRows();
    const auto after = Snapshot(bitmap);
    // yTo is included, hence the + 1 for the end iterator.
    const auto rowBytes = [](const std::vector<std::uint8_t>& s, int yFrom, int yTo) {
        return std::vector<std::uint8_t>(s.begin() + yFrom * LcdBitmap::Stride,
                                         s.begin() + (yTo + 1) * LcdBitmap::Stride);
    };
    EXPECT_EQ(rowBytes(after, 0, 17), rowBytes(before, 0, 17));    // margin, rows 0 and 1
    EXPECT_EQ(rowBytes(after, 58, 67), rowBytes(before, 58, 67));  // row 7, margin
    // Rows 2 to 6 begin at y = 2 + 16 = 18 and end at 2 + 56 - 1 = 57.
    ExpectAllBackgroundRows(18, 57);
}

TEST_F(LcdBitmapTest, AttributeBitInvertsItsRowAlikeInAllEightRows) {
    for (int invertedRow = 0; invertedRow < 8; ++invertedRow) {
        SetUp();
        ScreenFrame frame;
        for (int r = 0; r < 8; ++r) frame.ReceiveBuffer[r * 40 + 5] = 33;  // 'A'
        // One byte serves the whole column, so a single bit must change its own row and leave the
        // other seven as they are.
        frame.ReceiveBuffer[kScreenCells + 5] = static_cast<std::uint8_t>(1u << invertedRow);
        // Bit 7 of the attribute is not the text-mode bit of a style: code 128 stays the micro
        // sign.
        frame.ReceiveBuffer[7 * 40 + 8] = 128;
        frame.ReceiveBuffer[kScreenCells + 8] = 0x80;
        bitmap.DrawScreenFrame(frame);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(CellPicture(bitmap, 5, r), r == invertedRow ? Inverted(kA) : kA)
                << "inverted row " << invertedRow << ", row " << r;
        }
        // Row 1 of the micro sign is 0x12, ".#..#.", and inverts to "#.##.#". Taken as text, 128
        // would become 96, a blank glyph, and the row would be solid.
        EXPECT_EQ(CellPicture(bitmap, 8, 7)[1], "#.##.#..");
    }
}

}  // namespace
}  // namespace linamp
