/*
 * Builds the list of the program's commands, with their captions, shortcuts, hints, repeat rules
 * and menu places, and answers questions about it. CommandTable fills the list for one program
 * profile; MenuEntries then picks and orders the entries of one menu, and CommandOf finds an entry
 * by its id. That lookup uses the id's number as an index, so the entries must stand in the order
 * of CommandId without gaps. Nothing is kept between calls: the caller of CommandTable owns the
 * list and passes it back in.
 */
#include "session/CommandTable.h"

#include <algorithm>

namespace linamp {

namespace {

Shortcut Ctrl(char letter) {
    return {letter, 0, true, false, false};
}

// The View menu and the pop-up open alike.
constexpr int kPresetOrder = 5;

}  // namespace

// Modifiers come in the fixed order Ctrl, Alt, Shift, and a letter wins over a function key.
// Ctrl('Q') gives "Ctrl+Q" and Shortcut{0, 3} gives "F3".
std::string ShortcutText(const Shortcut& s) {
    if (s.Empty()) return {};
    std::string text;
    if (s.ctrl) text += "Ctrl+";
    if (s.alt) text += "Alt+";
    if (s.shift) text += "Shift+";
    if (s.letter) return text + s.letter;
    return text + "F" + std::to_string(s.functionKey);
}

const char* MenuTitle(MenuId menu) {
    switch (menu) {
        case MenuId::File:
            return "&File";
        case MenuId::View:
            return "&View";
        case MenuId::Help:
            return "&Help";
        // The pop-up has no title and falls through to the empty string.
        case MenuId::Popup:
            break;
    }
    return "";
}

std::vector<CommandEntry> CommandTable(const ProgramProfile& profile) {
    using C = CommandId;
    using M = MenuId;
    constexpr Check kNone = Check::None, kToggle = Check::Toggle;
    constexpr bool kOnce = false, kRepeats = true;
    // One order number and one line flag serve both menus, so the shared entries stand alike in
    // each.
    auto viewAndPopup = [](int order, bool lineBefore = false) {
        return std::vector<MenuPlace>{{M::View, order, lineBefore}, {M::Popup, order, lineBefore}};
    };
    // The profile changes only the caption and the hint of ConfigureConnection; the set of
    // commands and their order are the same for both link kinds.
    const std::string configure(profile.configureCaption);
    const bool usb = profile.link == LinkKind::Usb;
    // Position is the key: CommandOf reads entry number id, so a new command goes in at the place
    // its CommandId has. The menu order is separate: JKeypad follows Keypad here but shows above
    // it, 3 before 4.
    std::vector<CommandEntry> table = {
        {C::Open, "actOpen", "&Connect", Ctrl('Q'), "Connect", kNone, kOnce, {{M::File, 1}}},
        {C::Close,
         "actClose",
         "&Disconnect",
         Ctrl('S'),
         "Disconnect",
         kNone,
         kOnce,
         {{M::File, 2}}},
        {C::ConfigureConnection,
         "actConfigureConnection",
         configure,
         Ctrl('Z'),
         usb ? "The USB ID of the amplifier (offline)" : "The COM port (offline)",
         kNone,
         kOnce,
         {{M::File, 3}}},
        {C::LoadUpdate,
         "actLoadUpdate",
         "&Firmware update",
         Ctrl('U'),
         "Firmware update (amplifier on, idle and in standby)",
         kNone,
         kOnce,
         {{M::File, 4, true}}},
        {C::Exit,
         "actExit",
         "&Exit",
         {},
         "Save the settings and end the program",
         kNone,
         kOnce,
         {{M::File, 5, true}}},
        {C::Freeze,
         "actFreeze",
         "&Freeze display",
         Ctrl('F'),
         "Freeze the display while online (STILL IMAGE); again to go on",
         kToggle,
         kOnce,
         {}},
        {C::Save,
         "actSave",
         "&Save STLL IMAGE",
         Ctrl('V'),
         "Save the still image: the frozen display as a .bmp file",
         kNone,
         kOnce,
         {}},
        {C::Keypad, "actKeypad", "&Full keypad On/Off", Ctrl('K'), "Full keypad on/off", kToggle,
         kOnce, viewAndPopup(4)},
        {C::JKeypad, "actJKeypad", "&Basic keypad On/Off", Ctrl('J'), "Basic keypad on/off",
         kToggle, kOnce, viewAndPopup(3, true)},
        {C::Home, "actHome", "&Home display && keypad", Ctrl('H'),
         "Display to the top left corner, keypad below it", kNone, kRepeats, viewAndPopup(1)},
        {C::Park, "actPark", "&Park keypad near display", Ctrl('N'),
         "Keypad right below the display", kNone, kRepeats, viewAndPopup(2)},
        {C::RecallKeypad,
         "actRecallKeypad",
         "",
         {'K', 0, true, true, false},
         "Bring the shown keypad to the front (K alone in the display window)",
         kNone,
         kRepeats,
         {}},
        {C::CopyText,
         "actCopyText",
         "Copy display text",
         {'C', 0, true, false, true},
         "Copy the display as text (never sends C-)",
         kNone,
         kOnce,
         {{M::Popup, kPresetOrder + 5, true}}},
    };
    // Counts on Preset1 to Preset5 being consecutive ids. Preset 3 gets F3 and order 7. The five
    // fill orders 5 to 9, the first with a line before it, which leaves 10 for CopyText in the
    // pop-up and WebView in the View menu.
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        table.push_back({static_cast<C>(static_cast<int>(C::Preset1) + i - 1), "actPreset" + n,
                         "Display Preset &" + n, Shortcut{0, i}, "Display preset " + n,
                         Check::Radio, kRepeats, viewAndPopup(kPresetOrder + i - 1, i == 1)});
    }
    // These have no menu place. The third shortcut field is the one Ctrl() sets, so the built-in
    // size of preset 2 is on Ctrl+F2.
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Its caption is its name.
        table.push_back({static_cast<C>(static_cast<int>(C::DefPreset1) + i - 1),
                         "actDefPreset" + n,
                         "actDefPreset" + n,
                         Shortcut{0, i, true},
                         "The built-in size of preset " + n,
                         kNone,
                         kRepeats,
                         {}});
    }
    table.push_back({C::WebView,
                     "actWebView",
                     "&Web view\u2026",
                     {},
                     "Serve the display and the keys to a browser: on or off, address, port, "
                     "tokens",
                     kNone,
                     kOnce,
                     {{M::View, kPresetOrder + 5, true}}});
    table.push_back({C::KeysHelp,
                     "KeysHelp1",
                     "Keyboard and mouse\u2026",
                     {},
                     "Every key and mouse action of the display window and the keypads",
                     kNone,
                     kOnce,
                     {{M::Help, 1}}});
    table.push_back({C::About,
                     "About1",
                     "&About...",
                     {},
                     "The program's name and release",
                     kNone,
                     kOnce,
                     {{M::Help, 2}}});
    // The groups rest on the numeric order of the ids: up to Exit, then those below KeysHelp,
    // while KeysHelp and later ids get an empty name. The place of a new id in CommandId thus also
    // picks its group.
    for (CommandEntry& c : table)
        c.category = c.id <= C::Exit ? "FileGroup" : c.id < C::KeysHelp ? "ViewGroup" : "";
    return table;
}

