#pragma once
// The keys as data: virtual keys, the main window's typed characters, each
// keypad's buttons, panels, key-down/key-up rows and accelerator letters.
// Nothing here knows a toolkit: a front end maps its own key events onto
// these virtual keys.

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/PanelCommand.h"

namespace linamp {

namespace vk {
// Letters are their upper-case character codes ('A' = 0x41 ... 'Z' = 0x5A).
inline constexpr int None = 0, Add = 0x6B, Subtract = 0x6D, OemPlus = 0xBB, OemMinus = 0xBD;
}  // namespace vk

// The two keypad windows: the full one and the basic one.
enum class Pad { Full, Basic };
inline constexpr int kPadCount = 2;

// What a key does to one button of a keypad.
enum class ButtonStep : std::uint8_t {
    Nothing,
    Press,         // group 1, then down
    PressAndSend,  // press, then the key of the button is executed
    Release,       // group 0, shown up
    ReleasePair,   // the button and its minus/plus partner: Ctrl is often let go first
    ToggleLatch,   // group 1, then the opposite down state
};

struct PadStep {
    ButtonStep step = ButtonStep::Nothing;
    FrontKey button = FrontKey::Input;
};

// One key's row of a keypad: key-down and key-up, without and with Ctrl.
struct KeyRow {
    int key;
    PadStep down, ctrlDown, up, ctrlUp;
};

std::span<const KeyRow> KeyRows(Pad pad);
const KeyRow* RowOf(Pad pad, int key);

// The main window: K brings the shown keypad forward on key-down, F asks the
// OFF question on key-up; neither goes on to the keypads.
inline constexpr int kRecallKey = 'K', kOffKey = 'F';

// Ctrl+Shift+C copies the display as text, in every window. It is no key
// of the amplifier's: without Shift's check it would send C- (Ctrl+C) while
// the copy is disabled, or be taken by the keypads along with the copy.
constexpr bool IsCopyTextChord(int key, bool ctrl, bool shift) {
    return key == 'C' && ctrl && shift;
}

struct TypedKey {
    char typed;  // upper case
    FrontKey key;
};
std::span<const TypedKey> TypedKeys();
// The key of a character typed in the main window, lower case as upper.
std::optional<FrontKey> KeyOfTyped(char32_t typed);

// The letter after the '&' of each key's caption.
struct Accelerator {
    char letter;
    FrontKey key;
};
std::span<const Accelerator> Accelerators();
// The button of `pad` that answers to `letter` (upper case), if it has one.
std::optional<FrontKey> AcceleratorKey(Pad pad, char32_t letter);

bool HasButton(Pad pad, FrontKey button);
// The buttons of one panel form one exclusive group.
int PanelOf(Pad pad, FrontKey button);

// The minus/plus pairs that the wheel steps and key-ups release together.
enum class WheelPair { None, L, C, Band, Arrows };
struct PairKeys {
    FrontKey minus, plus;
};
WheelPair PairOf(FrontKey button);
PairKeys KeysOf(WheelPair pair);  // pair != None

// The full keypad's four latch buttons and the latch each holds, in the
// order a held button is read as the latch.
struct LatchButton {
    ModifierLatch latch;
    FrontKey button;
};
inline constexpr LatchButton kLatchButtons[] = {{ModifierLatch::Display, FrontKey::Display},
                                                {ModifierLatch::Power, FrontKey::Power},
                                                {ModifierLatch::Cat, FrontKey::Cat},
                                                {ModifierLatch::Operate, FrontKey::Operate}};
std::optional<ModifierLatch> LatchOfButton(FrontKey button);
std::optional<FrontKey> ButtonOfLatch(ModifierLatch latch);

}  // namespace linamp
