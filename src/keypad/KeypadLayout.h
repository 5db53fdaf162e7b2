#pragma once
// The two keypad windows as data, per program: the client size, the raised
// panels, every button's and lamp's place, caption colour and glyph, and the
// fonts. Every front end creates its controls from this and keeps no
// coordinate of its own.

#include <array>
#include <cstdint>
#include <span>

#include "keypad/KeyTables.h"
#include "keypad/LampRules.h"
#include "profile/LayoutBox.h"
#include "profile/ProgramProfile.h"
#include "protocol/PanelCommand.h"

namespace linamp {

// The arrow glyph of a minus or plus button: a left-pointing one before the
// caption, or a right-pointing one after it.
enum class ArrowGlyph : std::uint8_t { None, LeftBefore, RightAfter };
inline constexpr int kArrowGlyphSize = 16;  // square, in pixels

// The glyph: a filled triangle, its corners on the kArrowGlyphSize square.
struct GlyphPoint {
    int x, y;
};
constexpr std::array<GlyphPoint, 3> ArrowTriangle(bool pointsRight) {
    if (pointsRight) return {{{5, 3}, {12, 8}, {5, 13}}};
    return {{{11, 3}, {4, 8}, {11, 13}}};
}

struct PanelPlace {
    const char* name;
    Box box;  // in the window's client area
};

struct ButtonPlace {
    FrontKey key;
    const char* name;
    int panel;  // index into the layout's panels
    Box box;    // in its panel
    ArrowGlyph arrow;
    int arrowSpacing;             // pixels between glyph and caption
    std::uint32_t captionColour;  // 0x00BBGGRR, while enabled
};

struct LampPlace {
    const char* name;
    FullLamp lamp;  // what it shows; a basic keypad's bar is the lamp of its name
    int panel;
    Box box;         // in its panel
    bool captioned;  // LampCaption(lamp) drawn on it; the basic keypad's bars have none
};

struct KeypadLayout {
    BoxSize client;
    FontSpec buttonFont, lampFont;
    std::span<const PanelPlace> panels;    // in creation order
    std::span<const ButtonPlace> buttons;  // in the window's declaration order
    std::span<const LampPlace> lamps;      // in FullLamp or BasicBar order
};

// The keypad of a program: the basic keypad's TUNE bar differs between them.
const KeypadLayout& LayoutOf(Pad pad, LinkKind link);

// The layout on a screen of `scale` (its dpi / 96), in fonts whose texts may
// need more room than designed: widened (or made taller) as a whole for the
// most pressed control, and centred in a window widened for its title.
struct TextNeed {
    double width = 0, height = 0;  // device pixels, edges and air included; 0: no text
};
struct KeypadFit {
    double sx = 1, sy = 1;  // designed pixels to device pixels
    int clientWidth = 0, clientHeight = 0;
    int shift = 0;  // of the contents, in a window widened for its title
    // A place in the client area, in device pixels.
    Box Place(const Box& inClient) const;
};
// One need per button and per lamp, in the layout's orders; titleWidth is
// what the window's caption asks for.
KeypadFit FitKeypad(const KeypadLayout& layout, double scale, std::span<const TextNeed> buttons,
                    std::span<const TextNeed> lamps, int titleWidth);

// A place in a panel, in the window's client area.
Box InClient(const KeypadLayout& layout, int panel, const Box& inPanel);
// The button of a key, nullptr when the pad has none.
const ButtonPlace* PlaceOf(const KeypadLayout& layout, FrontKey key);

}  // namespace linamp
