// The main window's keyboard: typed characters run the key actions; key-down
// and key-up go on to both keypads, which show presses and hold the latches.

#include <QAction>
#include <QKeyEvent>

#include "core/TForm1.h"
#include "keypad/KeyInput.h"
#include "keypad/TJKeypad.h"
#include "keypad/TKeyForm.h"

namespace linamp {

namespace {

struct TypedKey {
    char16_t typed;
    FrontKey key;
};

constexpr TypedKey kTypedKeys[] = {
    {u'+', FrontKey::RightArrow}, {u'-', FrontKey::LeftArrow}, {u'A', FrontKey::Ant},
    {u'B', FrontKey::BandPlus},   {u'C', FrontKey::CPlus},     {u'D', FrontKey::Display},
    {u'I', FrontKey::Input},      {u'L', FrontKey::LPlus},     {u'N', FrontKey::On},
    {u'O', FrontKey::Operate},    {u'P', FrontKey::Power},     {u'S', FrontKey::Set},
    {u'T', FrontKey::Cat},        {u'U', FrontKey::Tune},
};

}  // namespace

void TForm1::keyPressEvent(QKeyEvent* event) {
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
    if (key == 'K') {
        RecallKeypad();
        return;
    }
    KeyForm->FormKeyDown(key, shift);
    JKeypad->FormKeyDown(key, shift);
}

void TForm1::FormKeyPress(QChar typed) {
    const QChar upper = typed.toUpper();
    for (const TypedKey& t : kTypedKeys)
        if (upper == QChar(t.typed)) {
            Key(t.key)->trigger();  // nothing while the action is disabled
            return;
        }
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (key == 'F') {
        if (Key(FrontKey::Off)->isEnabled()) actOffExecute();
        return;
    }
    KeyForm->FormKeyUp(key, shift);
    JKeypad->FormKeyUp(key, shift);
}

void TForm1::RecallKeypad() {
    if (KeyForm->isVisible())
        KeyForm->raise();
    else if (JKeypad->isVisible())
        JKeypad->raise();
}

}  // namespace linamp
