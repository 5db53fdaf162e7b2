// The main window's typed characters and the buttons' accelerator letters.
#include <gtest/gtest.h>

#include <string>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"

namespace linamp {
namespace {

using K = FrontKey;

TEST(TypedKeys, LettersAndArrowsOfTheMainWindowInEitherCase) {
    struct Case {
        char32_t typed;
        // Empty when the character must not press a key.
        std::optional<K> key;
    };
    // Ctrl with a letter types the letter's code with only the low five bits kept: L is 0x4C, so
    // Ctrl+L types 0x0C, which must not count as L. The dotless i guards against a general
    // upper-case conversion, which would turn it into a plain I.
    const Case cases[] = {
        {U'+', K::RightArrow},
        {U'-', K::LeftArrow},
        {U'a', K::Ant},
        {U'A', K::Ant},
        {U'b', K::BandPlus},
        {U'c', K::CPlus},
        {U'd', K::Display},
        {U'i', K::Input},
        {U'l', K::LPlus},
        {U'n', K::On},
        {U'o', K::Operate},
        {U'p', K::Power},
        {U's', K::Set},
        {U'T', K::Cat},
        {U'u', K::Tune},
        // F asks on key-up, K recalls the keypad; the minus keys need Ctrl,
        // which types control characters.
        {U'f', {}},
        {U'K', {}},
        {U'x', {}},
        {U'=', {}},
        {U'\x0c', {}},
        {U'\x02', {}},
        {U'\x03', {}},
        {U'\x10', {}},
        {U'\u0131', {}},  // dotless i: not an I
        {U'\u00e4', {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyOfTyped(c.typed), c.key) << std::to_string(std::uint32_t(c.typed));
}

TEST(Accelerators, EachKeypadAnswersOnlyForItsOwnButtons) {
    // Letters with the key of the full keypad; '*': the basic keypad has it too.
    struct Case {
        char32_t letter;
        // Only capital letters count here, unlike in KeyOfTyped, so the small i has no key. F is
        // Off on the buttons although typing it in the main window gives none.
        std::optional<K> full;
        bool basic;
    };
    const Case cases[] = {
        {U'I', K::Input, true},
        {U'A', K::Ant, true},
        {U'U', K::Tune, true},
        {U'D', K::Display, true},
        {U'P', K::Power, true},
        {U'O', K::Operate, true},
        {U'N', K::On, true},
        {U'F', K::Off, true},
        {U'L', K::LPlus, false},
        {U'B', K::BandPlus, false},
        {U'C', K::CPlus, false},
        {U'S', K::Set, false},
        {U'T', K::Cat, false},
        {U'-', K::LeftArrow, false},
        {U'+', K::RightArrow, false},
        {U'K', {}, false},
        {U'E', {}, false},
        {U'i', {}, false},
        {0, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcceleratorKey(Pad::Full, c.letter), c.full) << char(c.letter);
        // The basic keypad gives either the same key as the full one or none, never a different
        // key.
        EXPECT_EQ(AcceleratorKey(Pad::Basic, c.letter), c.basic ? c.full : std::nullopt)
            << char(c.letter);
    }
}

TEST(KeypadButtons, BasicKeypadHasEightKeysInThreeGroups) {
    int basic = 0;
    for (int k = 0; k < kFrontKeyCount; ++k) {
        EXPECT_TRUE(HasButton(Pad::Full, static_cast<K>(k)));
        // The bool adds 0 or 1. The total must match the eight letters marked for the basic keypad
        // in the accelerator test.
        basic += HasButton(Pad::Basic, static_cast<K>(k));
    }
    EXPECT_EQ(basic, 8);
    // The groups are told apart only by comparing panels: On with Off, Tune with Display, and
    // Power away from Display.
    EXPECT_EQ(PanelOf(Pad::Basic, K::On), PanelOf(Pad::Basic, K::Off));
    EXPECT_EQ(PanelOf(Pad::Basic, K::Tune), PanelOf(Pad::Basic, K::Display));
    EXPECT_NE(PanelOf(Pad::Basic, K::Power), PanelOf(Pad::Basic, K::Display));
    EXPECT_NE(PanelOf(Pad::Full, K::Tune), PanelOf(Pad::Full, K::Operate));
}

TEST(KeyActionTexts, CaptionsCarryTheAcceleratorsTheKeypadsAnswerTo) {
    for (int k = 0; k < kFrontKeyCount; ++k) {
        const auto key = static_cast<K>(k);
        // Makes sure that the entry found for a key is really its own; if not, the caption checks
        // below would test another button.
        ASSERT_EQ(TextOf(key).key, key);
        const std::string caption = TextOf(key).caption;
        const auto amp = caption.find('&');
        std::optional<K> byLetter;
        // The letter after the ampersand is fed back into the lookup, so captions and accelerator
        // table cannot drift apart. For an ampersand at the very end, std::string yields a zero
        // character, which has no key, and the comparison below fails.
        if (amp != std::string::npos) byLetter = AcceleratorKey(Pad::Full, caption[amp + 1]);
        // The minus keys of the pairs have none: Ctrl reaches them.
        if (amp == std::string::npos)
            EXPECT_NE(PairOf(key), WheelPair::None) << caption;
        else
            EXPECT_EQ(byLetter, key) << caption;
    }
}

TEST(KeyActionTexts, SpokenNamesTellThePairsApart) {
    const std::pair<K, const char*> cases[] = {
        {K::Input, "INPUT"}, {K::Tune, "TUNE"},    {K::Cat, "CAT"},         {K::Off, "OFF"},
        {K::LMinus, "L-"},   {K::LPlus, "L+"},     {K::BandMinus, "BAND-"}, {K::CPlus, "C+"},
        {K::LeftArrow, "-"}, {K::RightArrow, "+"},
    };
    // Both halves of a pair need distinct names, such as C+ against C-. The arrow keys are spoken
    // by their sign, the same character that KeyOfTyped accepts for them.
    for (const auto& [key, name] : cases) EXPECT_EQ(SpokenName(key), name);
}

}  // namespace
}  // namespace linamp
