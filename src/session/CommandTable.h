#pragma once
// The main window's commands as data: everything a front end builds its
// actions, menus, pop-up menu and accelerators from, and what the keyboard
// and mouse page says of each. The eighteen front-panel keys are the keypad
// model's (keypad/KeyActionTexts.h).

#include <optional>
#include <string>
#include <vector>

#include "engine/ActionStates.h"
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
    WebView,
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

// The menu bar's menus, left to right, and the pop-up menu.
enum class MenuId { File, View, Help, Popup };
inline constexpr MenuId kMenuBar[] = {MenuId::File, MenuId::View, MenuId::Help};
const char* MenuTitle(MenuId menu);  // "&File"; the pop-up has none

// Where a command stands in one menu: entries go in rising order, and a
// separator comes before an entry that asks for one.
struct MenuPlace {
    MenuId menu;
    int order;
    bool lineBefore = false;
};

// How a command is marked in its menus: never, on and off by itself, or as
// one of a group of which exactly one is marked.
enum class Check { None, Toggle, Radio };

struct CommandEntry {
    CommandId id;
    std::string name;     // the action's name ("actOpen")
    std::string caption;  // with the '&' of its accelerator; may be empty
    Shortcut shortcut;
    std::string hint;  // the tool tip and status text; what the keyboard page calls it
    Check check = Check::None;
    // A held shortcut runs it again at the keyboard's rate. Toggles, boxes
    // and dialogs take none: each runs once per press.
    bool repeats = false;
    std::vector<MenuPlace> places;
    std::string category = {};  // the action list's group; none for the Help entries
};

// Every command, in CommandId order.
std::vector<CommandEntry> CommandTable(const ProgramProfile& profile);

const CommandEntry& CommandOf(const std::vector<CommandEntry>& table, CommandId id);

// Whether a key press runs the command: a repeat of a held key only runs
// one that takes repeats.
bool RunsOnKey(const CommandEntry& command, bool repeat);

// A command's enabled state in the action states; none for a command they
// do not govern (always enabled, or, the copy, enabled by a drawn frame).
std::optional<bool> EnabledIn(const ActionStates& states, CommandId id);

// A menu's entries top to bottom; an empty entry is a separator.
std::vector<std::optional<CommandId>> MenuEntries(const std::vector<CommandEntry>& table,
                                                  MenuId menu);

}  // namespace linamp
