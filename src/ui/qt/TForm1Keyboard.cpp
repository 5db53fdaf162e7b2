// The main window's keyboard: the keypad model says what a key does; here it
// is done (a key action, the keypad brought forward, the OFF question).

#include <QAction>
#include <QKeyEvent>

#include "ui/qt/TForm1.h"
#include "ui/qt/keypad/KeyInput.h"
#include "keypad/KeypadModel.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Reached only while Copy display text is disabled: still no C-.
    if (IsCopyTextChord(VirtualKeyOf(*event), HasCtrl(event->modifiers()),
                        event->modifiers().testFlag(Qt::ShiftModifier)))
        return;
    keyRepeats_->Pressed(*event);
    FormKeyDown(VirtualKeyOf(*event), event->modifiers());
    // Ctrl turns a letter into a control character, and Alt gives it to the
    // menu bar: neither types anything here.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
    if (event->text().size() == 1) FormKeyPress(event->text().front());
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

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    const KeyOutcome outcome = session_->Keypad().MainKeyDown(key, HasCtrl(shift));
    if (outcome.kind == KeyOutcome::Kind::RecallKeypad) RecallKeypad();
    if (outcome.kind == KeyOutcome::Kind::Execute) Key(outcome.key)->trigger();
}

void TForm1::FormKeyPress(QChar typed) {
    // Nothing while the action is disabled.
    if (const auto key = KeyOfTyped(typed.unicode())) Key(*key)->trigger();
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (session_->Keypad().MainKeyUp(key, HasCtrl(shift)).kind == KeyOutcome::Kind::AskOff)
        actOffExecute();
}

void TForm1::RecallKeypad() {
    if (const auto shown = KeypadPlacement::ToRecall(KeyForm->isVisible(), JKeypad->isVisible()))
        KeypadOf(*shown).raise();
}

}  // namespace linamp
