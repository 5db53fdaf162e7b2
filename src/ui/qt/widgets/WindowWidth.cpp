/*
 * Widens a window whose title or control texts need more room than it was designed with. For a
 * window placed by hand, controls grow first, then the plain frames around them, then the window,
 * and last the contents are centred in what the title added. A window with a layout only gets a
 * spacer as wide as its title. The heights of window and controls are left alone.
 */
#include "ui/qt/widgets/WindowWidth.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace linamp {

namespace {

// The width a control needs for its text, or 0. A push button's own size
// hint asks for the style's least button width, which is no text's need.
int TextNeed(const QWidget* w) {
    // Tested before QAbstractButton, as are push buttons: the first match decides, and widgets of
    // other kinds need nothing.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().isEmpty() ? 0 : label->sizeHint().width();
    if (const auto* push = qobject_cast<const QPushButton*>(w)) {
        const QStyle* style = push->style();
        return push->fontMetrics().horizontalAdvance(QString(push->text()).remove(u'&')) +
               2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                    style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push));
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    return 0;
}

bool IsPlainFrame(const QWidget* w) {
    // Compares the exact class: QLabel derives from QFrame, so a cast would take labels for frames
    // too.
    return w->metaObject() == &QFrame::staticMetaObject;
}

}  // namespace

int TitleWidth(const QWidget& window) {
    // Window managers differ: many draw titles bold, and some give a tool
    // window the icon and all three buttons of a main window. Room for the
    // widest of them.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int slot = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Four and a half title bar heights go to the icon, the buttons and the ends: with a height of
    // 24 that is 108 pixels.
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 4 * slot + slot / 2;
}

void FitWidthToTexts(QWidget& window) {
    if (QLayout* layout = window.layout()) {
        // No height, so it adds only a minimum width; the layout takes ownership of it.
        layout->addItem(
            new QSpacerItem(TitleWidth(window), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
        return;
    }
    std::vector<QWidget*> children;
    // Child dialogs are windows of their own and are left out.
    for (QObject* o : window.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) children.push_back(w);
    if (children.empty()) return;
    const int designed = window.width();
    int designedRight = 0;
    for (const QWidget* w : children)
        designedRight = std::max(designedRight, w->geometry().right());

    for (QWidget* control : children) {
        const int need = TextNeed(control);
        if (need <= control->width()) continue;
        // The place before growing decides which frames contain the control; the grown one might
        // already stick out of its frame.
        const QRect was = control->geometry();
        control->resize(need, control->height());
        for (QWidget* frame : children)
            if (IsPlainFrame(frame) && frame->geometry().contains(was))
                frame->resize(frame->width() + need - was.width(), frame->height());
    }
    int right = 0;
    for (const QWidget* w : children) right = std::max(right, w->geometry().right());
    // Keeps the designed right margin: a window 300 wide whose contents ended at 289 and now end
    // at 319 becomes 330.
    const int content = std::max(designed, right + designed - designedRight);
    const int width = std::max(content, TitleWidth(window));
    if (width == designed) return;
    // Centres only what the title needs beyond the contents: content 330 and width 350 move each
    // child 10 to the right.
    for (QWidget* w : children) w->move(w->x() + (width - content) / 2, w->y());
    // Equal limits mean a fixed width, which resize alone could not change.
    if (window.minimumWidth() == window.maximumWidth())
        window.setFixedWidth(width);
    else
        window.resize(width, window.height());
    window.setMinimumWidth(width);
}

}  // namespace linamp
