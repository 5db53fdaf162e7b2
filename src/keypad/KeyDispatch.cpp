#include "keypad/KeyDispatch.h"

namespace linamp {

namespace {

Pad PadOf(KeyWindow window) {
    return window == KeyWindow::FullKeypad ? Pad::Full : Pad::Basic;
}

}  // namespace

KeyDispatch::KeyDispatch(KeypadModel& model, Actions actions)
    : model_(model), actions_(std::move(actions)) {}

void KeyDispatch::Pressed(KeyWindow window, const KeyEventValue& press) {
    for (const KeyUpValue& up : Pairing(window).Pressed(press)) Up(window, up);
    Down(window, press.key, press.ctrl);
}

void KeyDispatch::Released(KeyWindow window, const KeyEventValue& release) {
    for (const KeyUpValue& up : Pairing(window).Released(release)) Up(window, up);
}

bool KeyDispatch::Waiting(KeyWindow window) const {
    return pairings_[static_cast<int>(window)].Waiting();
}

void KeyDispatch::WaitOver(KeyWindow window) {
    for (const KeyUpValue& up : Pairing(window).WaitOver()) Up(window, up);
}

void KeyDispatch::Lost(KeyWindow window) {
    for (const KeyUpValue& up : Pairing(window).Forget()) Up(window, up);
}

void KeyDispatch::Down(KeyWindow window, int key, bool ctrl) {
    if (window != KeyWindow::Main) {
        if (const auto execute = model_.KeyDown(PadOf(window), key, ctrl))
            actions_.execute(*execute);
        return;
    }
    const KeyOutcome outcome = model_.MainKeyDown(key, ctrl);
    if (outcome.kind == KeyOutcome::Kind::RecallKeypad) actions_.recall();
    if (outcome.kind == KeyOutcome::Kind::Execute) actions_.execute(outcome.key);
}

void KeyDispatch::Up(KeyWindow window, const KeyUpValue& up) {
    if (window != KeyWindow::Main) {
        model_.KeyUp(PadOf(window), up.key, up.ctrl);
        return;
    }
    // A key let go in another window asks nothing.
    if (model_.MainKeyUp(up.key, up.ctrl).kind == KeyOutcome::Kind::AskOff && up.seen)
        actions_.execute(FrontKey::Off);
}

}  // namespace linamp
