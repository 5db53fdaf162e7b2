#pragma once
// The colours a keypad is drawn in on a desktop whose colours the operator
// chose: a dark scheme or a high-contrast one must leave every caption
// readable and every lamp tellable lit from dark. Front ends read the
// desktop's colours and draw what these return.

#include <cstdint>

#include "keypad/LampRules.h"

namespace linamp {

// The desktop's colours for controls, 0x00BBGGRR.
struct SystemColours {
    std::uint32_t face;           // a button's face (and the window's)
    std::uint32_t text;           // text on it
    std::uint32_t grayText;       // text of a disabled control
    std::uint32_t light;          // the light edge, for the embossed disabled text
    std::uint32_t highlight;      // what the desktop marks chosen things with
    std::uint32_t highlightText;  // text on it
};

// A layout's caption colour that means the desktop's button text.
inline constexpr std::uint32_t kPlainCaption = lampcolour::Black;

// Below this contrast ratio a caption's own colour does not read on the face.
inline constexpr double kLeastCaptionContrast = 3.0;

// The contrast ratio of two colours, 1 (same) to 21 (black on white).
double ContrastRatio(std::uint32_t a, std::uint32_t b);

struct CaptionLook {
    std::uint32_t colour;  // caption, its underline and its arrow glyph
    bool embossed;         // drawn once more in `light`, a pixel lower right, first
    std::uint32_t light;
    bool operator==(const CaptionLook&) const = default;
};
// own: the layout's caption colour (kPlainCaption, or ON's green, OFF's red).
// Its own colour shows where it reads on the face and no high contrast is on.
CaptionLook CaptionColour(std::uint32_t own, bool enabled, const SystemColours& system,
                          bool highContrast);

struct LampDrawn {
    std::uint32_t background, text;
    bool marked;  // an inner bar in `text`: the basic keypad's OP bar while transmitting
    bool operator==(const LampDrawn&) const = default;
};
// In high contrast a lamp is lit by the desktop's highlight and dark by the
// face, so no hue has to be told apart.
LampDrawn DrawnLamp(const LampLook& look, const SystemColours& system, bool highContrast);

}  // namespace linamp
