/*
 * Checks the scaling of the display image into a caller's buffer, both growing and shrinking. The
 * image is painted so that each colour tells its own position; every destination pixel can then be
 * traced back to the one source pixel it was copied from.
 */
#include <gtest/gtest.h>

#include "core/engine/ProgramProfile.h"
#include "display/StretchNearest.h"

namespace linamp {
namespace {

// Every image pixel gets its own colour, so each destination pixel names its source.
void Number(LcdBitmap& bitmap) {
    // Red holds x and green holds y; both fit into a byte, as the largest are 243 and 67.
    for (int y = 0; y < LcdBitmap::Height; ++y) {
        for (int x = 0; x < LcdBitmap::Width; ++x) bitmap.PutPixel(x, y, Rgb(x, y, 0x5A));
    }
}

TEST(StretchNearest, EveryPixelTakesOneImagePixel) {
    LcdBitmap image;
    Number(image);
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{244, 68}, Size{1420, 440}, Size{243, 67}, Size{488, 136},
                         Size{245, 69}, Size{1, 1}, Size{3000, 5}}) {
        // Five spare bytes per row show whether the stride is followed and nothing is written past
        // the pixels.
        const int stride = s.width * 3 + 5;  // padding that must stay untouched
        std::vector<std::uint8_t> dst(std::size_t(stride) * s.height, 0xEE);
        StretchNearest(image, dst.data(), s.width, s.height, stride);
        int lastX = -1, lastY = -1;
        for (int y = 0; y < s.height; ++y) {
            const std::uint8_t* row = dst.data() + std::size_t(y) * stride;
            for (int x = 0; x < s.width; ++x) {
                const std::uint8_t* p = row + x * 3;
                ASSERT_EQ(p[0], 0x5A) << s.width << "x" << s.height << " at " << x << "," << y;
                // Whole-number division rounds down: at width 488, x = 487 gives 243. At width 243
                // the last x gives 242 * 244 / 243 = 242, so column 243 is not shown.
                ASSERT_EQ(p[2], x * 244 / s.width) << s.width << "x" << s.height << " at " << x;
                ASSERT_EQ(p[1], y * 68 / s.height) << s.width << "x" << s.height << " at " << y;
                if (y == 0) lastX = p[2];
            }
            lastY = row[1];
            for (int pad = s.width * 3; pad < stride; ++pad) ASSERT_EQ(row[pad], 0xEE);
        }
        // Growing or equal, the whole image shows, edge to edge.
        if (s.width >= 244 && s.height >= 68) {
            EXPECT_EQ(lastX, 243);
            EXPECT_EQ(lastY, 67);
        }
    }
}

TEST(StretchNearest, EmptyDestinationIsLeftAlone) {
    const LcdBitmap image;
    std::vector<std::uint8_t> dst(16, 0xEE);
    // With no width or no height, nothing may be written.
    StretchNearest(image, dst.data(), 0, 5, 3);
    StretchNearest(image, dst.data(), 5, 0, 15);
    StretchNearest(image, dst.data(), -1, -1, 3);
    EXPECT_EQ(dst, std::vector<std::uint8_t>(16, 0xEE));
}

}  // namespace
}  // namespace linamp
