#pragma once
// Turns the amplifier model into what goes on the wire: 320 character codes,
// 40 attribute bytes (bit r of byte c inverts row r of column c) and the
// active-low status byte.

#include <array>
#include <cstdint>
#include <string>

#include "Amplifier.h"
#include "protocol/Frames.h"

namespace ampsim {

inline constexpr int kRows = 8;
inline constexpr int kColumns = 40;

struct Screen {
    std::array<std::uint8_t, linamp::kScreenDataSize> data{};  // codes, then attributes
    std::uint8_t status = 0xFF;

    std::uint8_t Code(int row, int column) const { return data[row * kColumns + column]; }
    bool Inverse(int row, int column) const {
        return (data[linamp::kScreenCells + column] >> row) & 1;
    }
    // The row as ASCII, graphic glyphs drawn with look-alike characters.
    std::string RowText(int row) const;
    // The row's inverse cells as '#', others as '.'.
    std::string RowInverse(int row) const;
};

class ScreenComposer {
public:
    static std::uint8_t Status(const Amplifier& amp);
    static Screen Compose(const Amplifier& amp);
};

}  // namespace ampsim
