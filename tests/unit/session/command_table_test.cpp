// The command table both front ends build their commands, menus and
// accelerators from, the status bar panels, and the keyboard and mouse page
// made from the table and the keypad tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "session/CommandTable.h"
#include "session/KeysHelp.h"
#include "session/StatusPanels.h"

namespace linamp {
namespace {

// The parameter points to the profile of the program under test, so each TEST_P here runs once for
// the USB program and once for the serial one.
class Programs : public ::testing::TestWithParam<const ProgramProfile*> {};

TEST(CommandTable, ShortcutsAreWrittenAsTheToolkitsReadThem) {
    // The fields run letter, function key number, Ctrl, Alt, Shift: {'C', 0, true, false, true}
    // reads Ctrl+Shift+C, and {0, 1, true} reads Ctrl+F1. A shortcut with neither letter nor
    // number gives an empty string.
    const std::pair<Shortcut, const char*> cases[] = {
        {{'Q', 0, true}, "Ctrl+Q"},
        {{'K', 0, true, true}, "Ctrl+Alt+K"},
        {{'C', 0, true, false, true}, "Ctrl+Shift+C"},
        {{0, 3}, "F3"},
        {{0, 1, true}, "Ctrl+F1"},
        {{}, ""},
    };
    for (const auto& [shortcut, text] : cases) EXPECT_EQ(ShortcutText(shortcut), text);
}

TEST_P(Programs, TableIsInCommandOrderWithNoNameOrShortcutTwice) {
    const std::vector<CommandEntry> table = CommandTable(*GetParam());
    ASSERT_EQ(table.size(), std::size_t(kCommandCount));
    std::set<std::string> names, shortcuts;
    for (int i = 0; i < kCommandCount; ++i) {
        const CommandEntry& c = table[std::size_t(i)];
        // A command's id is also its place in the table, and the lookups by id further down rely
        // on it. A command added at different positions in CommandId and in the table fails here.
        EXPECT_EQ(static_cast<int>(c.id), i) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_FALSE(c.hint.empty()) << c.name;
        // Commands without a shortcut are skipped: several have none, and their empty texts would
        // count as duplicates of each other.
        if (!c.shortcut.Empty()) {
            EXPECT_TRUE(shortcuts.insert(ShortcutText(c.shortcut)).second) << c.name;
        }
    }
    auto of = [&](CommandId id) { return table[static_cast<std::size_t>(id)]; };
    EXPECT_EQ(of(CommandId::ConfigureConnection).caption, GetParam()->configureCaption);
    EXPECT_EQ(of(CommandId::KeysHelp).caption, "Keyboard and mouse\u2026");
    EXPECT_EQ(ShortcutText(of(CommandId::DefPreset5).shortcut), "Ctrl+F5");
}

// Every command as the operator meets it: caption, shortcut, how it is
// marked, whether a held shortcut repeats it, and where its menus hold it.
TEST_P(Programs, EveryCommandHasItsCaptionShortcutMarkRepeatsAndPlaces) {
    const bool usb = GetParam()->link == LinkKind::Usb;
    using M = MenuId;
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        Check check;
        bool repeats;
        std::vector<MenuId> menus;
    };
    const Check no = Check::None, toggle = Check::Toggle, radio = Check::Radio;
    // Rows stand in CommandId order and are matched by position, so a new command needs its row at
    // the same place. The actDefPreset entries have their own name as caption and, like
    // actRecallKeypad, sit in no menu.
    const Row rows[] = {
        {"actOpen", "&Connect", "Ctrl+Q", no, false, {M::File}},
        {"actClose", "&Disconnect", "Ctrl+S", no, false, {M::File}},
        {"actConfigureConnection",
         usb ? "&Configure USB connection..." : "&Virtual Com Port setting...",
         "Ctrl+Z",
         no,
         false,
         {M::File}},
        {"actLoadUpdate", "&Firmware update", "Ctrl+U", no, false, {M::File}},
        {"actExit", "&Exit", "", no, false, {M::File}},
        {"actFreeze", "&Freeze display", "Ctrl+F", toggle, false, {}},
        {"actSave", "&Save STLL IMAGE", "Ctrl+V", no, false, {}},
        {"actKeypad", "&Full keypad On/Off", "Ctrl+K", toggle, false, {M::View, M::Popup}},
        {"actJKeypad", "&Basic keypad On/Off", "Ctrl+J", toggle, false, {M::View, M::Popup}},
        {"actHome", "&Home display && keypad", "Ctrl+H", no, true, {M::View, M::Popup}},
        {"actPark", "&Park keypad near display", "Ctrl+N", no, true, {M::View, M::Popup}},
        {"actRecallKeypad", "", "Ctrl+Alt+K", no, true, {}},
        {"actCopyText", "Copy display text", "Ctrl+Shift+C", no, false, {M::Popup}},
        {"actPreset1", "Display Preset &1", "F1", radio, true, {M::View, M::Popup}},
        {"actPreset2", "Display Preset &2", "F2", radio, true, {M::View, M::Popup}},
        {"actPreset3", "Display Preset &3", "F3", radio, true, {M::View, M::Popup}},
        {"actPreset4", "Display Preset &4", "F4", radio, true, {M::View, M::Popup}},
        {"actPreset5", "Display Preset &5", "F5", radio, true, {M::View, M::Popup}},
        {"actDefPreset1", "actDefPreset1", "Ctrl+F1", no, true, {}},
        {"actDefPreset2", "actDefPreset2", "Ctrl+F2", no, true, {}},
        {"actDefPreset3", "actDefPreset3", "Ctrl+F3", no, true, {}},
        {"actDefPreset4", "actDefPreset4", "Ctrl+F4", no, true, {}},
        {"actDefPreset5", "actDefPreset5", "Ctrl+F5", no, true, {}},
        {"actWebView", "&Web view\u2026", "", no, false, {M::View}},
        {"KeysHelp1", "Keyboard and mouse\u2026", "", no, false, {M::Help}},
        {"About1", "&About...", "", no, false, {M::Help}},
    };
    const std::vector<CommandEntry> table = CommandTable(*GetParam());
    // An ASSERT, because the loop runs to the table's size and a longer table would read past the
    // end of rows.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandEntry& c = table[i];
        const Row& row = rows[i];
        EXPECT_EQ(c.name, row.name);
        EXPECT_EQ(c.caption, row.caption) << row.name;
        EXPECT_EQ(ShortcutText(c.shortcut), row.shortcut) << row.name;
        EXPECT_EQ(c.check, row.check) << row.name;
        EXPECT_EQ(c.repeats, row.repeats) << row.name;
        std::vector<MenuId> menus;
        for (const MenuPlace& p : c.places) menus.push_back(p.menu);
        EXPECT_EQ(menus, row.menus) << row.name;
        // Comparing addresses shows that CommandOf returns a reference into the table it was given
        // and not a copy, so that table must outlive the result.
        EXPECT_EQ(&CommandOf(table, c.id), &c);
    }
}

