/*
 * Keeps the button states of both pads and turns key, mouse and wheel events into state changes
 * and keys to execute. A keyboard event is looked up in the key tables, which yield a step; Apply
 * carries it out through SetGroup and SetDown, which mark the model dirty. The public handlers
 * finish with Changed, so the view hears of an event once, when its state is complete. Keys to
 * execute are returned to the caller and never run here.
 */
#include "keypad/KeypadModel.h"

namespace linamp {

// The remainder is kept between calls: three deltas of 50 return 0, 0 and 1 and leave 30. A
// following -50 drops that 30 and starts again from -50. Division truncates toward zero, so -150
// gives -1 and leaves -30.
int WheelNotches::Add(int dy) {
    if ((dy > 0 && gathered_ < 0) || (dy < 0 && gathered_ > 0)) gathered_ = 0;
    gathered_ += dy;
    const int notches = gathered_ / 120;
    gathered_ -= notches * 120;
    return notches;
}

// The latch is not stored separately but read from the full pad's buttons, so whatever puts one of
// these buttons down also counts as latching it.
ModifierLatch KeypadModel::Latch() const {
    for (const LatchButton& b : kLatchButtons)
        if (Down(Pad::Full, b.button)) return b.latch;
    return ModifierLatch::None;
}

void KeypadModel::ReleaseLatch(ModifierLatch latch) {
    if (const auto button = ButtonOfLatch(latch)) Release(Pad::Full, *button);
}

void KeypadModel::SetOnChange(std::function<void()> changed) {
    onChange_ = std::move(changed);
}

bool KeypadModel::Down(Pad pad, FrontKey button) const {
    return State(pad, button).down;
}

int KeypadModel::GroupIndex(Pad pad, FrontKey button) const {
    return State(pad, button).group ? 1 : 0;
}

void KeypadModel::SetLampBits(std::uint8_t lampBits) {
    // Repeated identical lamp reports stop here and cause no redraw.
    if (lampBits == lampBits_) return;
    lampBits_ = lampBits;
    dirty_ = true;
    Changed();
}

KeyOutcome KeypadModel::MainKeyDown(int key, bool ctrl) {
    if (key == kRecallKey) return KeyOutcome::Recall();  // modifiers are not looked at
    const auto execute = StepDown(Pad::Full, key, ctrl);
    // The basic pad only shows the press. Its result is dropped, so one key press executes at most
    // one key.
    StepDown(Pad::Basic, key, ctrl);
    Changed();
    return execute ? KeyOutcome::Execute(*execute) : KeyOutcome{};
}

KeyOutcome KeypadModel::MainKeyUp(int key, bool ctrl) {
    // Returns before either pad is stepped, so the release of this key changes no button here.
    if (key == kOffKey) return KeyOutcome::AskOff();
    StepUp(Pad::Full, key, ctrl);
    StepUp(Pad::Basic, key, ctrl);
    Changed();
    return {};
}

std::optional<FrontKey> KeypadModel::KeyDown(Pad pad, int key, bool ctrl) {
    const auto execute = StepDown(pad, key, ctrl);
    Changed();
    return execute;
}

void KeypadModel::KeyUp(Pad pad, int key, bool ctrl) {
    StepUp(pad, key, ctrl);
    Changed();
}

// Changes state without notifying. Callers run Changed themselves, which lets MainKeyDown step
// both pads under a single notification. A key without a row does nothing.
std::optional<FrontKey> KeypadModel::StepDown(Pad pad, int key, bool ctrl) {
    const KeyRow* row = RowOf(pad, key);
    if (!row) return std::nullopt;
    const PadStep& step = ctrl ? row->ctrlDown : row->down;
    Apply(pad, step);
    if (step.step == ButtonStep::PressAndSend) return step.button;
    return std::nullopt;
}

void KeypadModel::StepUp(Pad pad, int key, bool ctrl) {
    if (const KeyRow* row = RowOf(pad, key)) Apply(pad, ctrl ? row->ctrlUp : row->up);
}

bool KeypadModel::Mouse(Pad pad, FrontKey button, MouseButton which, bool down) {
    if (pad != Pad::Full || !LatchOfButton(button)) return false;
    const bool right = which == MouseButton::Right;
    if (down) return right;  // taken, so that its release comes back here
    // The toggle waits for the release. For other buttons the latch is cleared and false returned,
    // so the toolkit still completes its click.
    right ? ToggleLatch(pad, button) : Release(pad, button);
    return right;
}

void KeypadModel::PointerOver(std::optional<FrontKey> button) {
    if (!button) {
        pair_ = WheelPair::None;
        return;
    }
    if (const WheelPair pair = PairOf(*button); pair != WheelPair::None) pair_ = pair;
}

std::vector<FrontKey> KeypadModel::Wheel(int angleDeltaY) {
    std::vector<FrontKey> keys;
    // Notches are counted before the pair is checked, so turning over a free area uses them up
    // instead of saving them for the next pair.
    const int notches = wheel_.Add(angleDeltaY);
    if (pair_ == WheelPair::None) return keys;
    const PairKeys pair = KeysOf(pair_);
    // Counts toward zero from either side: 240 gives two minus keys, -120 one plus key.
    for (int n = notches; n != 0; n += n > 0 ? -1 : 1)
        keys.push_back(n > 0 ? pair.minus : pair.plus);
    return keys;
}

void KeypadModel::Press(Pad pad, FrontKey button) {
    Apply(pad, {ButtonStep::Press, button});
    Changed();
}

void KeypadModel::Release(Pad pad, FrontKey button) {
    Apply(pad, {ButtonStep::Release, button});
    Changed();
}

void KeypadModel::ToggleLatch(Pad pad, FrontKey button) {
    Apply(pad, {ButtonStep::ToggleLatch, button});
    Changed();
}

KeypadModel::ButtonState& KeypadModel::State(Pad pad, FrontKey button) {
    return buttons_[static_cast<int>(pad)][static_cast<int>(button)];
}

const KeypadModel::ButtonState& KeypadModel::State(Pad pad, FrontKey button) const {
    return buttons_[static_cast<int>(pad)][static_cast<int>(button)];
}

void KeypadModel::SetGroup(Pad pad, FrontKey button, bool group) {
    ButtonState& s = State(pad, button);
    s.group = group;
    // Leaving the group also raises the button, which keeps the rule that a down button is always
    // in its group.
    if (!group && s.down) {
        s.down = false;
        dirty_ = true;
    }
}

void KeypadModel::SetDown(Pad pad, FrontKey button, bool down) {
    ButtonState& s = State(pad, button);
    if (down) {
        // One exclusive group per panel: the others of it go up.
        const int panel = PanelOf(pad, button);
        for (int k = 0; k < kFrontKeyCount; ++k) {
            const auto other = static_cast<FrontKey>(k);
            ButtonState& o = State(pad, other);
            if (other != button && PanelOf(pad, other) == panel && o.group && o.down) {
                o.down = false;
                dirty_ = true;
            }
        }
    }
    // The model may already be dirty at this point, because raising another button counts as a
    // change even when this one stays as it was.
    if (s.down == down) return;
    s.down = down;
    dirty_ = true;
}

void KeypadModel::Apply(Pad pad, const PadStep& step) {
    switch (step.step) {
        case ButtonStep::Nothing:
            break;
        case ButtonStep::Press:
        case ButtonStep::PressAndSend:
            // Group first, then down: the other order would leave a button briefly down outside
            // its group.
            SetGroup(pad, step.button, true);
            SetDown(pad, step.button, true);
            break;
        case ButtonStep::Release:
            SetGroup(pad, step.button, false);
            SetDown(pad, step.button, false);
            break;
        case ButtonStep::ReleasePair: {
            // The step may name either key of the pair; both go up.
            const PairKeys pair = KeysOf(PairOf(step.button));
            for (FrontKey b : {pair.minus, pair.plus}) {
                SetGroup(pad, b, false);
                SetDown(pad, b, false);
            }
            break;
        }
        case ButtonStep::ToggleLatch:
            SetGroup(pad, step.button, true);
            // Joining the group leaves the down state untouched, so the value inverted here is
            // still the one from before the step.
            SetDown(pad, step.button, !State(pad, step.button).down);
            break;
    }
}

void KeypadModel::Changed() {
    if (!dirty_) return;
    // Cleared before the callback, so a callback that calls back into the model starts with a
    // clean flag and does not trigger itself again.
    dirty_ = false;
    if (onChange_) onChange_();
}

}  // namespace linamp
