/*
 * Checks EncodeBmp field by field, by pixel position and against a stored picture. The first two
 * tests work out offsets in the encoded bytes; the last draws a full screen frame into an
 * LcdBitmap and compares the whole file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "BitmapProbe.h"
#include "Golden.h"
#include "display/BmpWriter.h"

namespace linamp {
namespace {

// Reads a little-endian number from its highest byte down: A6 C2 00 00 gives 0xC2A6, which is
// 49830.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

TEST(EncodeBmp, HeaderFields) {
    LcdBitmap bitmap;
    const auto file = EncodeBmp(bitmap);
    // A row takes 244 * 3 = 732 bytes, already a multiple of 4 and so without padding; 68 rows
    // make 49776, and the 54 header bytes bring it to 49830.
    ASSERT_EQ(file.size(), 49830u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    struct Field {
        std::size_t offset;
        int bytes;
        std::uint32_t value;
        const char* name;
    };
    for (const Field& f : {Field{2, 4, 49830, "file size"}, Field{6, 4, 0, "reserved"},
                           Field{10, 4, 54, "pixel offset"}, Field{14, 4, 40, "info header size"},
                           Field{18, 4, 244, "width"}, Field{22, 4, 68, "height (bottom-up)"},
                           Field{26, 2, 1, "planes"}, Field{28, 2, 24, "bits per pixel"},
                           Field{30, 4, 0, "compression"}, Field{34, 4, 49776, "image size"},
                           Field{46, 4, 0, "colours used"}}) {
        EXPECT_EQ(Le(file, f.offset, f.bytes), f.value) << f.name;
    }
}

TEST(EncodeBmp, BottomRowFirstInBgrOrder) {
    LcdBitmap bitmap;
    bitmap.PutPixel(0, 0, Rgb(1, 2, 3));     // top left
    bitmap.PutPixel(243, 67, Rgb(4, 5, 6));  // bottom right
    bitmap.PutPixel(5, 1, Rgb(7, 8, 9));
    const auto file = EncodeBmp(bitmap);
    // File row 0 is bitmap row 67, so bitmap row y is found at file row 67 - y; the pixel at (5,
    // 1) is in file row 66.
    const auto at = [&](int x, int fileRow) { return 54 + fileRow * 732 + x * 3; };
    EXPECT_EQ(std::vector<std::uint8_t>(&file[at(243, 0)], &file[at(243, 0)] + 3),
              (std::vector<std::uint8_t>{6, 5, 4}));
    EXPECT_EQ(std::vector<std::uint8_t>(&file[at(0, 67)], &file[at(0, 67)] + 3),
              (std::vector<std::uint8_t>{3, 2, 1}));
    EXPECT_EQ(file[at(5, 66)], 9);
    EXPECT_EQ(file[at(0, 0)], 0);
}

// A screen shaped like the amplifier's: text, every graphic glyph, a bar graph, the micro
// sign, the descender of 'y', and inverse fields in several rows including row 7.
ScreenFrame GoldenFrame() {
    ScreenFrame frame;
    auto& b = frame.ReceiveBuffer;
    const auto text = [&](int row, int column, const std::string& s) {
        // Cells hold the character code less 32, so 'P' (80) is stored as 48. Text longer than the
        // rest of its row would run on into the next.
        for (std::size_t i = 0; i < s.size(); ++i) b[row * 40 + column + i] = s[i] - 32;
    };
    const auto invert = [&](int row, int from, int to) {
        // One byte per column follows the cells, with one bit per row. Rows 3 and 7 both invert
        // columns 18 to 21, so those bytes become 8 | 128 = 136; a plain assignment would lose row
        // 3.
        for (int c = from; c <= to; ++c) b[kScreenCells + c] |= 1u << row;
    };
    text(0, 0, " ORVANT 7R-QD     STANDBY   BAND 14 MHz");
    // This row and the next two run through the codes 128 to 223 without a gap.
    for (int c = 0; c < 40; ++c) b[40 + c] = 128 + c;
    for (int c = 0; c < 40; ++c) b[80 + c] = 168 + c;
    for (int c = 0; c < 16; ++c) b[120 + c] = 208 + c;
    text(3, 17, "ANT 2   INPUT 1");
    invert(3, 17, 21);
    text(4, 0, "PWR");
    for (int c = 4; c < 24; ++c) b[160 + c] = 136;
    for (int c = 24; c < 29; ++c) b[160 + c] = 134;
    for (int c = 29; c < 40; ++c) b[160 + c] = 130;
    text(5, 0, "SWR 1.2   TEMP 34   L 12   C 7   x");
    // Replaces the 'x' that the text above put in column 33, so it must come after it.
    b[5 * 40 + 33] = 128;  // micro sign
    invert(5, 36, 39);
    text(6, 0, "quick brown fox jumps over the lazy dog");
    text(7, 0, " OPERATE   TUNE   SET   ");
    invert(7, 0, 8);
    invert(7, 18, 22);
    return frame;
}

TEST(EncodeBmp, GoldenUsbOnlineScreen) {
    LcdBitmap bitmap;
    bitmap.SetColors(UsbProfile().onlineBackColor, UsbProfile().foreColor);
    // Comes after SetColors so that the fill uses the online background. Pixel (0, 0), checked
    // below, lies in the margin outside the cells and gets its colour from this fill alone.
    bitmap.ClearDisplay();
    bitmap.DrawScreenFrame(GoldenFrame());
    test::ExpectMatchesGolden(EncodeBmp(bitmap), LINAMP_DISPLAY_GOLDEN_DIR "/screen_usb_online.bmp");
    // Background of the on-line USB display, as the saved file shows it.
    EXPECT_EQ(test::PixelAt(bitmap, 0, 0), Rgb(157, 255, 255));
}

}  // namespace
}  // namespace linamp
