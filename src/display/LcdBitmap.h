#pragma once
// The 244 x 68 pixel image of the amplifier's 40 x 8 character display.

#include <array>
#include <cstdint>

#include "display/CellStyle.h"
#include "protocol/Frames.h"

namespace linamp {

class LcdBitmap {
public:
    static constexpr int Width = 244, Height = 68, Stride = Width * 3;  // B,G,R bytes, no padding
    static constexpr int Margin = 2, CellWidth = 6, CellHeight = 8, Columns = 40, Rows = 8;

    LcdBitmap();
    // The row table points into our own pixels.
    LcdBitmap(const LcdBitmap&) = delete;
    LcdBitmap& operator=(const LcdBitmap&) = delete;

    std::uint8_t* Row(int y) { return rows_[y]; }
    const std::uint8_t* Row(int y) const { return rows_[y]; }
    const std::uint8_t* Bits() const { return pixels_.data(); }

    // Colours are 0x00BBGGRR.
    void SetColors(std::uint32_t back, std::uint32_t fore);
    std::uint32_t CurrentBackColor() const { return back_; }
    std::uint32_t CurrentForeColor() const { return fore_; }

    void ClearDisplay();
    void PutPixel(int x, int y, std::uint32_t colour);
    void DrawCell(int column, int row, CellStyle style, std::uint8_t code);
    // A line feed moves to column 0 of the next row; nothing wraps.
    void DrawString(int column, int row, CellStyle style, const char* text);
    // Rows 2..6 become spaces; rows 0, 1 and 7 keep what they show.
    void BlankMessageRows();
    void DrawScreenFrame(const ScreenFrame& frame);

    // What each cell shows, as last drawn: its glyph and whether it is
    // inverse. A cleared image shows blank cells; PutPixel changes no cell.
    std::uint8_t CellGlyph(int column, int row) const { return glyphs_[row * Columns + column]; }
    bool CellInverse(int column, int row) const { return inverse_[row * Columns + column] != 0; }
    // Grows with every change of a cell (or of them all): a text made of the
    // cells is stale when it differs.
    std::uint64_t CellRevision() const { return cellRevision_; }

private:
    struct Bgr {
        std::uint8_t b, g, r;
    };
    static Bgr ToBgr(std::uint32_t colour);
    void Put(int x, int y, Bgr c);

    std::array<std::uint8_t, Height * Stride> pixels_{};
    std::array<std::uint8_t*, Height> rows_{};
    std::array<std::uint8_t, Rows * Columns> glyphs_{};
    std::array<std::uint8_t, Rows * Columns> inverse_{};
    std::uint64_t cellRevision_ = 0;
    std::uint32_t back_ = 0;
    std::uint32_t fore_ = 0;
    Bgr backBgr_{};
    Bgr foreBgr_{};
};

}  // namespace linamp
