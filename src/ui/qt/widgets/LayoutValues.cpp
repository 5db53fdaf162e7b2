/*
 * Turns the layout data's plain values into Qt's types.
 */
#include "ui/qt/widgets/LayoutValues.h"

namespace linamp {

QColor ColourOf(std::uint32_t c) {
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QRect RectOf(const Box& b) {
    return QRect(b.left, b.top, b.width, b.height);
}

QFont FontOf(const FontSpec& spec) {
    QFont f;
    if (spec.family) f.setFamily(QString::fromUtf8(spec.family));
    if (spec.unit == FontSpec::Unit::Pixels)
        f.setPixelSize(spec.size);
    else
        f.setPointSize(spec.size);
    f.setWeight(QFont::Weight(spec.weight));
    return f;
}

}  // namespace linamp
