/*
 * Paints one small panel picture at whatever size is asked for, and wraps it as an image, a pixmap
 * or a multi-size icon. Each size is drawn afresh from the same shapes, not scaled from a bitmap.
 */
#include "ui/qt/AppArt.h"

#include <QPainter>
#include <QPainterPath>

namespace linamp {

namespace {

// A small front panel: a dark case, the green-yellow display with a bar graph, a lamp.
void DrawPanel(QPainter& p, int size) {
    // Coordinates below are on a 41-unit grid, so size 41 draws them one to one.
    const qreal s = size / 41.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(QRectF(1 * s, 5 * s, 39 * s, 31 * s), 4 * s, 4 * s);
    p.setBrush(QColor(180, 205, 187));
    p.drawRect(QRectF(5 * s, 9 * s, 31 * s, 14 * s));
    p.setBrush(Qt::black);
    // Bars start 4.5 units apart, from 7 to 29.5; the last ends at 32.5, inside the display's
    // right edge at 36.
    for (int i = 0; i < 6; ++i) p.drawRect(QRectF((7 + 4.5 * i) * s, 17 * s, 3 * s, 4 * s));
    p.drawRect(QRectF(7 * s, 11 * s, 20 * s, 2 * s));
    p.setBrush(QColor(0, 255, 0));
    p.drawEllipse(QRectF(30 * s, 27 * s, 5 * s, 5 * s));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(QRectF(6 * s, 28 * s, 9 * s, 3 * s));
    p.drawRect(QRectF(17 * s, 28 * s, 9 * s, 3 * s));
}

QPixmap Draw(int size) {
    return QPixmap::fromImage(PanelImage(size));
}

}  // namespace

QImage PanelImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawPanel(p, size);
    return image;
}

QPixmap AboutPicture() { return Draw(41); }

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) icon.addPixmap(Draw(size));
    return icon;
}

}  // namespace linamp
