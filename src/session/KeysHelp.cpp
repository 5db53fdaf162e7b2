/*
 * Builds the help page as one string from five section builders, joined in a fixed order. Keys,
 * letters and latches are read from the program's tables, and each becomes a line through Row,
 * which sets the two columns. The surrounding sentences and the mouse section are mostly literals
 * here, so a change in that behaviour needs its wording changed by hand. Only the caption and the
 * shortcuts depend on the profile, and nothing is kept between calls.
 */
#include "session/KeysHelp.h"

#include "session/CommandTable.h"
#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "keypad/KeypadTips.h"

namespace linamp {

namespace {

constexpr std::size_t kKeyColumn = 16;

// Pads the key to 16 characters after a two-space indent. A longer key gets one space instead, so
// its text shifts right but never touches the key: "Ctrl++ (numeric pad)" has 20 characters.
std::string Row(const std::string& key, const std::string& what) {
    std::string row = "  " + key;
    row += key.size() < kKeyColumn ? std::string(kKeyColumn - key.size(), ' ') : " ";
    return row + what + "\n";
}

// The default case prints the key code as a character, which holds for letters and digits because
// their codes equal their ASCII values. A key without that property needs a case of its own.
std::string KeyName(int key) {
    switch (key) {
        case vk::Add:
            return "+ (numeric pad)";
        case vk::OemPlus:
            return "+";
        case vk::Subtract:
            return "- (numeric pad)";
        case vk::OemMinus:
            return "-";
        default:
            return std::string(1, static_cast<char>(key));
    }
}

// The arrows' names are their signs: said as keys, they need a word.
std::string KeyLabel(FrontKey key) {
    if (PairOf(key) == WheelPair::Arrows) return "the " + SpokenName(key) + " arrow";
    return SpokenName(key);
}

// Commands without a shortcut get no row. The hint is printed unchanged, so it has to read well
// here as well as in a tool tip.
std::string Shortcuts(const ProgramProfile& profile) {
    std::string text = "Shortcuts, in the display window and in the keypads\n";
    for (const CommandEntry& c : CommandTable(profile))
        if (!c.shortcut.Empty()) text += Row(ShortcutText(c.shortcut), c.hint);
    return text;
}

std::string DisplayWindowKeys() {
    std::string text = "\nIn the display window a typed key is a front-panel key\n";
    for (const TypedKey& t : TypedKeys()) text += Row(std::string(1, t.typed), KeyLabel(t.key));
    // These two rows take their letter from the key constants, while their wording is fixed here.
    text += Row(std::string(1, static_cast<char>(kOffKey)),
                "OFF when let go: asks before it switches the amplifier off");
    text +=
        Row(std::string(1, static_cast<char>(kRecallKey)), "brings the shown keypad to the front");
    // The two tests are independent, so a table row can give two lines, one or none. Sending is
    // tied to the key going down and latching to its release, as the texts say.
    for (const KeyRow& row : KeyRows(Pad::Full)) {
        const std::string ctrl = "Ctrl+" + KeyName(row.key);
        if (row.ctrlDown.step == ButtonStep::PressAndSend)
            text += Row(ctrl, KeyLabel(row.ctrlDown.button) + ", again at each repeat while held");
        if (row.ctrlUp.step == ButtonStep::ToggleLatch)
            text += Row(ctrl, "latches or releases " + SpokenName(row.ctrlUp.button) +
                                  " when let go; sends nothing");
    }
    text +=
        "  Lower case works as upper case. A key's button shows pressed while the key is down.\n";
    return text;
}

// Rows of "letter key" entries, as many to a row as fit beside the key column.
std::string LetterRows(const std::string& key, Pad pad) {
    // Limits the entries' text without the key column. A row of 55 characters still takes an entry
    // of 7 (55 + 2 + 7 = 64), but one of 8 starts a new row; the comma added at a break is not
    // counted.
    constexpr std::size_t kWidth = 64;
    std::string rows, row;
    const char* label = key.c_str();
    for (const Accelerator& a : Accelerators()) {
        if (!HasButton(pad, a.key)) continue;
        const std::string entry = std::string(1, a.letter) + " " + KeyLabel(a.key);
        // The check for an empty row lets an entry wider than the limit stand alone instead of
        // printing a blank row before it.
        if (!row.empty() && row.size() + 2 + entry.size() > kWidth) {
            rows += Row(label, row + ",");
            // Further rows leave the key column blank, so the pad's name stands only on the first.
            label = "";
            row.clear();
        }
        row += (row.empty() ? "" : ", ") + entry;
    }
    return rows + Row(label, row);
}

std::string KeypadLetters() {
    std::string text =
        "\nIn a keypad window the underlined letter clicks its button, with or without Alt\n";
    text += LetterRows("Full keypad", Pad::Full);
    text += LetterRows("Basic keypad", Pad::Basic);
    text += "  On the full keypad the Ctrl keys above work as in the display window.\n";
    return text;
}

std::string Latches() {
    std::string text = "\nLatches (full keypad; they change the codes of both keypads)\n";
    for (const LatchButton& b : kLatchButtons) {
        const ModifierLatch latch = b.latch;
        // The ending follows LatchUsedUp: a latch that is used up is released by the first key it
        // affects, another stays until released.
        text += Row(LatchName(latch),
                    LatchEffect(latch) + (LatchUsedUp(latch) ? "; the first of them releases it"
                                                             : "; until released"));
    }
    text +=
        "  One latch at a time: a latch, or a key shown pressed on the right panel, raises the\n"
        "  one before. The latched button is drawn down.\n";
    return text;
}

std::string Mouse() {
    std::string text = "\nMouse\n";
    text += Row("Left click",
                "a keypad button sends its key; on a latched button it first releases the latch");
    text += Row("Right click",
                "on DISPLAY, POWER, CAT or OPERATE of the full keypad: latches or releases it,");
    // An empty key pads the whole column, so the text continues the row above.
    text += Row("", "sends nothing");
    text += Row("Wheel", "over a pair of the full keypad, the pair the pointer was last over:");
    text +=
        Row("", "up (turned away from you) steps the minus key, down (toward you) the plus key:");
    // The pairs are listed by hand: a new one shows on the page only once it is added here.
    for (WheelPair pair : {WheelPair::L, WheelPair::C, WheelPair::Band, WheelPair::Arrows})
        text += Row("", WheelSteps(pair));
    text +=
        Row("Right click", "on the display: the pop-up menu (view commands, Copy display text)");
    text += "  Hold the pointer over a keypad button or lamp for what it does or means.\n";
    return text;
}

}  // namespace

std::string KeysHelpCaption(const ProgramProfile& profile) {
    return std::string(profile.programName) + ": Keyboard and mouse";
}

// The order matters: the shortcuts open the page without a blank line, and the keypad section
// refers to the Ctrl keys "above".
std::string KeysHelpPage(const ProgramProfile& profile) {
    return Shortcuts(profile) + DisplayWindowKeys() + KeypadLetters() + Latches() + Mouse();
}

}  // namespace linamp
