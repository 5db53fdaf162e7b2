#pragma once
// The display as text: what a screen reader speaks and what is copied. Every
// front end shows the same text, so it is made here, from the cells the image
// shows.

#include <cstdint>
#include <string>
#include <string_view>

namespace linamp {

class LcdBitmap;

// The Unicode character nearest to a glyph of the character set: ASCII for
// the text glyphs, box drawing, blocks, triangles and arrows for the graphic
// pieces, a space for a blank glyph.
char32_t GlyphChar(std::uint8_t glyph);

// Said after a row that has inverse cells. When only part of the row's text
// is inverse, that part is named: "[selected: 1/5]".
inline constexpr std::string_view kSelectedMark = "[selected]";

// The 8 rows as shown, UTF-8, joined by line feeds, each without its trailing
// spaces; empty rows at the end are left out. A note ("OFF-LINE", "STILL
// IMAGE", "NO ANSWER") follows on a line of its own. Never ends with a line feed.
std::string DisplayText(const LcdBitmap& bitmap, std::string_view note = {});

}  // namespace linamp
