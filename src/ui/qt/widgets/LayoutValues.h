#pragma once
// The windows' data (places, fonts, 0x00BBGGRR colours) as Qt values.

#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>

#include "profile/LayoutBox.h"

namespace linamp {

QColor ColourOf(std::uint32_t bbggrr);
QRect RectOf(const Box& box);
// The family as named: the platform's font matching picks a near face where
// it has no such font.
QFont FontOf(const FontSpec& spec);

}  // namespace linamp
