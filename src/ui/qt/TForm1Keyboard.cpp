// The main window's keyboard, forwarded to the session, and the keypads it
// brings forward.

#include <QKeyEvent>

#include "ui/qt/TForm1.h"
#include "ui/qt/keypad/KeyInput.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Reached only while Copy display text is disabled: still no C-.
    if (IsCopyTextChord(VirtualKeyOf(*event), HasCtrl(event->modifiers()),
                        event->modifiers().testFlag(Qt::ShiftModifier)))
        return;
    keyRepeats_->Pressed(*event);
    // Ctrl turns a letter into a control character, and Alt gives it to the
    // menu bar: neither types anything here.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
    if (event->text().size() == 1) session_->Typed(event->text().front().unicode());
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    // Latches and the OFF question act once per physical press.
    keyRepeats_->Released(*event);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Keys held now are let go in another window: their key-ups never come.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && keyRepeats_)
        keyRepeats_->Forget();
}

bool TForm1::KeypadShown(Pad pad) const {
    const QWidget* keypad = pad == Pad::Full ? static_cast<QWidget*>(KeyForm) : JKeypad;
    return keypad && keypad->isVisible();
}

void TForm1::RaiseKeypad(Pad pad) {
    (pad == Pad::Full ? static_cast<QWidget*>(KeyForm) : JKeypad)->raise();
}

}  // namespace linamp
