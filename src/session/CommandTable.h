#pragma once
// The main window's commands as data: the name, caption and shortcut each
// front end builds its action, menu entry and accelerator from, and what the
// keyboard and mouse page says of it. The eighteen front-panel keys are the
// keypad model's (keypad/KeyActionTexts.h).

#include <string>
#include <vector>

#include "profile/ProgramProfile.h"

namespace linamp {

enum class CommandId {
    Open,
    Close,
    ConfigureConnection,
    LoadUpdate,
    Exit,
    Freeze,
    Save,
    Keypad,
    JKeypad,
    Home,
    Park,
    RecallKeypad,
    CopyText,
    Preset1,  // .. Preset5
    Preset5 = Preset1 + 4,
    DefPreset1,  // .. DefPreset5
    DefPreset5 = DefPreset1 + 4,
    KeysHelp,
    About,
};
inline constexpr int kCommandCount = static_cast<int>(CommandId::About) + 1;

struct Shortcut {
    char letter = 0;      // 'A'..'Z', or
    int functionKey = 0;  // 1..12 (F1..F12)
    bool ctrl = false, alt = false, shift = false;
    bool Empty() const { return letter == 0 && functionKey == 0; }
};
// "Ctrl+Alt+K", "F1"; empty for none. Modifiers in the order the toolkits
// write them.
std::string ShortcutText(const Shortcut& shortcut);

struct CommandEntry {
    CommandId id;
    std::string name;     // the action's name ("actOpen")
    std::string caption;  // with the '&' of its accelerator; may be empty
    Shortcut shortcut;
    std::string help;  // what the keyboard and mouse page calls it
};

// Every command, in CommandId order.
std::vector<CommandEntry> CommandTable(const ProgramProfile& profile);

}  // namespace linamp
