#pragma once
// Nearest-neighbour stretch of the LcdBitmap without smoothing: every destination
// pixel takes the colour of exactly one image pixel.

#include <cstdint>

#include "display/LcdBitmap.h"

namespace linamp {

// dst holds dstHeight rows of dstStride bytes, 3 bytes (B, G, R) a pixel.
// Destination (x, y) takes image pixel (x * 244 / dstWidth, y * 68 / dstHeight).
void StretchNearest(const LcdBitmap& bitmap, std::uint8_t* dst, int dstWidth, int dstHeight,
                    int dstStride);

}  // namespace linamp
