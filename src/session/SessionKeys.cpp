// TerminalSession: the keys of every window, and what each runs.
#include "session/TerminalSession.h"

namespace linamp {

namespace {

Pad PadOf(KeyWindow window) {
    return window == KeyWindow::FullKeypad ? Pad::Full : Pad::Basic;
}

}  // namespace

bool TerminalSession::KeyEnabled(FrontKey key) const {
    const ActionStates a = Actions();
    return key == FrontKey::On ? a.on : a.keys;
}

void TerminalSession::ExecuteKey(FrontKey key) {
    if (!KeyEnabled(key) || ModalUp()) return;
    if (key == FrontKey::On)
        PowerOn();
    else if (key == FrontKey::Off)
        AskOff();
    else
        SendKey(key);
}

void TerminalSession::KeyPressed(KeyWindow window, const KeyEventValue& press) {
    for (const KeyUpValue& up : pairings_[static_cast<int>(window)].Pressed(press))
        KeyUpIn(window, up);
    KeyDownIn(window, press.key, press.ctrl);
}

void TerminalSession::KeyReleased(KeyWindow window, const KeyEventValue& release) {
    for (const KeyUpValue& up : pairings_[static_cast<int>(window)].Released(release))
        KeyUpIn(window, up);
}

bool TerminalSession::KeyUpWaiting(KeyWindow window) const {
    return pairings_[static_cast<int>(window)].Waiting();
}

void TerminalSession::KeyWaitOver(KeyWindow window) {
    for (const KeyUpValue& up : pairings_[static_cast<int>(window)].WaitOver()) KeyUpIn(window, up);
}

void TerminalSession::KeyboardLost(KeyWindow window) {
    for (const KeyUpValue& up : pairings_[static_cast<int>(window)].Forget()) KeyUpIn(window, up);
}

void TerminalSession::Typed(char32_t typed) {
    if (const auto key = KeyOfTyped(typed)) ExecuteKey(*key);
}

void TerminalSession::RecallKeypad() {
    if (ModalUp()) return;
    for (const Pad pad : {Pad::Full, Pad::Basic})
        if (view_.KeypadShown(pad)) {
            view_.RaiseKeypad(pad);
            return;
        }
}

void TerminalSession::KeyDownIn(KeyWindow window, int key, bool ctrl) {
    if (window != KeyWindow::Main) {
        if (const auto execute = keypad_.KeyDown(PadOf(window), key, ctrl)) ExecuteKey(*execute);
        return;
    }
    const KeyOutcome outcome = keypad_.MainKeyDown(key, ctrl);
    if (outcome.kind == KeyOutcome::Kind::RecallKeypad) RecallKeypad();
    if (outcome.kind == KeyOutcome::Kind::Execute) ExecuteKey(outcome.key);
}

void TerminalSession::KeyUpIn(KeyWindow window, const KeyUpValue& up) {
    if (window != KeyWindow::Main) {
        keypad_.KeyUp(PadOf(window), up.key, up.ctrl);
        return;
    }
    if (keypad_.MainKeyUp(up.key, up.ctrl).kind == KeyOutcome::Kind::AskOff && up.seen)
        ExecuteKey(FrontKey::Off);
}

}  // namespace linamp
