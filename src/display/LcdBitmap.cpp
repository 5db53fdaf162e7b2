/*
 * Paints character cells and single pixels into a B,G,R image and records which glyph each cell
 * shows. Strings and whole frames go through DrawCell, which looks up the glyph, updates the cell
 * record and paints through Put, where pixels outside the image are dropped. SetColors only
 * affects later drawing: pixels already painted keep their colours until they are drawn again, and
 * the cell revision stays as it is.
 */
#include "display/LcdBitmap.h"

#include "display/CharacterGenerator.h"

namespace linamp {

LcdBitmap::LcdBitmap() {
    for (int y = 0; y < Height; ++y) rows_[y] = pixels_.data() + y * Stride;
}

// The low byte is red: 0x00102030 gives b = 0x10, g = 0x20, r = 0x30.
LcdBitmap::Bgr LcdBitmap::ToBgr(std::uint32_t colour) {
    return {static_cast<std::uint8_t>((colour >> 16) & 0xFF),
            static_cast<std::uint8_t>((colour >> 8) & 0xFF),
            static_cast<std::uint8_t>(colour & 0xFF)};
}

void LcdBitmap::SetColors(std::uint32_t back, std::uint32_t fore) {
    back_ = back;
    fore_ = fore;
    backBgr_ = ToBgr(back);
    foreBgr_ = ToBgr(fore);
}

void LcdBitmap::Put(int x, int y, Bgr c) {
    if (x < 0 || x >= Width || y < 0 || y >= Height) return;
    std::uint8_t* p = rows_[y] + x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

void LcdBitmap::PutPixel(int x, int y, std::uint32_t colour) {
    Put(x, y, ToBgr(colour));
}

void LcdBitmap::ClearDisplay() {
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) Put(x, y, backBgr_);
    }
    glyphs_.fill(0);
    inverse_.fill(0);
    ++cellRevision_;
}

void LcdBitmap::DrawCell(int column, int row, CellStyle style, std::uint8_t code) {
    // Such a cell lies wholly off the image; leaving early also keeps the pixel
    // arithmetic of far-away cells from overflowing.
    if (column < -1 || column > Columns || row < -1 || row > Rows) return;

    const std::uint8_t index = GlyphIndex(style, code);
    const auto& glyph = CharacterGenerator[index];
    const bool inverse = IsInverse(style);
    // Cells one step outside the grid are painted but not recorded, since they have no array
    // entry. Column -1 starts at x = -4, so its last four pixels fall on x = 0..3.
    if (column >= 0 && column < Columns && row >= 0 && row < Rows) {
        glyphs_[row * Columns + column] = index;
        inverse_[row * Columns + column] = inverse;
        ++cellRevision_;
    }
    // Column 39 starts at 2 + 6 * 39 = 236, so its eight pixels end at 243, the last one of the
    // image row.
    const int x0 = Margin + CellWidth * column;
    const int y0 = Margin + CellHeight * row;
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t bits = inverse ? static_cast<std::uint8_t>(~glyph[i]) : glyph[i];
        // Eight pixels, not six: the last two (always background) land on the next
        // cell, which the left-to-right drawing order overwrites, or on the margin.
        for (int j = 0; j < 8; ++j) {
            // Bit 5 is the leftmost pixel and bit 0 the sixth. Bits 6 and 7 are not tested, so
            // inverting them has no effect.
            const unsigned mask = j < 6 ? 0x20u >> j : 0u;
            Put(x0 + j, y0 + i, (bits & mask) != 0 ? foreBgr_ : backBgr_);
        }
    }
}

void LcdBitmap::DrawString(int column, int row, CellStyle style, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<std::uint8_t>(*p);
        if (ch == '\n') {
            column = 0;
            ++row;
            continue;
        }
        // Text past the right edge is dropped by DrawCell while column keeps counting, so only a
        // line feed brings the output back into view.
        DrawCell(column, row, style, ch);
        ++column;
    }
}

void LcdBitmap::BlankMessageRows() {
    static constexpr char kSpaces[] = "                                        ";
    static_assert(sizeof kSpaces - 1 == Columns);
    for (int row = 2; row <= 6; ++row) DrawString(0, row, kTextStyle, kSpaces);
}

void LcdBitmap::DrawScreenFrame(const ScreenFrame& frame) {
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            DrawCell(column, row, frame.Inverse(row, column) ? kInverseStyle : kNormalStyle,
                     frame.Character(row, column));
        }
    }
}

}  // namespace linamp
