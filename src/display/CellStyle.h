#pragma once
// The style byte given with every drawn cell.

#include <cstdint>

namespace linamp {

using CellStyle = std::uint8_t;

// Bit 7 selects text mode (glyph = code - 32); any of bits 0..6 inverts the cell.
inline constexpr CellStyle kNormalStyle = 0;
inline constexpr CellStyle kInverseStyle = 1;
inline constexpr CellStyle kTextStyle = 128;

constexpr bool IsTextMode(CellStyle style) {
    return (style & 0x80) != 0;
}
constexpr bool IsInverse(CellStyle style) {
    return (style & 0x7F) != 0;
}

// Text mode lets plain ASCII pick glyphs 0..95; codes below 32 wrap to the blank 224..255.
constexpr std::uint8_t GlyphIndex(CellStyle style, std::uint8_t code) {
    return IsTextMode(style) ? static_cast<std::uint8_t>(code - 32) : code;
}

}  // namespace linamp