TEST_P(Programs, MenusListTheirCommandsInOrderWithTheirSeparators) {
    using C = CommandId;
    // An empty optional stands for a separator line between groups of commands.
    const std::optional<C> line;
    // Presets 2 to 4 are reached by counting on from Preset1, which needs the preset ids to be
    // consecutive: Preset1 + 3 is the fourth.
    std::vector<std::optional<C>> view = {C::Home,
                                                C::Park,
                                                line,
                                                C::JKeypad,
                                                C::Keypad,
                                                line,
                                                C::Preset1,
                                                C(int(C::Preset1) + 1),
                                                C(int(C::Preset1) + 2),
                                                C(int(C::Preset1) + 3),
                                                C::Preset5};
    // Copied before either tail is added: both menus share these eleven entries and differ only
    // after the last separator, where View ends with WebView and the popup with CopyText.
    std::vector<std::optional<C>> popup = view;
    view.insert(view.end(), {line, C::WebView});
    popup.insert(popup.end(), {line, C::CopyText});
    const std::pair<MenuId, std::vector<std::optional<C>>> menus[] = {
        {MenuId::File,
         {C::Open, C::Close, C::ConfigureConnection, line, C::LoadUpdate, line, C::Exit}},
        {MenuId::View, view},
        {MenuId::Help, {C::KeysHelp, C::About}},
        {MenuId::Popup, popup},
    };
    const std::vector<CommandEntry> table = CommandTable(*GetParam());
    for (const auto& [menu, entries] : menus)
        EXPECT_EQ(MenuEntries(table, menu), entries) << static_cast<int>(menu);
    std::vector<std::string> titles;
    for (const MenuId menu : kMenuBar) titles.emplace_back(MenuTitle(menu));
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "&Help"}));
}

