#include "ui/qt/keypad/KeypadWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

namespace linamp {

KeypadWindow::KeypadWindow(const KeyActions& actions, KeypadModel& model, Pad pad, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      actions_(actions),
      model_(model),
      pad_(pad) {
    // The operator types in the display window and points at the keypad:
    // its tips show while another window of the program is active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

void KeypadWindow::RouteKeys(KeyDispatch& keys, KeyWindow window) {
    repeats_ = std::make_unique<AutoRepeatFilter>(keys, window);
}

bool KeypadWindow::ClickAccelerator(QChar c) {
    const auto key = AcceleratorKey(pad_, c.unicode());
    if (!key) return false;
    for (SpeedButton* button : findChildren<SpeedButton*>())
        if (button->Key() == *key && button->isEnabled()) {
            button->click();
            return true;
        }
    return false;
}

void KeypadWindow::Redraw() {
    for (SpeedButton* button : findChildren<SpeedButton*>()) button->Sync();
    UpdateLamps(model_.LampBits());
}

void KeypadWindow::Execute(FrontKey key) const {
    actions_[static_cast<int>(key)]->trigger();
}

void KeypadWindow::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(*event);
    // The copy's shortcut, reached here only while the copy is disabled.
    if (IsCopyTextChord(key, HasCtrl(event->modifiers()),
                        event->modifiers().testFlag(Qt::ShiftModifier)))
        return;
    if (repeats_) repeats_->Pressed(*event);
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
    if (repeats_) repeats_->Released(*event);
}

void KeypadWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && repeats_)
        repeats_->Forget();
}

void KeypadWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
