/*
 * Builds the Qt widgets of the keypad windows: raised panels, lamps coloured through their
 * palette, and speed buttons with a down state separate from Qt's own press. SetGroupIndex and
 * SetDown hold the rules of that state, Press, Release and ToggleLatch call them in the order they
 * need, and initStyleOption makes the state visible. Exclusive buttons find each other through
 * their parent, so buttons of one group must be direct children of the same panel.
 */
#include "keypad/KeypadParts.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionToolButton>

namespace linamp {

QColor ColourOf(std::uint32_t c) {
    // Red is in the low byte, the reverse of Qt's usual 0xRRGGBB: 0x008080 becomes red 128, green
    // 128, blue 0.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QFrame* RaisedPanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(place);
    return panel;
}

Lamp::Lamp(const char* name, const QString& caption, std::uint32_t dark, std::uint32_t lit,
           QWidget* parent, const QRect& place)
    : QLabel(caption, parent), dark_(dark), lit_colour_(lit) {
    setObjectName(name);
    setGeometry(place);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    // Without this the label would not paint its Window colour, and the lamp would show no
    // background.
    setAutoFillBackground(true);
    // Applies the dark colours, so a new lamp is consistent before its first update.
    SetLit(false);
}

void Lamp::SetLit(bool lit) {
    lit_ = lit;
    SetColours(lit ? lit_colour_ : dark_, lit ? lampcolour::Black : lampcolour::Silver);
}

// Leaves lit_ alone: colours set directly do not change Lit(), and the next SetLit replaces them.
void Lamp::SetColours(std::uint32_t background, std::uint32_t text) {
    background_ = background;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourOf(background));
    pal.setColor(QPalette::WindowText, ColourOf(text));
    setPalette(pal);
}

SpeedButton::SpeedButton(const char* name, QAction* action, QWidget* panel, const QRect& place)
    : QToolButton(panel) {
    setObjectName(name);
    setDefaultAction(action);
    setGeometry(place);
    // Clicking must not take the keyboard focus, or key events would go to the button instead of
    // staying where they were.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f("Arial");
    f.setPointSize(8);
    setFont(f);
}

void SpeedButton::SetArrow(bool pointsRight) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(pointsRight ? QPolygon({QPoint(5, 3), QPoint(12, 8), QPoint(5, 13)})
                              : QPolygon({QPoint(11, 3), QPoint(4, 8), QPoint(11, 13)}));
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    // On the action: a button re-reads its default action's icon whenever the
    // action changes (e.g. is enabled).
    defaultAction()->setIcon(QIcon(pixmap));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Qt places the icon on the leading side, so right-to-left puts the plus keys' arrow after the
    // caption.
    setLayoutDirection(pointsRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void SpeedButton::SetCaptionColour(std::uint32_t bbggrr) {
    QPalette pal = palette();
    // The Disabled group is left out, so a disabled button keeps its greyed caption.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::ButtonText, ColourOf(bbggrr));
    setPalette(pal);
}

void SpeedButton::SetGroupIndex(int group) {
    group_ = group;
    if (group_ == 0 && down_) {
        down_ = false;
        update();
    }
}

void SpeedButton::SetDown(bool down) {
    // Outside a group a request to go down is turned into up, which is why Press and ToggleLatch
    // set the group first.
    if (group_ == 0) down = false;
    if (down && parentWidget()) {
        for (auto* other : parentWidget()->findChildren<SpeedButton*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->group_ == 1 && other->down_) {
                other->down_ = false;
                other->update();
            }
    }
    if (down_ == down) return;
    down_ = down;
    update();
}

void SpeedButton::Press() {
    SetGroupIndex(1);
    SetDown(true);
}

void SpeedButton::Release() {
    SetGroupIndex(0);
    SetDown(false);
}

void SpeedButton::ToggleLatch() {
    SetGroupIndex(1);
    SetDown(!down_);
}

// Affects drawing only; Qt's own isDown() is not changed by it.
void SpeedButton::initStyleOption(QStyleOptionToolButton* option) const {
    QToolButton::initStyleOption(option);
    if (down_) {
        // Sunken alone draws a tool button flat in some styles; On shows it pressed in.
        option->state |= QStyle::State_Sunken | QStyle::State_On;
        option->state &= ~QStyle::State_Raised;
    }
}

void SpeedButton::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes back here and not to the panel.
    if (latchesByMouse_ && event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void SpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (latchesByMouse_) {
        // Returning without calling the base class means no click follows, so the action is not
        // triggered.
        if (event->button() == Qt::RightButton) {
            ToggleLatch();
            event->accept();
            return;
        }
        // The latch goes first, so the click that follows sends the plain key.
        Release();
    }
    QToolButton::mouseReleaseEvent(event);
}

}  // namespace linamp
