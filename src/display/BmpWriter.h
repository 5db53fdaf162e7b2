#pragma once
// The still image file: a 24-bit uncompressed BMP of the LcdBitmap at its own size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/LcdBitmap.h"

namespace linamp {

inline constexpr std::size_t kBmpHeaderSize = 14 + 40;
inline constexpr std::size_t kBmpFileSize =
    kBmpHeaderSize + std::size_t(LcdBitmap::Height) * LcdBitmap::Stride;  // 49830

// Whole file, bottom row first; 732-byte rows need no fill to a multiple of 4.
std::vector<std::uint8_t> EncodeBmp(const LcdBitmap& bitmap);

}  // namespace linamp
