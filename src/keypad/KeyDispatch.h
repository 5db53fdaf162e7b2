#pragma once
// The keys of every window, after the pairing of their releases: what a key
// shows on the keypads, and which action it runs. The actions themselves
// belong to the caller (the session), which may refuse them.

#include <array>
#include <functional>

#include "keypad/KeyUpPairing.h"
#include "keypad/KeypadModel.h"

namespace linamp {

// The windows whose keys are told apart.
enum class KeyWindow { Main, FullKeypad, BasicKeypad };
inline constexpr int kKeyWindowCount = 3;
constexpr KeyWindow KeyWindowOf(Pad pad) {
    return pad == Pad::Full ? KeyWindow::FullKeypad : KeyWindow::BasicKeypad;
}

class KeyDispatch {
public:
    struct Actions {
        std::function<void(FrontKey)> execute;  // a key action: a button, a typed key, OFF
        std::function<void()> recall;           // K: the shown keypad to the front
    };
    KeyDispatch(KeypadModel& model, Actions actions);

    // A window's key events as the platform reports them.
    void Pressed(KeyWindow window, const KeyEventValue& press);
    void Released(KeyWindow window, const KeyEventValue& release);
    // A release waits for a press that may pair with it; the front end ends
    // the wait after a moment.
    bool Waiting(KeyWindow window) const;
    void WaitOver(KeyWindow window);
    // The window lost the keyboard: the keys held in it are let go there.
    void Lost(KeyWindow window);

private:
    void Down(KeyWindow window, int key, bool ctrl);
    void Up(KeyWindow window, const KeyUpValue& up);
    KeyUpPairing& Pairing(KeyWindow window) { return pairings_[static_cast<int>(window)]; }

    KeypadModel& model_;
    const Actions actions_;
    std::array<KeyUpPairing, kKeyWindowCount> pairings_;
};

}  // namespace linamp
