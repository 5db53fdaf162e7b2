#include "display/DisplayText.h"

#include <array>

#include "display/LcdBitmap.h"

namespace linamp {

namespace {

// Glyphs 128..223. Pieces of one picture take the character their own cell
// looks most like; bar-graph segments are blocks (the bar fills the lower
// half of its cells), its outline double lines.
constexpr std::u32string_view kGraphics =
    // 128: micro sign; bar start, empty, empty with tick, end; start filled,
    // half, right half, full, half and right half and full with tick, end
    // filled; line pieces.
    U"µ╞═╧╡▐▖▗▄▖▗▄▌─┬│"
    // 144: line pieces, picture corners, triangles, the arrows, frame top.
    U"╥║⊏═╡╠╣⊐⊏◁△▽▷◁▷▔"
    // 160: frame bottom, right, corners, left; brackets, degree, check mark.
    U"▁▕┐┘▏┌└(×)°⊏⊐◣✓ "
    // 176: frame pieces and gauge arcs.
    U"┌▔╭═╮╭═╭╮╱▔▏◿▁▁▁"
    // 192: diagonals and arcs.
    U"╱╱ ╱╱╱╱▏╭─╮╱╱╱╱═"
    // 208
    U"╯╱─╱╱╷╱─╱└╱╱└═══";
static_assert(kGraphics.size() == 96);

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendTrimmed(std::string& out, const char32_t* begin, const char32_t* end) {
    while (begin < end && *begin == U' ') ++begin;
    while (end > begin && end[-1] == U' ') --end;
    for (const char32_t* p = begin; p < end; ++p) AppendUtf8(out, *p);
}

// The mark of a row with inverse cells; empty without any.
std::string SelectedMark(const LcdBitmap& bitmap, int row,
                         const std::array<char32_t, LcdBitmap::Columns>& chars) {
    bool anyInverse = false, textOutside = false;
    for (int c = 0; c < LcdBitmap::Columns; ++c) {
        const bool inverse = bitmap.CellInverse(c, row);
        anyInverse |= inverse;
        textOutside |= !inverse && chars[c] != U' ';
    }
    if (!anyInverse) return {};
    std::string named;
    if (textOutside) {
        for (int c = 0; c < LcdBitmap::Columns;) {
            if (!bitmap.CellInverse(c, row)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < LcdBitmap::Columns && bitmap.CellInverse(end, row)) ++end;
            std::string run;
            AppendTrimmed(run, chars.data() + c, chars.data() + end);
            if (!run.empty()) named += (named.empty() ? "" : ", ") + run;
            c = end;
        }
    }
    if (named.empty()) return std::string(kSelectedMark);
    // "[selected: " + the inverse text + "]"
    return std::string(kSelectedMark.substr(0, kSelectedMark.size() - 1)) + ": " + named + "]";
}

}  // namespace

char32_t GlyphChar(std::uint8_t glyph) {
    if (glyph < 95) return static_cast<char32_t>(glyph + 32);
    if (glyph >= 128 && glyph < 224) return kGraphics[glyph - 128];
    return U' ';  // 95 (DEL), 96..127 and 224..255 are blank
}

std::string DisplayText(const LcdBitmap& bitmap, std::string_view note) {
    std::string text;
    std::size_t kept = 0;  // up to the last row that says something
    for (int r = 0; r < LcdBitmap::Rows; ++r) {
        if (r > 0) text += '\n';
        std::array<char32_t, LcdBitmap::Columns> chars;
        int end = 0;
        for (int c = 0; c < LcdBitmap::Columns; ++c) {
            chars[c] = GlyphChar(bitmap.CellGlyph(c, r));
            if (chars[c] != U' ') end = c + 1;
        }
        const std::size_t rowStart = text.size();
        for (int c = 0; c < end; ++c) AppendUtf8(text, chars[c]);
        const std::string mark = SelectedMark(bitmap, r, chars);
        if (!mark.empty()) text += (end > 0 ? " " : "") + mark;
        if (text.size() > rowStart) kept = text.size();
    }
    text.resize(kept);
    if (!note.empty()) {
        if (!text.empty()) text += '\n';
        text += note;
    }
    return text;
}

}  // namespace linamp
