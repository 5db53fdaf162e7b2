// TerminalSession: the keys of every window, and what each runs.
#include "session/TerminalSession.h"

namespace linamp {

bool TerminalSession::KeyEnabled(FrontKey key) const {
    const ActionStates a = Actions();
    // Off shares the keys flag with the ordinary keys; AskOff additionally requires the link to be
    // online.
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

void TerminalSession::Typed(char32_t typed) {
    // A character without a key is dropped.
    if (const auto key = KeyOfTyped(typed)) ExecuteKey(*key);
}

void TerminalSession::RecallKeypad() {
    if (ModalUp()) return;
    // Returning after the first raise leaves Basic where it is when both are shown.
    for (const Pad pad : {Pad::Full, Pad::Basic})
        if (view_.KeypadShown(pad)) {
            view_.RaiseKeypad(pad);
            return;
        }
}

}  // namespace linamp
