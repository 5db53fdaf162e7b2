#pragma once
// Puts a top-level window's frame where the program asks, also while the
// window manager has not framed it yet: a window moved by its client area's
// corner then gets its frame around that, above the place asked for (over
// the main window's status bar, for a keypad).

#include <QPoint>
#include <optional>

class QWidget;

namespace linamp {

class FramedPlace {
public:
    explicit FramedPlace(QWidget& window) : window_(window) {}

    void MoveTo(QPoint frameCorner);
    // The window stands where it was last put, framed or not: nobody has
    // moved it since.
    bool AtPlace() const;

private:
    QWidget& window_;
    std::optional<QPoint> asked_;
};

}  // namespace linamp
