/*
 * Scales the image into the caller's buffer from the top row down: the source column of each
 * destination column is worked out once, and a row that maps to the same image row as the one
 * before is copied.
 */
#include "display/StretchNearest.h"

#include <cstring>
#include <vector>

namespace linamp {

void StretchNearest(const LcdBitmap& bitmap, std::uint8_t* dst, int dstWidth, int dstHeight,
                    int dstStride) {
    if (dstWidth <= 0 || dstHeight <= 0) return;
    std::vector<int> sourceOffset(dstWidth);
    for (int x = 0; x < dstWidth; ++x) {
        // The 64-bit product can't overflow for wide targets. With dstWidth 488, x = 3 gives 732 /
        // 488 = 1, byte offset 3.
        sourceOffset[x] = static_cast<int>(std::int64_t(x) * LcdBitmap::Width / dstWidth) * 3;
    }
    const std::size_t rowBytes = std::size_t(dstWidth) * 3;
    int previousSourceY = -1;
    std::uint8_t* previousRow = nullptr;
    for (int y = 0; y < dstHeight; ++y) {
        std::uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
        const int sourceY = static_cast<int>(std::int64_t(y) * LcdBitmap::Height / dstHeight);
        // sourceY never decreases, so comparing with the previous row is enough. The initial -1
        // matches no image row, so previousRow is set before the first copy.
        if (sourceY == previousSourceY) {
            std::memcpy(out, previousRow, rowBytes);
        } else {
            const std::uint8_t* in = bitmap.Row(sourceY);
            for (int x = 0; x < dstWidth; ++x) {
                const std::uint8_t* s = in + sourceOffset[x];
                out[x * 3] = s[0];
                out[x * 3 + 1] = s[1];
                out[x * 3 + 2] = s[2];
            }
        }
        previousSourceY = sourceY;
        previousRow = out;
    }
}

}  // namespace linamp