const CommandEntry& CommandOf(const std::vector<CommandEntry>& table, CommandId id) {
    // An id past the end makes at throw std::out_of_range. The reference points into table, so it
    // is good only while the caller keeps that table alive and unchanged.
    return table.at(static_cast<std::size_t>(id));
}

bool RunsOnKey(const CommandEntry& command, bool repeat) {
    // The first press runs in any case; the repeats of a held key run only where the entry allows
    // them. Freeze is a toggle marked kOnce, so holding Ctrl+F flips it once.
    return !repeat || command.repeats;
}

std::optional<bool> EnabledIn(const ActionStates& a, CommandId id) {
    switch (id) {
        case CommandId::Open:
            return a.open;
        case CommandId::Close:
            return a.close;
        case CommandId::ConfigureConnection:
            return a.configure;
        case CommandId::LoadUpdate:
            return a.loadUpdate;
        case CommandId::Exit:
            return a.exit;
        case CommandId::Freeze:
            return a.freeze;
        case CommandId::Save:
            return a.save;
        case CommandId::Keypad:
            return a.keypad;
        case CommandId::JKeypad:
            return a.jkeypad;
        default:
            // ActionStates is not asked about the remaining ids; nullopt says so, which differs
            // from false, a command that is disabled.
            return std::nullopt;
    }
}

std::vector<std::optional<CommandId>> MenuEntries(const std::vector<CommandEntry>& table,
                                                  MenuId menu) {
    struct Placed {
        int order;
        bool lineBefore;
        CommandId id;
    };
    std::vector<Placed> placed;
    for (const CommandEntry& c : table)
        for (const MenuPlace& p : c.places)
            if (p.menu == menu) placed.push_back({p.order, p.lineBefore, c.id});
    // std::sort may swap entries of equal order, so the orders must differ within a menu, as those
    // from CommandTable do.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.order < b.order; });
    std::vector<std::optional<CommandId>> entries;
    for (const Placed& p : placed) {
        // nullopt stands for a separator line, which is dropped at the top of a menu. The File
        // menu gives Open, Close, ConfigureConnection, line, LoadUpdate, line, Exit.
        if (p.lineBefore && !entries.empty()) entries.push_back(std::nullopt);
        entries.push_back(p.id);
    }
    return entries;
}

}  // namespace linamp
