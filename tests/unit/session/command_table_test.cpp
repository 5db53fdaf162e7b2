// The command table both front ends build their commands from, and the
// keyboard and mouse page made from it and the keypad tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/CommandTable.h"
#include "session/KeysHelp.h"
#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"

namespace linamp {
namespace {

class Programs : public ::testing::TestWithParam<const ProgramProfile*> {};

TEST(CommandTable, ShortcutsAreWrittenAsTheToolkitsReadThem) {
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
        EXPECT_EQ(static_cast<int>(c.id), i) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_FALSE(c.help.empty()) << c.name;
        if (!c.shortcut.Empty()) {
            EXPECT_TRUE(shortcuts.insert(ShortcutText(c.shortcut)).second) << c.name;
        }
    }
    auto of = [&](CommandId id) { return table[static_cast<std::size_t>(id)]; };
    EXPECT_EQ(of(CommandId::ConfigureConnection).caption, GetParam()->configureCaption);
    EXPECT_EQ(of(CommandId::KeysHelp).caption, "Keyboard and mouse\u2026");
    EXPECT_EQ(ShortcutText(of(CommandId::DefPreset5).shortcut), "Ctrl+F5");
}

// A row of the page starts with its key: "Ctrl+F" is not found in "Ctrl+F1".
bool HasRow(const std::string& page, const std::string& key) {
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
    ASSERT_TRUE(full != std::string::npos && basic != std::string::npos && full < basic);
    const std::string sections[] = {page.substr(full, basic - full),
                                    page.substr(basic, page.find("\n\n", basic) - basic)};
    for (const Accelerator& a : Accelerators())
        for (Pad pad : {Pad::Full, Pad::Basic}) {
            const std::string& section = sections[pad == Pad::Full ? 0 : 1];
            const std::string name = SpokenName(a.key), letter(1, a.letter);
            const bool listed =
                section.find(letter + " " + name) != std::string::npos ||
                section.find(letter + " the " + name + " arrow") != std::string::npos;
            EXPECT_EQ(listed, HasButton(pad, a.key))
                << a.letter << (pad == Pad::Full ? " full" : " basic");
        }
}

INSTANTIATE_TEST_SUITE_P(Both, Programs, ::testing::Values(&UsbProfile(), &SerialProfile()),
                         [](const auto& info) {
                             return info.param->link == LinkKind::Usb ? std::string("USB")
                                                                      : std::string("RS232");
                         });

}  // namespace
}  // namespace linamp
