/*
 * Passes key presses straight to the subclass's FormKeyDown, while FormKeyUp is reached through
 * the callback given to repeats_. A press without Ctrl then also looks for a button accelerator.
 * Closing the window is accepted and reported by closedByUser.
 */
#include "keypad/KeypadWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

#include "keypad/KeyInput.h"
#include "keypad/KeypadParts.h"

namespace linamp {

KeypadWindow::KeypadWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      repeats_([this](int key, Qt::KeyboardModifiers shift) { FormKeyUp(key, shift); }) {}

bool KeypadWindow::ClickAccelerator(QChar c) {
    // keyPressEvent leaves c null for a key that is no letter and has no text, so it is refused
    // before any caption is compared.
    if (c.isNull()) return false;
    for (SpeedButton* button : findChildren<SpeedButton*>()) {
        QAction* action = button->defaultAction();
        if (action && button->isEnabled() && AcceleratorOf(action->iconText()) == c) {
            button->click();
            return true;
        }
    }
    return false;
}

void KeypadWindow::keyPressEvent(QKeyEvent* event) {
    repeats_.Pressed(*event);
    const int key = VirtualKeyOf(*event);
    FormKeyDown(key, event->modifiers());
    // Alt+letter normally arrives as the button's own mnemonic and not here;
    // a Ctrl key is never an accelerator.
    if (HasCtrl(event->modifiers())) return;
    QChar c;
    if (key >= 'A' && key <= 'Z')
        c = QChar(key);
    else if (!event->text().isEmpty())
        c = event->text().front().toUpper();
    ClickAccelerator(c);
}

void KeypadWindow::keyReleaseEvent(QKeyEvent* event) {
    // A latch toggles once per physical press.
    repeats_.Released(*event);
}

void KeypadWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange comes on gaining activation as well as on losing it. Only the loss matters:
    // later key releases go to another window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) repeats_.Forget();
}

void KeypadWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
