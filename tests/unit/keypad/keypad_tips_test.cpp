// The keypads' tool tips: each names the code its key sends under each
// latch, its keys and, on the full keypad, its latch and the wheel's steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeypadTips.h"

namespace linamp {
namespace {

using K = FrontKey;

// Each entry is a piece of text looked for anywhere in the tip, so neither the order of the lines
// nor the words between them are fixed.
struct TipCase {
    Pad pad;
    K key;
    std::vector<std::string> says, neverSays;
};

TEST(KeypadTips, ButtonsSayTheirCodesKeysLatchAndWheel) {
    // The codes are the ones the key command table gives, so a tip must change with it. What must
    // be absent counts as much: L- has no code under DISPLAY, so its tip may not mention that
    // latch, and BAND- has none under any latch. As pieces match inside longer numbers, forbidding
    // "sends 1" for ON also rules out 10 to 19.
    const TipCase cases[] = {
        {Pad::Full,
         K::Input,
         {"INPUT: sends 1", "DISPLAY latched: 19, which releases it", "Key: I", "Alt+I"},
         {"Wheel", "Right click", "POWER"}},
        {Pad::Full,
         K::LMinus,
         {"L-: sends 5", "POWER latched: 28", "CAT latched: 30", "Key: Ctrl+L",
          "Wheel over L- or L+: up L-, down L+"},
         {"Alt+", "DISPLAY"}},
        {Pad::Full,
         K::CPlus,
         {"C+: sends 8", "DISPLAY latched: 21", "POWER latched: 25", "CAT latched: 27", "Key: C",
          "up C-, down C+"},
         {}},
        {Pad::Full,
         K::BandMinus,
         {"BAND-: sends 2", "Ctrl+B", "up BAND-, down BAND+"},
         {"latched"}},
        {Pad::Full,
         K::RightArrow,
         {"+: sends 16", "Key: +", "Wheel over - or +: up -, down +"},
         {}},
        {Pad::Full,
         K::Power,
         {"POWER: sends 11", "Right click latches POWER",
          "Latched: L- 28, L+ 29, C- 24, C+ 25 (until released)", "Ctrl+P latches"},
         {"Wheel"}},
        {Pad::Full,
         K::Display,
         {"Latched: INPUT 19, C+ 21 (the first of them releases it)", "Ctrl+D"},
         {}},
        {Pad::Full, K::Operate, {"OPERATE: sends 13", "Latched: TUNE 18 (the first"}, {}},
        {Pad::Full, K::Cat, {"CAT: sends 14", "Latched: L- 30, L+ 31, C- 26, C+ 27", "Key: T"}, {}},
        {Pad::Full, K::Off, {"OFF: asks first, then sends 10", "F"}, {"latched"}},
        {Pad::Full,
         K::On,
         {"ON: switches the amplifier on", "sends no code", "Key: N"},
         {"sends 1"}},
        // The basic keypad has no latches, no Ctrl keys and no wheel, but
        // follows the full keypad's latches.
        {Pad::Basic, K::Power, {"POWER: sends 11", "Key: P"}, {"Right click", "Ctrl+", "Latched"}},
        {Pad::Basic, K::Input, {"DISPLAY latched on the full keypad: 19"}, {"Wheel"}},
        {Pad::Basic,
         K::Tune,
         {"TUNE: sends 9", "OPERATE latched on the full keypad: 18", "Key: U"},
         {}},
    };
    for (const TipCase& c : cases) {
        const std::string tip = ButtonTip(c.pad, c.key);
        // Failures do not stop the loop, so one run lists each missing piece together with the
        // whole tip.
        for (const std::string& part : c.says)
            EXPECT_NE(tip.find(part), std::string::npos) << "'" << part << "' not in:\n" << tip;
        for (const std::string& part : c.neverSays)
            EXPECT_EQ(tip.find(part), std::string::npos) << "'" << part << "' in:\n" << tip;
    }
}

TEST(KeypadTips, EveryButtonOfBothKeypadsNamesItselfAndTheLetterThatClicksIt) {
    for (Pad pad : {Pad::Full, Pad::Basic})
        for (const KeyActionText& text : KeyActionTexts()) {
            // The texts cover both keypads; a key without a button on this one has no tip to
            // check.
            if (!HasButton(pad, text.key)) continue;
            const std::string tip = ButtonTip(pad, text.key);
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix. The spoken name found elsewhere in the tip would not do.
            EXPECT_EQ(tip.rfind(SpokenName(text.key) + ": ", 0), 0u) << tip;
            // The hint ("Alt+I", "Ctrl+L") is in the tip, whichever way it reaches the key.
            EXPECT_NE(tip.find(text.hint), std::string::npos) << tip;
            // The tip has to end with text: a line break at the end would add an empty line to it.
            EXPECT_NE(tip.back(), '\n') << tip;
        }
}

TEST(KeypadTips, LampsSayWhatTheyMean) {
    struct LampCase {
        Pad pad;
        // Both keypads are asked by FullLamp, and the pad decides the wording: the same OP lamp
        // has one meaning on the full keypad and two colours on the basic one.
        FullLamp lamp;
        const char* tip;
    };
    const LampCase cases[] = {
        {Pad::Full, FullLamp::Alarm, "AL: lit while the amplifier reports an alarm"},
        {Pad::Full, FullLamp::Tune, "TUNE: lit while the amplifier tunes"},
        {Pad::Full, FullLamp::Set, "SET: lit while the amplifier's SET menu is open"},
        {Pad::Full, FullLamp::Op, "OP: lit in OPERATE, dark in standby"},
        {Pad::Full, FullLamp::Tx, "TX: lit while the amplifier transmits (in OPERATE)"},
        {Pad::Full, FullLamp::On, "ON: lit while the amplifier is on"},
        // The basic keypad's OP bar shows TX too.
        {Pad::Basic, FullLamp::Op, "OP: yellow in OPERATE, red while the amplifier transmits"},
        {Pad::Basic, FullLamp::On, "ON: lit while the amplifier is on"},
    };
    // Compares the whole text here, not pieces of it as for the buttons.
    for (const LampCase& c : cases) EXPECT_EQ(LampTip(c.pad, c.lamp), c.tip);
    // The bars in their own order.
    EXPECT_EQ(BarTip(BasicBar::Alarm), LampTip(Pad::Basic, FullLamp::Alarm));
    EXPECT_EQ(BarTip(BasicBar::Tune), LampTip(Pad::Basic, FullLamp::Tune));
    // OP is the third bar but the fourth lamp of the full keypad, so a bar has to be translated to
    // its lamp by name. Reusing its position would give the tip of SET.
    EXPECT_EQ(BarTip(BasicBar::Op), LampTip(Pad::Basic, FullLamp::Op));
    EXPECT_EQ(BarTip(BasicBar::On), LampTip(Pad::Basic, FullLamp::On));
}

}  // namespace
}  // namespace linamp
