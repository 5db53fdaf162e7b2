#include "display/BmpWriter.h"

#include <algorithm>

namespace linamp {
namespace {

void PutLe16(std::uint8_t*& p, std::uint16_t v) {
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const LcdBitmap& bitmap) {
    static_assert(LcdBitmap::Stride % 4 == 0);
    constexpr std::uint32_t imageSize = LcdBitmap::Height * LcdBitmap::Stride;

    std::vector<std::uint8_t> file(kBmpFileSize);
    std::uint8_t* p = file.data();
    // File header.
    *p++ = 'B';
    *p++ = 'M';
    PutLe32(p, kBmpFileSize);
    PutLe32(p, 0);  // two reserved words
    PutLe32(p, kBmpHeaderSize);
    // Information header; a positive height means bottom row first.
    PutLe32(p, 40);
    PutLe32(p, LcdBitmap::Width);
    PutLe32(p, LcdBitmap::Height);
    PutLe16(p, 1);   // planes
    PutLe16(p, 24);  // bits per pixel
    PutLe32(p, 0);   // uncompressed
    PutLe32(p, imageSize);
    PutLe32(p, 0);  // horizontal resolution
    PutLe32(p, 0);  // vertical resolution
    PutLe32(p, 0);  // colours used: none, no colour table
    PutLe32(p, 0);  // important colours

    for (int y = LcdBitmap::Height - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.Row(y);
        p = std::copy(row, row + LcdBitmap::Stride, p);
    }
    return file;
}

}  // namespace linamp
