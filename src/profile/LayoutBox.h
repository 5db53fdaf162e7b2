#pragma once
// Places and fonts as plain values, for the windows whose layout is data
// (the keypads, the wait window, the connection dialogs). Pixels are the
// designed ones at 96 dots per inch; a front end scales them to its screen.

#include <cmath>
#include <cstdint>

namespace linamp {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }   // the first column right of it
    int Bottom() const { return top + height; }  // the first row below it
    bool Overlaps(const Box& o) const {
        return left < o.Right() && o.left < Right() && top < o.Bottom() && o.top < Bottom();
    }
    bool Contains(const Box& o) const {
        return o.left >= left && o.top >= top && o.Right() <= Right() && o.Bottom() <= Bottom();
    }
    bool operator==(const Box&) const = default;
};

// A box on a screen of another density, or widened for larger fonts: its
// edges are scaled, not its size, so boxes that touch keep touching.
inline Box ScaledEdges(const Box& b, double sx, double sy) {
    const int left = int(std::lround(b.left * sx)), top = int(std::lround(b.top * sy));
    return {left, top, int(std::lround(b.Right() * sx)) - left,
            int(std::lround(b.Bottom() * sy)) - top};
}

struct BoxSize {
    int width = 0, height = 0;
    bool operator==(const BoxSize&) const = default;
};

// A font as the designer named it. A size in points follows the screen's
// density; one in pixels is the character height at 96 dpi.
struct FontSpec {
    enum class Unit : std::uint8_t { Points, Pixels };
    static constexpr int kNormal = 400, kBold = 700;  // weights as both toolkits count them

    const char* family = nullptr;  // nullptr: the dialog's own font
    int size = 0;
    Unit unit = Unit::Points;
    int weight = kNormal;
    // A face of the same look that scales, for a platform whose `family` is a
    // bitmap font drawn only at a few sizes; nullptr: `family` scales.
    const char* scalableFamily = nullptr;
};

}  // namespace linamp
