/*
 * Turns bitmap contents into values a test can compare: single colours, cells as text pictures and
 * whole copies.
 */
#pragma once
// Reading the LcdBitmap back in tests.

#include <cstdint>
#include <string>
#include <vector>

#include "profile/ProgramProfile.h"
#include "display/LcdBitmap.h"

namespace linamp::test {

inline std::uint32_t PixelAt(const LcdBitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    // Pixels are stored as blue, green, red, hence the reversed indices.
    return Rgb(p[2], p[1], p[0]);
}

// The 8 x 8 block a cell writes: '#' foreground, '.' background, '?' anything else.
inline std::vector<std::string> CellPicture(const LcdBitmap& bitmap, int column, int row) {
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i) {
        std::string line;
        for (int j = 0; j < 8; ++j) {
            // Cells are 6 pixels apart but 8 wide, so neighbours overlap by two columns: column 0
            // covers x 2 to 9 and column 1 starts at 8.
            const std::uint32_t c = PixelAt(bitmap, 2 + 6 * column + j, 2 + 8 * row + i);
            line += c == bitmap.CurrentForeColor()   ? '#'
                    : c == bitmap.CurrentBackColor() ? '.'
                                                     : '?';
        }
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::uint8_t> Snapshot(const LcdBitmap& bitmap) {
    return {bitmap.Bits(), bitmap.Bits() + LcdBitmap::Height * LcdBitmap::Stride};
}

}  // namespace linamp::test
