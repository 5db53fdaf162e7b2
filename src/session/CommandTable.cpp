#include "session/CommandTable.h"

namespace linamp {

namespace {

Shortcut Ctrl(char letter) {
    return {letter, 0, true, false, false};
}

}  // namespace

std::string ShortcutText(const Shortcut& s) {
    if (s.Empty()) return {};
    std::string text;
    if (s.ctrl) text += "Ctrl+";
    if (s.alt) text += "Alt+";
    if (s.shift) text += "Shift+";
    if (s.letter) return text + s.letter;
    return text + "F" + std::to_string(s.functionKey);
}

std::vector<CommandEntry> CommandTable(const ProgramProfile& profile) {
    using C = CommandId;
    const std::string configure(profile.configureCaption);
    const bool usb = profile.link == LinkKind::Usb;
    std::vector<CommandEntry> table = {
        {C::Open, "actOpen", "&Connect", Ctrl('Q'), "Connect"},
        {C::Close, "actClose", "&Disconnect", Ctrl('S'), "Disconnect"},
        {C::ConfigureConnection, "actConfigureConnection", configure, Ctrl('Z'),
         usb ? "The USB ID of the amplifier (offline)" : "The COM port (offline)"},
        {C::LoadUpdate, "actLoadUpdate", "&Firmware update", Ctrl('U'),
         "Firmware update (amplifier on, idle and in standby)"},
        {C::Exit, "actExit", "&Exit", {}, "Exit"},
        {C::Freeze, "actFreeze", "&Freeze display", Ctrl('F'),
         "Freeze the display while online (STILL IMAGE); again to go on"},
        {C::Save, "actSave", "&Save STLL IMAGE", Ctrl('V'),
         "Save the still image: the frozen display as a .bmp file"},
        {C::Keypad, "actKeypad", "&Full keypad On/Off", Ctrl('K'), "Full keypad on/off"},
        {C::JKeypad, "actJKeypad", "&Basic keypad On/Off", Ctrl('J'), "Basic keypad on/off"},
        {C::Home, "actHome", "&Home display && keypad", Ctrl('H'),
         "Display to the top left corner, keypad below it"},
        {C::Park, "actPark", "&Park keypad near display", Ctrl('N'),
         "Keypad right below the display"},
        {C::RecallKeypad,
         "actRecallKeypad",
         "",
         {'K', 0, true, true, false},
         "Bring the shown keypad to the front (K alone in the display window)"},
        {C::CopyText,
         "actCopyText",
         "Copy display text",
         {'C', 0, true, false, true},
         "Copy the display as text (never sends C-)"},
    };
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        table.push_back({static_cast<C>(static_cast<int>(C::Preset1) + i - 1),
                         "actPreset" + n,
                         "Display Preset &" + n,
                         {0, i},
                         "Display preset " + n});
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Its caption is its name.
        table.push_back({static_cast<C>(static_cast<int>(C::DefPreset1) + i - 1),
                         "actDefPreset" + n,
                         "actDefPreset" + n,
                         {0, i, true},
                         "The built-in size of preset " + n});
    }
    table.push_back({C::KeysHelp, "KeysHelp1", "Keyboard and mouse\u2026", {}, "This page"});
    table.push_back({C::About, "About1", "&About...", {}, "About"});
    return table;
}

}  // namespace linamp
