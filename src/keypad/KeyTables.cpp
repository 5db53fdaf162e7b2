#include "keypad/KeyTables.h"

#include <algorithm>

namespace linamp {

namespace {

using K = FrontKey;
using S = ButtonStep;

constexpr PadStep Nothing{};
constexpr PadStep Press(K b) {
    return {S::Press, b};
}
constexpr PadStep PressAndSend(K b) {
    return {S::PressAndSend, b};
}
constexpr PadStep Release(K b) {
    return {S::Release, b};
}
constexpr PadStep ReleasePair(K b) {
    return {S::ReleasePair, b};
}
constexpr PadStep Toggle(K b) {
    return {S::ToggleLatch, b};
}

// A plain key shows its press and lets it go, with or without Ctrl.
constexpr KeyRow Shows(int key, K b, bool alsoWithCtrl) {
    return {key, Press(b), alsoWithCtrl ? Press(b) : Nothing, Release(b), Release(b)};
}
// B, C and L: the plus button alone, the minus key sent with Ctrl.
constexpr KeyRow Steps(int key, K minus, K plus) {
    return {key, Press(plus), PressAndSend(minus), ReleasePair(plus), ReleasePair(minus)};
}
// D, O, P and T: pressed alone; with Ctrl the key-up toggles the latch.
constexpr KeyRow Latches(int key, K b) {
    return {key, Press(b), Nothing, Release(b), Toggle(b)};
}

constexpr KeyRow kFullRows[] = {
    Shows('A', K::Ant, false),
    Steps('B', K::BandMinus, K::BandPlus),
    Steps('C', K::CMinus, K::CPlus),
    Latches('D', K::Display),
    Shows('I', K::Input, false),
    Steps('L', K::LMinus, K::LPlus),
    Shows('N', K::On, false),
    Latches('O', K::Operate),
    Latches('P', K::Power),
    Shows('S', K::Set, true),
    Latches('T', K::Cat),
    Shows('U', K::Tune, true),
    Shows(vk::Add, K::RightArrow, false),
    Shows(vk::OemPlus, K::RightArrow, false),
    Shows(vk::Subtract, K::LeftArrow, false),
    Shows(vk::OemMinus, K::LeftArrow, false),
};

// No latches, no Ctrl commands: presses shown only.
constexpr KeyRow kBasicRows[] = {
    Shows('A', K::Ant, false), Shows('D', K::Display, false), Shows('I', K::Input, false),
    Shows('N', K::On, false),  Shows('O', K::Operate, false), Shows('P', K::Power, false),
    Shows('U', K::Tune, true),
};

constexpr TypedKey kTypedKeys[] = {
    {'+', K::RightArrow}, {'-', K::LeftArrow}, {'A', K::Ant},   {'B', K::BandPlus},
    {'C', K::CPlus},      {'D', K::Display},   {'I', K::Input}, {'L', K::LPlus},
    {'N', K::On},         {'O', K::Operate},   {'P', K::Power}, {'S', K::Set},
    {'T', K::Cat},        {'U', K::Tune},
};

// The minus keys of L, C and BAND have none: Ctrl reaches them.
constexpr Accelerator kAccelerators[] = {
    {'I', K::Input},      {'A', K::Ant},     {'L', K::LPlus}, {'B', K::BandPlus},
    {'C', K::CPlus},      {'U', K::Tune},    {'S', K::Set},   {'-', K::LeftArrow},
    {'+', K::RightArrow}, {'D', K::Display}, {'P', K::Power}, {'O', K::Operate},
    {'T', K::Cat},        {'F', K::Off},     {'N', K::On},
};

// Panel of each key, indexed by FrontKey; -1: the pad has no such button.
constexpr int kFullPanels[kFrontKeyCount] = {
    // Input Ant LMinus LPlus BandMinus BandPlus CMinus CPlus Tune
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Set LeftArrow RightArrow Display Power Operate Cat Off On
    1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int kBasicPanels[kFrontKeyCount] = {
    // Input Ant LMinus LPlus BandMinus BandPlus CMinus CPlus Tune
    1, 1, -1, -1, -1, -1, -1, -1, 2,
    // Set LeftArrow RightArrow Display Power Operate Cat Off On
    -1, -1, -1, 2, 1, 1, -1, 0, 0};

}  // namespace

std::span<const KeyRow> KeyRows(Pad pad) {
    if (pad == Pad::Full) return kFullRows;
    return kBasicRows;
}

const KeyRow* RowOf(Pad pad, int key) {
    const auto rows = KeyRows(pad);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [key](const KeyRow& r) { return r.key == key; });
    return it == rows.end() ? nullptr : &*it;
}

std::span<const TypedKey> TypedKeys() {
    return kTypedKeys;
}

std::optional<FrontKey> KeyOfTyped(char32_t typed) {
    if (typed >= U'a' && typed <= U'z') typed -= U'a' - U'A';
    for (const TypedKey& t : kTypedKeys)
        if (typed == static_cast<char32_t>(t.typed)) return t.key;
    return std::nullopt;
}

std::span<const Accelerator> Accelerators() {
    return kAccelerators;
}

std::optional<FrontKey> AcceleratorKey(Pad pad, char32_t letter) {
    for (const Accelerator& a : kAccelerators)
        if (letter == static_cast<char32_t>(a.letter) && HasButton(pad, a.key)) return a.key;
    return std::nullopt;
}

int PanelOf(Pad pad, FrontKey button) {
    const int i = static_cast<int>(button);
    return pad == Pad::Full ? kFullPanels[i] : kBasicPanels[i];
}

bool HasButton(Pad pad, FrontKey button) {
    return PanelOf(pad, button) >= 0;
}

WheelPair PairOf(FrontKey button) {
    switch (button) {
        case K::LMinus:
        case K::LPlus:
            return WheelPair::L;
        case K::CMinus:
        case K::CPlus:
            return WheelPair::C;
        case K::BandMinus:
        case K::BandPlus:
            return WheelPair::Band;
        case K::LeftArrow:
        case K::RightArrow:
            return WheelPair::Arrows;
        default:
            return WheelPair::None;
    }
}

PairKeys KeysOf(WheelPair pair) {
    switch (pair) {
        case WheelPair::L:
            return {K::LMinus, K::LPlus};
        case WheelPair::C:
            return {K::CMinus, K::CPlus};
        case WheelPair::Band:
            return {K::BandMinus, K::BandPlus};
        case WheelPair::Arrows:
        case WheelPair::None:
            break;
    }
    return {K::LeftArrow, K::RightArrow};
}

std::optional<ModifierLatch> LatchOfButton(FrontKey button) {
    for (const LatchButton& b : kLatchButtons)
        if (b.button == button) return b.latch;
    return std::nullopt;
}

std::optional<FrontKey> ButtonOfLatch(ModifierLatch latch) {
    for (const LatchButton& b : kLatchButtons)
        if (b.latch == latch) return b.button;
    return std::nullopt;
}

}  // namespace linamp
