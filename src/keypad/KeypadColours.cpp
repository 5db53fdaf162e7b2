#include "keypad/KeypadColours.h"

#include <algorithm>
#include <cmath>

namespace linamp {

namespace {

// Relative luminance of a 0x00BBGGRR colour (sRGB).
double Luminance(std::uint32_t c) {
    auto channel = [](std::uint32_t v) {
        const double s = double(v & 0xFF) / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c) + 0.7152 * channel(c >> 8) + 0.0722 * channel(c >> 16);
}

}  // namespace

double ContrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CaptionLook CaptionColour(std::uint32_t own, bool enabled, const SystemColours& system,
                          bool highContrast) {
    // A high-contrast scheme has no embossing: its gray text stands alone.
    if (!enabled) return {system.grayText, !highContrast, system.light};
    const bool ownReads = own != kPlainCaption && !highContrast &&
                          ContrastRatio(own, system.face) >= kLeastCaptionContrast;
    return {ownReads ? own : system.text, false, system.light};
}

LampDrawn DrawnLamp(const LampLook& look, const SystemColours& system, bool highContrast) {
    if (!highContrast) return {look.background, look.text, false};
    if (!look.lit) return {system.face, system.text, false};
    return {system.highlight, system.highlightText, look.transmitting};
}

}  // namespace linamp
