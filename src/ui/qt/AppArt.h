#pragma once
// The program icon and the About picture, drawn in code. Qt Gui only: the
// build renders the installed icons from it without a display.
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace linamp {

QPixmap AboutPicture();  // 41 x 41
QIcon ProgramIcon();
QImage PanelImage(int size);  // size x size, transparent around the panel

}  // namespace linamp
