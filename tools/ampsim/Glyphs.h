#pragma once
// Graphic glyph codes of the display's character set that the screens use.
// Text codes are ASCII - 32; these start at 128.

#include <cstdint>

namespace ampsim::glyph {

// Bar-graph cells: outlined, half filled (left half) and filled, each with a
// short tick or a tall tick on the scale above the bar.
inline constexpr std::uint8_t BarStart = 129, BarStartFilled = 133;
inline constexpr std::uint8_t BarEmpty = 130, BarEmptyTick = 131;
inline constexpr std::uint8_t BarHalf = 134, BarHalfTick = 137;
inline constexpr std::uint8_t BarFull = 136, BarFullTick = 139;
inline constexpr std::uint8_t BarEnd = 132, BarEndFilled = 140;

// Frame pieces that fill their cell edge to edge, so neighbours join.
inline constexpr std::uint8_t FrameTopLeft = 165, FrameTop = 159, FrameTopRight = 162;
inline constexpr std::uint8_t FrameLeft = 164, FrameRight = 161;
inline constexpr std::uint8_t FrameBottomLeft = 166, FrameBottom = 160, FrameBottomRight = 163;

inline constexpr std::uint8_t ArrowLeft = 157, ArrowRight = 158;

// Character code of a printable ASCII character.
constexpr std::uint8_t Text(char c) {
    return static_cast<std::uint8_t>(static_cast<unsigned char>(c) - 32);
}

}  // namespace ampsim::glyph
