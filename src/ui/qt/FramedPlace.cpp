#include "ui/qt/FramedPlace.h"

#include <QWidget>
#include <QWindow>

#include "session/WindowPlacement.h"

namespace linamp {

namespace {

ScreenPoint Point(QPoint p) {
    return {p.x(), p.y()};
}

}  // namespace

void FramedPlace::MoveTo(QPoint frameCorner) {
    asked_ = frameCorner;
    window_.move(frameCorner);
    // A shown window is moved by its client area's corner, at the frame Qt
    // knows of so far; asked by its frame's corner, a window manager that
    // frames it only later still puts the frame there.
    if (QWindow* handle = window_.windowHandle()) handle->setFramePosition(frameCorner);
}

bool FramedPlace::AtPlace() const {
    return asked_ && StillPlaced(Point(*asked_), Point(window_.frameGeometry().topLeft()),
                                 Point(window_.geometry().topLeft()));
}

}  // namespace linamp
