#pragma once
// The terminal's own 6 x 8-dot character set, 256 glyphs of 8 row bytes.

#include <array>
#include <cstdint>

namespace linamp {

// Byte i is pixel row i, top row first; bit 5 is the leftmost of the six
// columns, bit 0 the rightmost. Bits 7 and 6 are never shown.
extern const std::array<std::array<std::uint8_t, 8>, 256> CharacterGenerator;

}  // namespace linamp
