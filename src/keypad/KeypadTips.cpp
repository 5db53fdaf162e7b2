/*
 * Composes the tooltips of the keypad buttons and lamps. Codes, letters and latch effects are
 * looked up through ChooseKeyCommand and the key tables, so button tips follow those tables when
 * they change, while lamp tips are fixed texts. ButtonTip joins up to four parts with line breaks:
 * what the key sends, its latch, its keyboard keys and the wheel. Nothing is stored between calls.
 */
#include "keypad/KeypadTips.h"

#include <optional>

#include "keypad/KeyActionTexts.h"

namespace linamp {

namespace {

using K = FrontKey;
using L = ModifierLatch;

// Shows the code as a decimal number.
std::string Code(PanelCommand code) {
    return std::to_string(static_cast<int>(code));
}

std::optional<char> AcceleratorOf(K key) {
    for (const Accelerator& a : Accelerators())
        if (a.key == key) return a.letter;
    return std::nullopt;
}

// The letter whose Ctrl key-down sends `key` (the minus keys of L, C, BAND).
std::optional<char> CtrlLetterOf(K key) {
    // Only Ctrl rows that send are matched; a Ctrl row that merely toggles a latch is passed over.
    // The cast relies on these rows' key values being letters.
    for (const KeyRow& row : KeyRows(Pad::Full))
        if (row.ctrlDown.step == ButtonStep::PressAndSend && row.ctrlDown.button == key)
            return static_cast<char>(row.key);
    return std::nullopt;
}

std::string SendsLine(Pad pad, K key) {
    const std::string name = SpokenName(key);
    // Has to return before the command below is dereferenced without a check, as this key has no
    // code to show.
    if (key == K::On)
        return name + ": switches the amplifier on (a pulse on DTR and RTS); sends no code";
    const PanelCommand plain = ChooseKeyCommand(key, L::None)->code;
    // Returns early, so no latched variants are listed for OFF.
    if (key == K::Off) return name + ": asks first, then sends " + Code(plain);
    std::string line = name + ": sends " + Code(plain);
    for (const LatchButton& b : kLatchButtons) {
        const L latch = b.latch;
        const KeyCommand c = *ChooseKeyCommand(key, latch);
        // Latches that leave the code unchanged are not mentioned. With made-up codes, a key
        // sending 10, or 20 under CAT, reads "sends 10; CAT latched: 20".
        if (c.code == plain) continue;
        line += std::string("; ") + LatchName(latch) + " latched";
        if (pad == Pad::Basic) line += " on the full keypad";
        line += ": " + Code(c.code);
        if (c.releasesLatch) line += ", which releases it";
    }
    return line;
}

// The latch passed in must be the one belonging to the key, as ButtonTip does, because the text
// joins the key's plain code with the latch's effect.
std::string LatchLine(K key, L latch) {
    return std::string("Right click latches ") + LatchName(latch) +
           ", a left click releases it and sends " + Code(ChooseKeyCommand(key, L::None)->code) +
           ".\nLatched: " + LatchEffect(latch) +
           (LatchUsedUp(latch) ? " (the first of them releases it)" : " (until released)");
}

std::string KeysLine(Pad pad, K key) {
    // An accelerator takes precedence; the Ctrl letter is looked up only for keys without one.
    if (const auto letter = AcceleratorOf(key)) {
        const std::string c(1, *letter);
        std::string line = "Key: " + c + "; in a keypad also Alt+" + c;
        // Replaces the general text because the main window acts on this key when it is released,
        // not when it is pressed.
        if (key == K::Off) line = "Key: F on release in the display window, F or Alt+F in a keypad";
        // Limited to the full pad, the only one whose buttons serve as latches.
        if (pad == Pad::Full && LatchOfButton(key))
            line += "; Ctrl+" + c + " latches or releases it when let go";
        return line;
    }
    if (const auto letter = CtrlLetterOf(key))
        return std::string("Key: Ctrl+") + *letter + " (repeats while held)";
    // An empty result tells ButtonTip to add no line at all.
    return {};
}

}  // namespace

// Returns string literals, so the pointer stays valid and must not be freed. None gives an empty
// string, not a null pointer.
const char* LatchName(ModifierLatch latch) {
    switch (latch) {
        case L::Display:
            return "DISPLAY";
        case L::Power:
            return "POWER";
        case L::Cat:
            return "CAT";
        case L::Operate:
            return "OPERATE";
        case L::None:
            break;
    }
    return "";
}

// Compares each key's latched command with its plain one and lists just those that differ, as name
// and latched code separated by commas.
std::string LatchEffect(ModifierLatch latch) {
    std::string effect;
    if (latch == L::None) return effect;
    for (const KeyActionText& text : KeyActionTexts()) {
        const auto plain = ChooseKeyCommand(text.key, L::None);
        const auto latched = ChooseKeyCommand(text.key, latch);
        // Keys without a plain command are skipped first. The latched command is then read
        // unchecked, so a key that has a plain command must have one under every latch too.
        if (!plain || latched->code == plain->code) continue;
        if (!effect.empty()) effect += ", ";
        effect += SpokenName(text.key) + " " + Code(latched->code);
    }
    return effect;
}

// One key that releases the latch is enough; LatchLine words its ending accordingly.
bool LatchUsedUp(ModifierLatch latch) {
    for (const KeyActionText& text : KeyActionTexts()) {
        const auto c = ChooseKeyCommand(text.key, latch);
        if (c && c->releasesLatch) return true;
    }
    return false;
}

// Must agree with KeypadModel::Wheel, where a turn away from the user yields the minus key.
std::string WheelSteps(WheelPair pair) {
    const PairKeys keys = KeysOf(pair);
    return "up " + SpokenName(keys.minus) + ", down " + SpokenName(keys.plus);
}

std::string ButtonTip(Pad pad, FrontKey key) {
    std::string tip = SendsLine(pad, key);
    const auto latch = LatchOfButton(key);
    if (pad == Pad::Full && latch) tip += "\n" + LatchLine(key, *latch);
    if (const std::string keys = KeysLine(pad, key); !keys.empty()) tip += "\n" + keys;
    // The wheel part is added on the full pad alone, and both keys of a pair get the same text.
    if (const WheelPair pair = PairOf(key); pad == Pad::Full && pair != WheelPair::None) {
        const PairKeys keys = KeysOf(pair);
        tip += "\nWheel over " + SpokenName(keys.minus) + " or " + SpokenName(keys.plus) + ": " +
               WheelSteps(pair);
    }
    return tip;
}

std::string LampTip(Pad pad, FullLamp lamp) {
    switch (lamp) {
        case FullLamp::Alarm:
            return "AL: lit while the amplifier reports an alarm";
        case FullLamp::Tune:
            return "TUNE: lit while the amplifier tunes";
        case FullLamp::Set:
            return "SET: lit while the amplifier's SET menu is open";
        case FullLamp::Op:
            // The basic pad has no TX lamp, so its OP bar also stands for transmitting and needs a
            // different text.
            if (pad == Pad::Basic)
                return "OP: yellow in OPERATE, red while the amplifier transmits";
            return "OP: lit in OPERATE, dark in standby";
        case FullLamp::Tx:
            return "TX: lit while the amplifier transmits (in OPERATE)";
        case FullLamp::On:
            return "ON: lit while the amplifier is on";
    }
    return {};
}

std::string BarTip(BasicBar bar) {
    // Indexed by the bar's value, so the order must match BasicBar: position 2 is Op, which
    // LampTip then words for the basic pad.
    constexpr FullLamp kLampOf[kBasicBarCount] = {FullLamp::Alarm, FullLamp::Tune, FullLamp::Op,
                                                  FullLamp::On};
    return LampTip(Pad::Basic, kLampOf[static_cast<int>(bar)]);
}

}  // namespace linamp