// The commands a held key may run again are those that do the same thing
// each time; a toggle or a box runs once however long its key is held.
TEST(CommandTable, AHeldKeysRepeatRunsOnlyACommandThatTakesRepeats) {
    // One program's table is enough, as the rows above expect the same repeats value for both.
    const std::vector<CommandEntry> table = CommandTable(UsbProfile());
    const struct {
        CommandId id;
        bool firstPress, repeat;
    } cases[] = {
        {CommandId::Freeze, true, false},  {CommandId::Keypad, true, false},
        {CommandId::JKeypad, true, false}, {CommandId::CopyText, true, false},
        {CommandId::Save, true, false},    {CommandId::Home, true, true},
        {CommandId::Preset5, true, true},  {CommandId::RecallKeypad, true, true},
    };
    // The second argument of RunsOnKey says whether the key event is a repeat. The first press
    // runs each command listed; a repeat runs Home again but not Save.
    for (const auto& c : cases) {
        EXPECT_EQ(RunsOnKey(CommandOf(table, c.id), false), c.firstPress) << int(c.id);
        EXPECT_EQ(RunsOnKey(CommandOf(table, c.id), true), c.repeat) << int(c.id);
    }
}

// Each state the action table sets switches its own command and no other;
// the rest are always on, the copy by its own rule.
TEST(CommandTable, EachActionStateSwitchesItsOwnCommandOnly) {
    // Each pair ties a flag, as a pointer to member, to the one command it governs, so the loop
    // can set any of them through the same line. A new flag belongs here too, or the has_value
    // check fails for its command.
    const std::pair<bool ActionStates::*, CommandId> governed[] = {
        {&ActionStates::open, CommandId::Open},
        {&ActionStates::close, CommandId::Close},
        {&ActionStates::configure, CommandId::ConfigureConnection},
        {&ActionStates::loadUpdate, CommandId::LoadUpdate},
        {&ActionStates::exit, CommandId::Exit},
        {&ActionStates::freeze, CommandId::Freeze},
        {&ActionStates::save, CommandId::Save},
        {&ActionStates::keypad, CommandId::Keypad},
        {&ActionStates::jkeypad, CommandId::JKeypad},
    };
    for (const auto& [field, command] : governed) {
        // Fresh states in every round, so that just one flag is on; the flags must start out false
        // for the comparison below to hold.
        ActionStates states;
        states.*field = true;
        for (int i = 0; i < kCommandCount; ++i) {
            const CommandId id = CommandId(i);
            const bool isGoverned = std::any_of(std::begin(governed), std::end(governed),
                                                [&](const auto& g) { return g.second == id; });
            // No value means that the states have no say over this command, which is not the same
            // as false, switched off. With only freeze set, Freeze gives true, the other eight
            // governed commands give false, and Home gives no value.
            const std::optional<bool> on = EnabledIn(states, id);
            ASSERT_EQ(on.has_value(), isGoverned) << i;
            if (on) {
                EXPECT_EQ(*on, id == command) << i;
            }
        }
    }
}

TEST_P(Programs, StatusPanelsHaveTheirWidthsAndTheWidestTextsTheyShow) {
    const bool usb = GetParam()->link == LinkKind::Usb;
    const std::vector<StatusPanel> panels = StatusPanels(*GetParam());
    ASSERT_EQ(panels.size(), std::size_t(kStatusPanelCount));
    const int widths[] = {70, 30, 60, 60, usb ? 150 : 160, 150};
    for (int i = 0; i < kStatusPanelCount; ++i) {
        EXPECT_EQ(panels[std::size_t(i)].width, widths[i]) << i;
        EXPECT_EQ(panels[std::size_t(i)].centred, i != 5) << i;
    }
    using Texts = std::vector<std::string>;
    // These are the texts StatusFontSize measures, so a longer text that a panel may show has to
    // be listed as well, or it could fail to fit at the chosen size.
    EXPECT_EQ(panels[0].widest, (Texts{"OFF-LINE", "ON-LINE", "STILL IMAGE", "NO ANSWER"}));
    EXPECT_EQ(panels[1].widest, Texts{"F5"});
    EXPECT_EQ(panels[2].widest, Texts{"W: 9999"});
    EXPECT_EQ(panels[3].widest, Texts{"H: 9999"});
    EXPECT_EQ(panels[4].widest, Texts{usb ? "USB_ID: Not enabled" : "Virtual Com Port: COM256"});
    EXPECT_EQ(panels[5].widest, Texts{"WEB VIEW ON NETWORK"});  // while the web view listens there
}

