#pragma once
// What the two keypads and the main window's keyboard do, without a toolkit:
// the down state of every button (presses shown from the keyboard, and the
// latches), the one latch truth, the pair under the pointer and the wheel's
// notches, and the lamp bits. A front end draws from it and forwards its
// events; what is to be executed comes back as return values.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "keypad/KeyTables.h"
#include "keypad/LampRules.h"
#include "protocol/PanelCommand.h"

namespace linamp {

// What a key of the main window asks of its caller.
struct KeyOutcome {
    enum class Kind { None, Execute, RecallKeypad, AskOff };
    Kind kind = Kind::None;
    FrontKey key = FrontKey::Input;  // Execute only
    bool operator==(const KeyOutcome&) const = default;

    static KeyOutcome Execute(FrontKey k) { return {Kind::Execute, k}; }
    static KeyOutcome Recall() { return {Kind::RecallKeypad}; }
    static KeyOutcome AskOff() { return {Kind::AskOff}; }
};

enum class MouseButton { Left, Right, Other };

// Turns wheel angle deltas into whole notches of 120 eighths of a degree, so
// a touchpad's many small events step once per notch. A turn the other way
// drops what was gathered the first way.
class WheelNotches {
public:
    // Returns the notches completed: > 0 turned away from the user (up), < 0
    // toward the user (down).
    int Add(int angleDeltaY);

private:
    int gathered_ = 0;
};

class KeypadModel {
public:
    // The latched modifier of the full keypad (at most one: all four share
    // the right panel's group), whether that keypad is shown or not.
    ModifierLatch Latch() const;
    // A latch used up by a key.
    void ReleaseLatch(ModifierLatch latch);
    // Called after any change of what the keypads draw.
    void SetOnChange(std::function<void()> changed);

    // ---- what the keypads draw
    bool Down(Pad pad, FrontKey button) const;
    std::uint8_t LampBits() const { return lampBits_; }
    void SetLampBits(std::uint8_t lampBits);

    // ---- the main window's keyboard (key: a virtual key, KeyTables.h)
    // K recalls the keypad; every other key goes to both keypads, and Ctrl+B,
    // Ctrl+C and Ctrl+L execute the full keypad's minus key.
    KeyOutcome MainKeyDown(int key, bool ctrl);
    // F asks the OFF question; every other key goes to both keypads.
    KeyOutcome MainKeyUp(int key, bool ctrl);

    // ---- a keypad's own key handlers (also reached through the main window)
    // The key to execute, if any.
    std::optional<FrontKey> KeyDown(Pad pad, int key, bool ctrl);
    void KeyUp(Pad pad, int key, bool ctrl);

    // ---- mouse
    // A mouse button pressed (down) or let go over a keypad button. True:
    // taken, the toolkit's own handling must not see it. The right button is
    // taken both ways on the full keypad's four latch buttons: its release
    // toggles the latch and clicks nothing. Any other button's release on one
    // of them releases the latch, so a left click that follows sends the
    // plain key.
    bool Mouse(Pad pad, FrontKey button, MouseButton which, bool down);
    // Movement over the full keypad, reported by the window or a panel's free
    // area (nullopt) or by a button. Only the pair buttons report movement:
    // moving onto another button keeps the pairing, a free area clears it.
    void PointerOver(std::optional<FrontKey> button);
    WheelPair Pair() const { return pair_; }
    // One wheel event over the full keypad: the keys to execute, one per
    // notch, plus turned toward the user, minus away.
    std::vector<FrontKey> Wheel(int angleDeltaY);

    // ---- button states
    void Press(Pad pad, FrontKey button);        // group 1, then down
    void Release(Pad pad, FrontKey button);      // group 0, shown up
    void ToggleLatch(Pad pad, FrontKey button);  // group 1, then the opposite down state
    int GroupIndex(Pad pad, FrontKey button) const;

private:
    struct ButtonState {
        bool group = false;
        bool down = false;
    };
    ButtonState& State(Pad pad, FrontKey button);
    const ButtonState& State(Pad pad, FrontKey button) const;
    void SetGroup(Pad pad, FrontKey button, bool group);
    void SetDown(Pad pad, FrontKey button, bool down);
    void Apply(Pad pad, const PadStep& step);
    std::optional<FrontKey> StepDown(Pad pad, int key, bool ctrl);
    void StepUp(Pad pad, int key, bool ctrl);
    // Tells the view once per event, after all of its changes.
    void Changed();

    std::array<std::array<ButtonState, kFrontKeyCount>, kPadCount> buttons_{};
    std::uint8_t lampBits_ = 0;
    WheelPair pair_ = WheelPair::None;
    WheelNotches wheel_;
    std::function<void()> onChange_;
    bool dirty_ = false;
};

}  // namespace linamp
