/*
 * Builds the raised panels, lamps and speed buttons of a keypad and paints them from state held
 * elsewhere. Mouse presses and releases go to the KeypadModel first and reach the toolkit's own
 * handling only when the model declines them. Sync compares the model's down state with the one
 * last drawn and repaints on a difference. Caption colours are worked out from the desktop palette
 * and shared by the text and the arrow glyph.
 */
#include "ui/qt/keypad/KeypadParts.h"

#include <QAccessible>
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionToolButton>

#include "keypad/KeypadLayout.h"
#include "keypad/KeypadTips.h"

namespace linamp {

QFrame* RaisedPanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(place);
    return panel;
}

Lamp::Lamp(const char* name, FullLamp which, bool captioned, QWidget* parent, const QRect& place)
    : QLabel(parent), which_(which) {
    // Only now: a caption given to QLabel's constructor would make the
    // accessibility cache take this lamp for a plain label.
    if (captioned) setText(LampCaption(which));
    setObjectName(name);
    setGeometry(place);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // A lamp without caption takes its tip from the basic pad, so the flag picks the tip set as
    // well as the text.
    setToolTip(QString::fromStdString(LampTip(captioned ? Pad::Full : Pad::Basic, which)));
}

void Lamp::Show(const LampLook& look) {
    // Compared before storing, so repeated redraws in the same state send no accessibility event.
    // The colours below are set either way.
    if (look.lit != lit_) {
        lit_ = look.lit;
        // A screen reader hears "lit" or "dark" (the description).
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    background_ = look.background;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColourOf(look.background));
    pal.setColor(QPalette::WindowText, ColourOf(look.text));
    setPalette(pal);
}

SpeedButton::SpeedButton(const char* name, const KeyActions& actions, FrontKey key,
                         KeypadModel& model, Pad pad, QWidget* panel, const QRect& place)
    : QToolButton(panel), key_(key), model_(model), pad_(pad) {
    setObjectName(name);
    // The array is indexed by the enum's value. Setting the action also copies its tool tip to the
    // button, so the button's own tip has to come after.
    setDefaultAction(actions[static_cast<int>(key)]);
    ShowTip();
    setGeometry(place);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Starts equal to the model, so the first Sync repaints only on a real change.
    drawnDown_ = Down();
}

void SpeedButton::ShowTip() {
    setToolTip(QString::fromStdString(ButtonTip(pad_, key_)));
}

void SpeedButton::actionEvent(QActionEvent* event) {
    // The toolkit copies the action's tool tip (its hint) at every change.
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged) ShowTip();
}

void SpeedButton::Sync() {
    if (drawnDown_ == Down()) return;
    drawnDown_ = Down();
    update();
    QAccessible::State pressed;
    // The event names the state that changed, not its new value, so this is true when the button
    // comes up as well.
    pressed.pressed = true;
    QAccessibleStateChangeEvent changed(this, pressed);
    QAccessible::updateAccessibility(&changed);
}

void SpeedButton::SetArrow(bool pointsRight) {
    arrow_ = pointsRight ? 1 : -1;
    setIconSize(QSize(kArrowGlyphSize, kArrowGlyphSize));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The icon comes first in reading order; right-to-left therefore puts a right-pointing glyph
    // after the caption.
    setLayoutDirection(pointsRight ? Qt::RightToLeft : Qt::LeftToRight);
    ShowColours();
}

void SpeedButton::SetCaptionColour(std::uint32_t bbggrr) {
    own_ = bbggrr;
    ShowColours();
}

namespace {
std::uint32_t BbggrrOf(const QColor& c) {
    // Red lands in the low byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}
}  // namespace

void SpeedButton::ShowColours() {
    // Asked of the application, not of this widget, whose own palette already carries the caption
    // colour set by an earlier call.
    const QPalette desktop = QApplication::palette(this);
    const SystemColours colours{BbggrrOf(desktop.color(QPalette::Button)),
                                BbggrrOf(desktop.color(QPalette::ButtonText)),
                                BbggrrOf(desktop.color(QPalette::Disabled, QPalette::ButtonText)),
                                BbggrrOf(desktop.color(QPalette::Light)),
                                BbggrrOf(desktop.color(QPalette::Highlight)),
                                BbggrrOf(desktop.color(QPalette::HighlightedText))};
    const QColor caption = ColourOf(CaptionColour(own_, true, colours, false).colour);
    QPalette pal = palette();
    // The disabled group is left out, so a disabled button keeps the palette's own disabled text
    // colour.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::ButtonText, caption);
    setPalette(pal);
    // Without an arrow the action's icon stays untouched.
    if (!arrow_) return;
    QPixmap pixmap(kArrowGlyphSize, kArrowGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(caption);
    QPolygon triangle;
    for (const GlyphPoint& corner : ArrowTriangle(arrow_ > 0))
        triangle << QPoint(corner.x, corner.y);
    p.drawPolygon(triangle);
    p.end();
    // On the action: a button re-reads its default action's icon whenever the
    // action changes (e.g. is enabled).
    defaultAction()->setIcon(QIcon(pixmap));
}

void SpeedButton::initStyleOption(QStyleOptionToolButton* option) const {
    QToolButton::initStyleOption(option);
    // Goes by the stored state, not the model's current one, so the picture changes only once Sync
    // has taken the new state over.
    if (drawnDown_) {
        // Sunken alone draws a tool button flat in some styles; On shows it pressed in.
        option->state |= QStyle::State_Sunken | QStyle::State_On;
        option->state &= ~QStyle::State_Raised;
    }
}

namespace {
MouseButton WhichOf(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) return MouseButton::Left;
    return event.button() == Qt::RightButton ? MouseButton::Right : MouseButton::Other;
}
}  // namespace

// When the model takes the press, the toolkit's handling is skipped: it neither marks the button
// down nor starts a click.
void SpeedButton::mousePressEvent(QMouseEvent* event) {
    // A press the model takes brings its release back here, not to the panel.
    if (model_.Mouse(pad_, key_, WhichOf(*event), true)) {
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void SpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    // The last argument is false for a release. One the model declines lets the toolkit finish its
    // own press, click included.
    if (model_.Mouse(pad_, key_, WhichOf(*event), false)) {
        event->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
}

}  // namespace linamp