TEST(StatusFontSize, TheLargestSizeAtWhichEveryWidestTextFits) {
    const std::vector<StatusPanel> panels = {{40, true, {"abcd", "ab"}}, {30, true, {"abc"}}};
    // Every character as wide as the size: "abcd" needs 4 x size of 40, "abc" 3 x size of 30.
    auto fitsBelow = [](int limit) {
        // Plays the font measure: it accepts a size only when it is below the limit and the text
        // fits the panel, so a case can let either condition decide.
        return [limit](int size, const std::string& text, int width) {
            return size < limit && int(text.size()) * size <= width;
        };
    };
    // At size 10 "abcd" takes 40 of 40 and "abc" 30 of 30, so both just fit; at 11 they need 44
    // and 33. Starting from 16, the first row therefore ends at 10, while the third is held to 9
    // by its limit.
    const struct {
        int largest, limit, size;
    } cases[] = {
        {16, 100, 10},                 // the panels decide
        {9, 100, 9},                   // the largest asked for fits
        {16, 10, 9},                   // a measure that refuses 10 and more
        {16, 9, kSmallestStatusFont},  // nothing fits: the smallest
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusFontSize(panels, c.largest, fitsBelow(c.limit)), c.size)
            << c.largest << " " << c.limit;
}

// A row of the page starts with its key: "Ctrl+F" is not found in "Ctrl+F1".
bool HasRow(const std::string& page, const std::string& key) {
    // The newline and two spaces tie the key to the start of a row, and the space after it ends
    // the key. A key on the page's very first line is not found, having no newline before it.
    return page.find("\n  " + key + " ") != std::string::npos;
}

TEST_P(Programs, PageListsEveryShortcutKeyLetterLatchAndTheWheel) {
    const std::string page = KeysHelpPage(*GetParam());
    EXPECT_EQ(KeysHelpCaption(*GetParam()),
              std::string(GetParam()->programName) + ": Keyboard and mouse");
    for (const CommandEntry& c : CommandTable(*GetParam()))
        if (!c.shortcut.Empty()) {
            EXPECT_TRUE(HasRow(page, ShortcutText(c.shortcut))) << c.name;
        }
    for (const TypedKey& t : TypedKeys())
        EXPECT_TRUE(HasRow(page, std::string(1, t.typed))) << t.typed;
    for (const char* row : {"F", "K", "Ctrl+B", "Ctrl+C", "Ctrl+L", "Ctrl+D", "Ctrl+O", "Ctrl+P",
                            "Ctrl+T", "DISPLAY", "POWER", "CAT", "OPERATE", "Wheel", "Right click"})
        EXPECT_TRUE(HasRow(page, row)) << row;
    for (const char* says : {"POWER           L- 28, L+ 29, C- 24, C+ 25; until released",
                             "DISPLAY         INPUT 19, C+ 21; the first of them releases it",
                             "up (turned away from you) steps the minus key", "up L-, down L+",
                             "up BAND-, down BAND+", "up -, down +"})
        EXPECT_NE(page.find(says), std::string::npos) << says;
    // Each keypad's section names every letter that clicks one of its buttons.
    const auto full = page.find("\n  Full keypad "), basic = page.find("\n  Basic keypad ");
    // Both headings must be found, Full first, before the cuts below: basic - full is unsigned and
    // would wrap round in the other order.
    ASSERT_TRUE(full != std::string::npos && basic != std::string::npos && full < basic);
    // The full section ends where the basic one starts, and the basic one at the next blank line.
    // Without a blank line find returns npos, and substr then cuts at the end of the page.
    const std::string sections[] = {page.substr(full, basic - full),
                                    page.substr(basic, page.find("\n\n", basic) - basic)};
    for (const Accelerator& a : Accelerators())
        for (Pad pad : {Pad::Full, Pad::Basic}) {
            const std::string& section = sections[pad == Pad::Full ? 0 : 1];
            const std::string name = SpokenName(a.key), letter(1, a.letter);
            const bool listed =
                section.find(letter + " " + name) != std::string::npos ||
                section.find(letter + " the " + name + " arrow") != std::string::npos;
            // Checked both ways: a letter missing from a keypad that has the button fails, and so
            // does one listed under a keypad without it.
            EXPECT_EQ(listed, HasButton(pad, a.key))
                << a.letter << (pad == Pad::Full ? " full" : " basic");
        }
}

// The profiles are passed by address, so UsbProfile() and SerialProfile() must return objects that
// last for the whole run.
INSTANTIATE_TEST_SUITE_P(Both, Programs, ::testing::Values(&UsbProfile(), &SerialProfile()),
                         [](const auto& info) {
                             // Names each run by its link, where gtest would otherwise number
                             // them. Such a name may hold only letters, digits and underscores.
                             return info.param->link == LinkKind::Usb ? std::string("USB")
                                                                      : std::string("RS232");
                         });

}  // namespace
}  // namespace linamp
