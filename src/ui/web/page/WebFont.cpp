// The character generator as the page draws with it.
#include <cstdio>

#include "display/CharacterGenerator.h"
#include "display/LcdBitmap.h"
#include "ui/web/page/WebPage.h"

namespace linamp {

namespace {

std::string MakeFontJson() {
    std::string json = "{";
    char part[96];
    std::snprintf(part, sizeof part,
                  "\"width\":%d,\"height\":%d,\"margin\":%d,\"cellWidth\":%d,\"cellHeight\":%d,"
                  "\"columns\":%d,\"rows\":%d,",
                  LcdBitmap::Width, LcdBitmap::Height, LcdBitmap::Margin, LcdBitmap::CellWidth,
                  LcdBitmap::CellHeight, LcdBitmap::Columns, LcdBitmap::Rows);
    json += part;
    // Each glyph as 16 hex digits, its eight row bytes with row 0 first; bit 5
    // of a row is the leftmost column.
    json += "\"glyphs\":[";
    for (std::size_t g = 0; g < CharacterGenerator.size(); ++g) {
        json += g ? ",\"" : "\"";
        for (const std::uint8_t row : CharacterGenerator[g]) {
            std::snprintf(part, sizeof part, "%02x", row);
            json += part;
        }
        json += '"';
    }
    json += "]}";
    return json;
}

}  // namespace

const std::string& WebFontJson() {
    static const std::string font = MakeFontJson();
    return font;
}

}  // namespace linamp
