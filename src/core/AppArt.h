#pragma once
// The program icon and the About picture, drawn in code.
#include <QIcon>
#include <QPixmap>

namespace linamp {

QPixmap AboutPicture();  // 41 x 41
QIcon ProgramIcon();

}  // namespace linamp
