// The keypads' behaviour on the model: presses shown from the keyboard, the
// latches, the pair under the pointer and the wheel, and the change signal.
#include <gtest/gtest.h>

#include <string>

#include "keypad/KeypadModel.h"

namespace linamp {
namespace {

using K = FrontKey;
using L = ModifierLatch;
using Outcome = KeyOutcome;

// The buttons shown down on a keypad, as their keys' names.
std::string DownOn(const KeypadModel& m, Pad pad) {
    // Indexed by the key's number, so the order must be that of FrontKey. The "-" and "+" entries
    // are LeftArrow and RightArrow.
    static const char* const names[kFrontKeyCount] = {
        "Input", "Ant", "L-", "L+",      "Band-", "Band+",   "C-",  "C+",  "Tune",
        "Set",   "-",   "+",  "Display", "Power", "Operate", "Cat", "Off", "On"};
    std::string down;
    // Names come out in key order, not in the order of pressing: POWER, then TUNE, then ON pressed
    // on the basic keypad reads "Tune Power On".
    for (int k = 0; k < kFrontKeyCount; ++k)
        if (m.Down(pad, static_cast<K>(k))) down += std::string(down.empty() ? "" : " ") + names[k];
    return down;
}

// What a key sends, as the session does it: the code under the latch, and a
// DISPLAY or OPERATE latch used up.
int Send(KeypadModel& m, K key) {
    // The latch is read before anything is sent, as both the choice of code and the release refer
    // to the latch that was set at that moment. The key must be one that has a command, because
    // the result is used without a check.
    const L latch = m.Latch();
    const auto command = ChooseKeyCommand(key, latch);
    if (command->releasesLatch) m.ReleaseLatch(latch);
    return command->code;
}

// Covers one whole stroke of each key: down, repeated down, up. An empty outcome means that the
// caller has nothing to carry out.
TEST(MainKeyboard, KeyDownShowsThePressOnBothKeypadsAndKeyUpLetsItGo) {
    struct Case {
        int key;
        bool ctrl;
        const char* full;   // shown down on the full keypad while held
        const char* basic;  // ... and on the basic keypad
        Outcome outcome;
        // Empty by default, so only the rows for Ctrl with D, O, P and T name a button: those show
        // nothing while held and latch on the key-up.
        const char* after = "";  // still down after the key-up: a latch
    };
    const Case cases[] = {
        {'A', false, "Ant", "Ant", {}},
        {'A', true, "", "", {}},
        {'B', false, "Band+", "", {}},
        {'B', true, "Band-", "", Outcome::Execute(K::BandMinus)},
        {'C', false, "C+", "", {}},
        {'C', true, "C-", "", Outcome::Execute(K::CMinus)},
        {'D', false, "Display", "Display", {}},
        {'D', true, "", "", {}, "Display"},
        {'I', false, "Input", "Input", {}},
        {'I', true, "", "", {}},
        {'L', false, "L+", "", {}},
        {'L', true, "L-", "", Outcome::Execute(K::LMinus)},
        {'N', false, "On", "On", {}},
        {'N', true, "", "", {}},
        {'O', false, "Operate", "Operate", {}},
        {'O', true, "", "", {}, "Operate"},
        {'P', false, "Power", "Power", {}},
        {'P', true, "", "", {}, "Power"},
        {'S', false, "Set", "", {}},
        {'S', true, "Set", "", {}},
        {'T', false, "Cat", "", {}},
        {'T', true, "", "", {}, "Cat"},
        {'U', false, "Tune", "Tune", {}},
        {'U', true, "Tune", "Tune", {}},
        {vk::Add, false, "+", "", {}},
        {vk::OemPlus, false, "+", "", {}},
        {vk::Subtract, false, "-", "", {}},
        {vk::OemMinus, false, "-", "", {}},
        {vk::OemPlus, true, "", "", {}},
        {'E', false, "", "", {}},
        {vk::None, true, "", "", {}},
        // K recalls the keypad, with any modifier, and shows nothing.
        {'K', false, "", "", Outcome::Recall()},
        {'K', true, "", "", Outcome::Recall()},
    };
    for (const Case& c : cases) {
        // A new model for each row, since a latch left by one row would show in the next.
        KeypadModel m;
        const std::string what = std::to_string(c.key) + (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(m.MainKeyDown(c.key, c.ctrl), c.outcome) << what;
        EXPECT_EQ(DownOn(m, Pad::Full), c.full) << what;
        EXPECT_EQ(DownOn(m, Pad::Basic), c.basic) << what;
        // Held: the press stays; each repeated key-down executes again.
        EXPECT_EQ(m.MainKeyDown(c.key, c.ctrl), c.outcome) << what;
        EXPECT_EQ(DownOn(m, Pad::Full), c.full) << what;
        EXPECT_EQ(m.MainKeyUp(c.key, c.ctrl), Outcome{}) << what;
        EXPECT_EQ(DownOn(m, Pad::Full), c.after) << what;
        // Empty even in the rows that end with a latch, as the latch is drawn on the full keypad
        // alone.
        EXPECT_EQ(DownOn(m, Pad::Basic), "") << what;
    }
}

TEST(MainKeyboard, FAsksOnKeyUpAndGoesToNoKeypad) {
    KeypadModel m;
    EXPECT_EQ(m.MainKeyDown('F', false), Outcome{});
    EXPECT_EQ(m.MainKeyUp('F', false), Outcome::AskOff());
    // No second key-down came before this, so the question depends on the key-up alone, and Ctrl
    // makes no difference to it.
    EXPECT_EQ(m.MainKeyUp('F', true), Outcome::AskOff());
    // A held O stays down through an F.
    m.MainKeyDown('O', false);
    m.MainKeyUp('F', false);
    EXPECT_EQ(DownOn(m, Pad::Full), "Operate");
}

// The key-up arrives as a plain letter, which by itself stands for the plus button. Releasing only
// that one would leave the minus button down: Ctrl+B shows BAND-, and the B let go without Ctrl
// has to raise it all the same.
TEST(MainKeyboard, MinusButtonComesUpWhenCtrlIsLetGoBeforeTheLetter) {
    for (int key : {'B', 'C', 'L'}) {
        KeypadModel m;
        m.MainKeyDown(key, true);
        m.MainKeyUp(key, false);
        EXPECT_EQ(DownOn(m, Pad::Full), "") << char(key);
    }
}

TEST(Latches, CtrlKeyUpTogglesOneLatchOfTheRightPanel) {
    // Ctrl is given separately for the two halves of the stroke, because it may be pressed or let
    // go in between. The state at key-up decides between toggling and releasing.
    struct Step {
        int key;
        bool ctrlDown, ctrlUp;
        L latch;  // after the key-up
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The toggle works on what is shown down. With Ctrl pressed after P, the plain key-down has
    // already put POWER down, so the key-up raises it and no latch remains. The four modifiers
    // share their panel's group with SET and the arrows, so a press of any of these raises a
    // latch, while L, B and U on the other panel do not.
    const Case cases[] = {
        {"Ctrl+P latches POWER, again releases it",
         {{'P', true, true, L::Power}, {'P', true, true, L::None}}},
        {"each of the four",
         {{'D', true, true, L::Display},
          {'O', true, true, L::Operate},
          {'T', true, true, L::Cat},
          {'P', true, true, L::Power}}},
        {"Ctrl let go before P: the key-up releases", {{'P', true, false, L::None}}},
        {"a plain P releases its own latch",
         {{'P', true, true, L::Power}, {'P', false, false, L::None}}},
        {"a plain D's press raises CAT", {{'T', true, true, L::Cat}, {'D', false, false, L::None}}},
        {"Ctrl pressed after P: the key-up toggles the shown press up",
         {{'P', false, true, L::None}}},
        {"a left-panel key keeps it",
         {{'P', true, true, L::Power},
          {'L', false, false, L::Power},
          {'B', true, true, L::Power},
          {'U', false, false, L::Power}}},
        {"a right-panel key's press raises it",
         {{'P', true, true, L::Power}, {vk::Add, false, false, L::None}}},
        {"SET too", {{'O', true, true, L::Operate}, {'S', true, true, L::None}}},
        {"Ctrl+S shows SET only", {{'S', true, true, L::None}}},
    };
    for (const Case& c : cases) {
        // One model for all steps of a case, as each step starts from the latch that the one
        // before it left.
        KeypadModel m;
        for (const Step& s : c.steps) {
            m.MainKeyDown(s.key, s.ctrlDown);
            m.MainKeyUp(s.key, s.ctrlUp);
            EXPECT_EQ(m.Latch(), s.latch) << c.what << ", key " << s.key;
        }
    }
}

TEST(Latches, ALatchIsDrawnDownAndTheBasicKeypadHasNone) {
    KeypadModel m;
    m.MainKeyDown('D', true);
    m.MainKeyUp('D', true);
    EXPECT_EQ(DownOn(m, Pad::Full), "Display");
    EXPECT_EQ(DownOn(m, Pad::Basic), "");

    // The basic keypad's own Ctrl+O neither presses nor latches.
    m.KeyDown(Pad::Basic, 'O', true);
    m.KeyUp(Pad::Basic, 'O', true);
    EXPECT_EQ(DownOn(m, Pad::Basic), "");
    // The latch made above through the main keyboard survives keys given to the basic keypad.
    EXPECT_EQ(m.Latch(), L::Display);
    // Nor does the full keypad's key handler send anything for it.
    EXPECT_EQ(m.KeyDown(Pad::Full, 'O', true), std::nullopt);
    // KeyDown on a pad returns the key to execute, if there is one. Ctrl+L has to be returned
    // because it stands for another key, L-, than the plain letter does.
    EXPECT_EQ(m.KeyDown(Pad::Full, 'L', true), K::LMinus);
}

TEST(Latches, RightClickTogglesAndAnyOtherButtonReleasesBeforeTheClick) {
    using B = MouseButton;
    // Shared by all the steps: each row's latch is the starting point of the next. CAT by the
    // right button thus replaces POWER, and the same click again leaves none.
    KeypadModel m;
    // Each step is a press and a release of one mouse button over a button.
    const struct {
        K button;
        B which;
        // True means the model has used up the event, so no click should follow. A left click
        // returns false and goes on as usual, but the latch is already gone by then, so OPERATE is
        // sent without it.
        bool taken;  // the press and the release alike
        L latch;     // after the release
    } steps[] = {
        {K::Power, B::Right, true, L::Power},
        {K::Cat, B::Right, true, L::Cat},
        {K::Cat, B::Right, true, L::None},
        {K::Operate, B::Right, true, L::Operate},
        {K::Operate, B::Left, false, L::None},  // the click then sends OPERATE
        {K::Display, B::Right, true, L::Display},
        {K::Display, B::Other, false, L::None},  // the middle button releases too
        {K::Cat, B::Right, true, L::Cat},
        {K::Power, B::Other, false, L::Cat},  // another modifier's release leaves it
        {K::Input, B::Right, false, L::Cat},  // no modifier: no latch, no click
        {K::Set, B::Other, false, L::Cat},
        {K::Power, B::Left, false, L::Cat},
        {K::Cat, B::Other, false, L::None},
    };
    for (const auto& s : steps) {
        const std::string what =
            std::to_string(int(s.button)) + " by " + std::to_string(int(s.which));
        EXPECT_EQ(m.Mouse(Pad::Full, s.button, s.which, true), s.taken) << what;
        // The last argument is true for the press and false for the release. The latch is looked
        // at only after both.
        EXPECT_EQ(m.Mouse(Pad::Full, s.button, s.which, false), s.taken) << what;
        EXPECT_EQ(m.Latch(), s.latch) << what;
    }
    // The basic keypad latches nothing and takes no button.
    for (B which : {B::Left, B::Right, B::Other}) {
        EXPECT_FALSE(m.Mouse(Pad::Basic, K::Power, which, true));
        EXPECT_FALSE(m.Mouse(Pad::Basic, K::Power, which, false));
    }
    EXPECT_EQ(DownOn(m, Pad::Basic), "");
}

// A press alone changes nothing: a latch moves only when the button is let go.
TEST(Latches, AMousePressAloneLeavesTheLatch) {
    using B = MouseButton;
    for (B which : {B::Left, B::Right, B::Other}) {
        KeypadModel m;
        m.ToggleLatch(Pad::Full, K::Power);
        // If the press toggled too, a full right click would toggle twice and end where it began.
        m.Mouse(Pad::Full, K::Power, which, true);
        EXPECT_EQ(m.Latch(), L::Power) << int(which);
    }
}

TEST(Latches, AKeyUsesUpDisplayAndOperateButNotPowerOrCat) {
    struct Case {
        L latch;
        std::vector<K> keys;
        std::vector<int> codes;
        L after;
    };
    // Only a key that has a code of its own under DISPLAY or OPERATE uses the latch up. Under
    // DISPLAY, L+ sends its plain 6 and leaves the latch, the first C+ sends 21 and releases it,
    // and the second C+ sends the plain 8.
    const Case cases[] = {
        {L::Power, {K::LPlus, K::LPlus, K::CMinus}, {29, 29, 24}, L::Power},
        {L::Display, {K::Input, K::Input}, {19, 1}, L::None},
        {L::Display, {K::LPlus, K::CPlus, K::CPlus}, {6, 21, 8}, L::None},
        {L::Operate, {K::Input, K::Tune, K::Tune}, {1, 18, 9}, L::None},
        {L::Cat, {K::LMinus, K::CPlus, K::BandPlus}, {30, 27, 3}, L::Cat},
        {L::None, {K::CPlus, K::CMinus}, {8, 7}, L::None},
    };
    // Indexed by the latch's number. The first entry only fills the place of None, for which
    // nothing is toggled.
    const K buttonOf[] = {K::Input, K::Display, K::Power, K::Cat, K::Operate};
    for (const Case& c : cases) {
        KeypadModel m;
        if (c.latch != L::None) m.ToggleLatch(Pad::Full, buttonOf[int(c.latch)]);
        // Stops the test if the table above no longer matches the order of the latches; the codes
        // would then mean nothing.
        ASSERT_EQ(m.Latch(), c.latch);
        std::vector<int> codes;
        for (K key : c.keys) codes.push_back(Send(m, key));
        EXPECT_EQ(codes, c.codes) << int(c.latch);
        EXPECT_EQ(m.Latch(), c.after) << int(c.latch);
    }
    KeypadModel m;
    m.ToggleLatch(Pad::Full, K::Cat);
    // Releasing None, or a latch that is not the current one, must do nothing. A caller can
    // therefore pass on the latch it read earlier without dropping a newer one.
    m.ReleaseLatch(L::None);
    m.ReleaseLatch(L::Power);
    EXPECT_EQ(m.Latch(), L::Cat) << "only the latch named is released";
}

TEST(Latches, GroupsFollowPressReleaseAndToggle) {
    KeypadModel m;
    EXPECT_EQ(m.GroupIndex(Pad::Full, K::Power), 0);
    m.Press(Pad::Full, K::Power);
    // The index tells whether a button belongs to its panel's group: a press sets it to 1, and
    // only the button's own release puts it back to 0. Being raised by a neighbour, as CAT does to
    // POWER next, leaves it at 1.
    EXPECT_EQ(m.GroupIndex(Pad::Full, K::Power), 1);
    m.Press(Pad::Full, K::Cat);  // one panel, one group: POWER goes up, stays in it
    EXPECT_EQ(DownOn(m, Pad::Full), "Cat");
    EXPECT_EQ(m.GroupIndex(Pad::Full, K::Power), 1);
    m.ToggleLatch(Pad::Full, K::Power);
    EXPECT_EQ(DownOn(m, Pad::Full), "Power");
    m.Press(Pad::Full, K::Input);  // the other panel
    EXPECT_EQ(DownOn(m, Pad::Full), "Input Power");
    m.Release(Pad::Full, K::Power);
    EXPECT_EQ(m.GroupIndex(Pad::Full, K::Power), 0);
    EXPECT_EQ(DownOn(m, Pad::Full), "Input");

    // Each panel of the basic keypad is its own group.
    m.Press(Pad::Basic, K::Power);
    m.Press(Pad::Basic, K::Tune);
    m.Press(Pad::Basic, K::On);
    EXPECT_EQ(DownOn(m, Pad::Basic), "Tune Power On");
    // ANT shares a panel with POWER, so only POWER goes up.
    m.Press(Pad::Basic, K::Ant);
    EXPECT_EQ(DownOn(m, Pad::Basic), "Ant Tune On");
}

TEST(Wheel, StepsThePairLastReportedUnderThePointer) {
    // Pointer: a button's key, or '.' for the window or a panel's free area.
    struct Step {
        std::optional<K> over;  // nullopt: free area
        int delta;
        std::vector<K> keys;
    };
    struct Case {
        const char* what;
        bool moveFirst;
        std::vector<Step> steps;
    };
    // Turning up (positive) gives the pair's minus key and turning down its plus key, one key for
    // each 120. In the touchpad case three steps of -30 and one of -60 gather to -150: one notch,
    // with -30 kept. The +60 drops that rest, and the next -60 drops the +60, so neither gives a
    // key.
    const Case cases[] = {
        {"before any movement nothing", false, {{{}, -120, {}}}},
        {"L- then ANT, which reports nothing: still L",
         true,
         {{K::LMinus, 0, {}}, {K::Ant, -120, {K::LPlus}}, {K::Ant, 120, {K::LMinus}}}},
        {"each pair",
         true,
         {{K::CPlus, -120, {K::CPlus}},
          {K::BandMinus, 120, {K::BandMinus}},
          {K::RightArrow, 120, {K::LeftArrow}},
          {K::LeftArrow, -120, {K::RightArrow}}}},
        {"a free area clears it", true, {{K::CMinus, 0, {}}, {{}, -120, {}}, {K::Tune, -120, {}}}},
        {"three notches in one event", true, {{K::LPlus, 360, {K::LMinus, K::LMinus, K::LMinus}}}},
        {"a touchpad's small steps make one notch; a turn back drops the rest",
         true,
         {{K::RightArrow, -30, {}},
          {K::RightArrow, -30, {}},
          {K::RightArrow, -30, {}},
          {K::RightArrow, -60, {K::RightArrow}},
          {K::RightArrow, 60, {}},
          {K::RightArrow, -60, {}}}},
    };
    for (const Case& c : cases) {
        KeypadModel m;
        for (const Step& s : c.steps) {
            // Reported before each turn, as a real pointer would. Reporting the same pair again
            // must not clear the part of a notch gathered so far, or the touchpad case would never
            // reach 120.
            if (c.moveFirst) m.PointerOver(s.over);
            EXPECT_EQ(m.Wheel(s.delta), s.keys) << c.what;
        }
    }
    KeypadModel m;
    m.PointerOver(K::BandPlus);
    EXPECT_EQ(m.Pair(), WheelPair::Band);
    // OPERATE belongs to no pair and keeps BAND; only the free area clears it.
    m.PointerOver(K::Operate);
    EXPECT_EQ(m.Pair(), WheelPair::Band);
    m.PointerOver(std::nullopt);
    EXPECT_EQ(m.Pair(), WheelPair::None);
}

TEST(Wheel, NotchesGatherAndATurnBackDropsThem) {
    WheelNotches n;
    EXPECT_EQ(n.Add(360), 3);
    EXPECT_EQ(n.Add(-60), 0);
    EXPECT_EQ(n.Add(-60), -1);
    // The 100 is kept as a rest, then dropped by the turn back, so -100 and -20 add up to a full
    // notch. Had it been kept, those two would leave only -20 and the last call would give 0.
    EXPECT_EQ(n.Add(100), 0);
    EXPECT_EQ(n.Add(-100), 0) << "the turn back dropped the 100";
    EXPECT_EQ(n.Add(-20), -1);
}

TEST(OnChange, CalledOncePerEventThatChangesWhatIsDrawn) {
    KeypadModel m;
    int calls = 0;
    std::string seen;
    // The callback reads the model itself, so the text it stores shows whether the new state was
    // already in place when it was called.
    m.SetOnChange([&] {
        ++calls;
        seen = DownOn(m, Pad::Full) + "|" + DownOn(m, Pad::Basic);
    });
    struct Case {
        const char* what;
        std::function<void()> event;
        int calls;
    };
    // The rows run in order on one model and build on each other: "held" needs the P pressed
    // before it, and the last row needs the CAT latch set further up. A press that shows on both
    // keypads still counts as one call.
    const Case cases[] = {
        {"a press on both keypads", [&] { m.MainKeyDown('P', false); }, 1},
        {"held: no change", [&] { m.MainKeyDown('P', false); }, 0},
        {"let go", [&] { m.MainKeyUp('P', false); }, 1},
        {"a key of no keypad", [&] { m.MainKeyDown('E', false); }, 0},
        {"K", [&] { m.MainKeyDown('K', false); }, 0},
        {"lamps", [&] { m.SetLampBits(0x5A); }, 1},
        {"the same lamps", [&] { m.SetLampBits(0x5A); }, 0},
        {"a latch", [&] { m.Mouse(Pad::Full, K::Cat, MouseButton::Right, false); }, 1},
        {"no latch to release", [&] { m.ReleaseLatch(L::Display); }, 0},
        {"a pair releases both", [&] { m.MainKeyUp('L', true); }, 0},
        {"the wheel draws nothing",
         [&] {
             m.PointerOver(K::LPlus);
             m.Wheel(-120);
         },
         0},
        {"the latch used up", [&] { m.ReleaseLatch(L::Cat); }, 1},
    };
    for (const Case& c : cases) {
        // Set back for each row, so that a missing call cannot be hidden by an extra one
        // elsewhere.
        calls = 0;
        c.event();
        EXPECT_EQ(calls, c.calls) << c.what;
    }
    m.MainKeyDown('O', false);
    EXPECT_EQ(seen, "Operate|Operate") << "called after the change";
    // The lamp bits are kept apart from the buttons: the presses and latches since have not
    // touched them.
    EXPECT_EQ(m.LampBits(), 0x5A);
}

}  // namespace
}  // namespace linamp
