// The front-panel model: what every code does, the latched codes, time.

#include "Amplifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ampsim {
namespace {

using namespace linamp;

// The clock is declared first because amp is built on it. Tests step time with clock.Advance and
// then call amp.Update, which brings the model up to the new time.
struct Panel : ::testing::Test {
    ManualClock clock;
    Amplifier amp{clock};
};

// One code from the starting state (20 m, ANT1, IN1, HIGH, standby, page MAIN).
struct CodeCase {
    PanelCommand code;
    const char* effect;
    // Brings a new amplifier into the state the row needs; what its own Apply calls return is not
    // checked.
    std::function<void(Amplifier&)> before;
    std::function<bool(const Amplifier&)> after;
};

// Runs a table of codes, a new clock and amplifier for each row, so rows cannot influence one
// another and their order is free. The fixture's own amp is not used.
TEST_F(Panel, EveryCodeActsAsTheFrontPanelWould) {
    // Band index 5 is 20 m, so these are the L and C of the starting state. The L and C rows
    // expect exactly one step from them, and some also check that the other value stayed put.
    const int l0 = Amplifier::BestLFor(5, 1), c0 = Amplifier::BestCFor(5, 1);
    const auto none = [](Amplifier&) {};
    const std::vector<CodeCase> cases = {
        {cmd::Input, "input 1 -> 2", none, [](auto& a) { return a.Input() == 2; }},
        {cmd::BandMinus, "20m -> 30m", none, [](auto& a) { return a.BandName() == "30m"; }},
        {cmd::BandPlus, "20m -> 17m", none, [](auto& a) { return a.BandName() == "17m"; }},
        {cmd::BandMinus, "160m stays", [](auto& a) { a.SetBand(0); },
         [](auto& a) { return a.Band() == 0; }},
        {cmd::BandPlus, "6m stays", [](auto& a) { a.SetBand(10); },
         [](auto& a) { return a.BandName() == "6m"; }},
        {cmd::Ant, "ant 1 -> 2", none, [](auto& a) { return a.Antenna() == 2; }},
        {cmd::Ant, "ant 4 wraps to 1", [](auto& a) { a.SetAntenna(4); },
         [](auto& a) { return a.Antenna() == 1; }},
        {cmd::LMinus, "L - 1", none, [&](auto& a) { return a.L() == l0 - 1 && a.C() == c0; }},
        {cmd::LPlus, "L + 1", none, [&](auto& a) { return a.L() == l0 + 1; }},
        {cmd::CMinus, "C - 1", none, [&](auto& a) { return a.C() == c0 - 1 && a.L() == l0; }},
        {cmd::CPlus, "C + 1", none, [&](auto& a) { return a.C() == c0 + 1; }},
        {cmd::LPlus, "L stops at 255", [](auto& a) { a.SetTuning(255, 0); },
         [](auto& a) { return a.L() == 255; }},
        {cmd::CMinus, "C stops at 0", [](auto& a) { a.SetTuning(0, 0); },
         [](auto& a) { return a.C() == 0; }},
        {cmd::Tune, "tune starts", none, [](auto& a) { return a.Tuning() && !a.Operate(); }},
        {cmd::Off, "powers down", none, [](auto& a) { return a.Power() == PowerState::Off; }},
        {cmd::Power, "HIGH -> LOW", none, [](auto& a) { return a.Level() == PowerLevel::Low; }},
        {cmd::Power, "LOW -> MID", [](auto& a) { a.SetLevel(PowerLevel::Low); },
         [](auto& a) { return a.Level() == PowerLevel::Mid; }},
        {cmd::Display, "next page", none, [](auto& a) { return a.Page() == DisplayPage::Power; }},
        {cmd::Display, "closes the menu", [](auto& a) { a.Apply(cmd::Set); },
         [](auto& a) { return !a.MenuOpen() && a.Page() == DisplayPage::Power; }},
        {cmd::Operate, "standby -> operate", none, [](auto& a) { return a.Operate(); }},
        {cmd::Operate, "operate -> standby", [](auto& a) { a.SetOperate(true); },
         [](auto& a) { return !a.Operate(); }},
        {cmd::Operate, "refused under an alarm", [](auto& a) { a.RaiseAlarm("X"); },
         [](auto& a) { return !a.Operate(); }},
        {cmd::Cat, "CAT on", none, [](auto& a) { return a.CatMode(); }},
        {cmd::LeftArrow, "previous page (wraps)", none,
         [](auto& a) { return a.Page() == DisplayPage::Info; }},
        {cmd::RightArrow, "next page", none,
         [](auto& a) { return a.Page() == DisplayPage::Power; }},
        {cmd::RightArrow, "menu: beep off", [](auto& a) { a.Apply(cmd::Set); },
         [](auto& a) { return a.MenuOpen() && !a.Beep(); }},
        {cmd::Set, "opens the menu", none,
         [](auto& a) { return a.MenuOpen() && a.CurrentMenuItem() == MenuItem::Beep; }},
        {cmd::Set, "next item", [](auto& a) { a.Apply(cmd::Set); },
         [](auto& a) { return a.CurrentMenuItem() == MenuItem::TxDelay; }},
        {cmd::Set, "closes after the last item",
         [](auto& a) {
             // Three presses open the menu on Beep, move to TxDelay and then to a third item. The
             // press under test is the fourth, which closes it; with one press fewer here the menu
             // would still be open.
             for (int i = 0; i < 3; ++i) a.Apply(cmd::Set);
         },
         [](auto& a) { return !a.MenuOpen(); }},
        {cmd::Set, "acknowledges an alarm first", [](auto& a) { a.RaiseAlarm("X"); },
         [](auto& a) { return a.Alarm().empty() && !a.MenuOpen(); }},
        {cmd::UpdateRequested, "update mode", none, [](auto& a) { return a.UpdateRequested(); }},
        {cmd::NormalOperation, "leaves update mode", [](auto& a) { a.Apply(cmd::UpdateRequested); },
         [](auto& a) { return !a.UpdateRequested(); }},
    };
    for (const auto& c : cases) {
        ManualClock freshClock;
        Amplifier a(freshClock);
        c.before(a);
        // True means the code was accepted, not that something changed: it is also expected for
        // BandMinus at 160 m and for Operate refused under an alarm.
        EXPECT_TRUE(a.Apply(c.code)) << int(c.code);
        EXPECT_TRUE(c.after(a)) << "code " << int(c.code) << ": " << c.effect;
    }
}

// Applies a latched code to a new amplifier and checks three things: it switches to its page,
// changes that page's setting, and leaves the tuning alone.
TEST_F(Panel, LatchedCodesActOnTheirPages) {
    struct Case {
        PanelCommand code;
        DisplayPage page;
        std::function<bool(const Amplifier&)> changed;
    };
    // Expected values lie one step from the start. The paired rows bracket it: a HIGH limit of
    // 1000 W goes to 990 or 1010, an SWR limit of 25 tenths to 24 or 26, and CAT address 4 to 3 or
    // 5. InputDisplay must invert the display without switching the input.
    const std::vector<Case> cases = {
        {cmd::InputDisplay, DisplayPage::Display,
         [](auto& a) { return a.Negative() && a.Input() == 1; }},
        {cmd::CPlusDisplay, DisplayPage::Display, [](auto& a) { return a.Contrast() == 6; }},
        {cmd::CMinusPower, DisplayPage::Power,
         [](auto& a) { return a.LimitWatts(PowerLevel::High) == 990; }},
        {cmd::CPlusPower, DisplayPage::Power,
         [](auto& a) { return a.LimitWatts(PowerLevel::High) == 1010; }},
        {cmd::LMinusPower, DisplayPage::Power, [](auto& a) { return a.SwrLimitTenths() == 24; }},
        {cmd::LPlusPower, DisplayPage::Power, [](auto& a) { return a.SwrLimitTenths() == 26; }},
        {cmd::CMinusCat, DisplayPage::Cat, [](auto& a) { return a.CatBaud() == 4800; }},
        {cmd::CPlusCat, DisplayPage::Cat, [](auto& a) { return a.CatBaud() == 19200; }},
        {cmd::LMinusCat, DisplayPage::Cat, [](auto& a) { return a.CatAddress() == 3; }},
        {cmd::LPlusCat, DisplayPage::Cat, [](auto& a) { return a.CatAddress() == 5; }},
    };
    for (const auto& c : cases) {
        ManualClock freshClock;
        Amplifier a(freshClock);
        // Taken before the code is applied, since the comparison below is with this amplifier's
        // own starting tuning.
        const int l = a.L(), cv = a.C();
        ASSERT_TRUE(a.Apply(c.code));
        EXPECT_EQ(a.Page(), c.page) << int(c.code);
        EXPECT_TRUE(c.changed(a)) << int(c.code);
        // The latched L and C codes never move the tuning.
        EXPECT_EQ(a.L(), l) << int(c.code);
        EXPECT_EQ(a.C(), cv) << int(c.code);
    }
}

TEST_F(Panel, ContrastWrapsAndLimitsStopAtTheirEnds) {
    // Contrast starts at 5, so three steps reach the top value 8, and the next one wraps to 1
    // instead of stopping.
    for (int i = 0; i < 3; ++i) amp.Apply(cmd::CPlusDisplay);
    EXPECT_EQ(amp.Contrast(), 8);
    amp.Apply(cmd::CPlusDisplay);
    EXPECT_EQ(amp.Contrast(), 1);
    // A hundred steps of 10 W would add 1000 W, so the limit has to stop at its maximum along the
    // way.
    for (int i = 0; i < 100; ++i) amp.Apply(cmd::CPlusPower);
    EXPECT_EQ(amp.LimitWatts(PowerLevel::High), Amplifier::kMaxLimitWatts);
    // Twenty steps down from 25 tenths would give 5; the limit stops at 15, an SWR of 1.5.
    for (int i = 0; i < 20; ++i) amp.Apply(cmd::LMinusPower);
    EXPECT_EQ(amp.SwrLimitTenths(), 15);
}

TEST_F(Panel, UnusedCodesAndAnyCodeWhileOffAreIgnored) {
    // Codes without a function make Apply return false, which tells them apart from a known code
    // that merely has no effect.
    for (PanelCommand code : {0, 20, 22, 23, 32, 99, 102, 128, 207, 255})
        EXPECT_FALSE(amp.Apply(code)) << int(code);
    amp.PowerOff();
    // Input is a valid code that switches to input 2 when the amplifier is on. While off it must
    // be refused and leave input 1 selected.
    EXPECT_FALSE(amp.Apply(cmd::Input));
    EXPECT_EQ(amp.Input(), 1);
}

TEST_F(Panel, TuneRunsThreeSecondsThenHoldsTheMatch) {
    // Starts below the match, so that halfway through the tune L can be checked to lie strictly
    // between 10 and the best value.
    amp.SetTuning(10, 10);
    amp.Apply(cmd::Tune);
    clock.Advance(1500ms);
    amp.Update();
    EXPECT_TRUE(amp.Tuning());
    EXPECT_GT(amp.L(), 10);
    EXPECT_LT(amp.L(), amp.BestL());
    // Keys that would move the relays wait for the tune.
    amp.Apply(cmd::BandPlus);
    // Has no check of its own straight after; a step that got through would have to be gone by the
    // end, where L must equal the best value.
    amp.Apply(cmd::LPlus);
    EXPECT_EQ(amp.BandName(), "20m");
    // Together with the first 1500 ms this makes exactly three seconds, so the tune must be
    // complete on reaching its time, not only after passing it.
    clock.Advance(1500ms);
    amp.Update();
    EXPECT_FALSE(amp.Tuning());
    EXPECT_EQ(amp.L(), amp.BestL());
    EXPECT_EQ(amp.C(), amp.BestC());
    EXPECT_NEAR(amp.Swr(), 1.1, 1e-9);
    // A plain Tune ends in standby; the TuneOperate code in the next test ends in operate.
    EXPECT_FALSE(amp.Operate());
}

TEST_F(Panel, TuneWithOperateLatchedEndsInOperate) {
    amp.Apply(cmd::TuneOperate);
    EXPECT_FALSE(amp.Operate());
    // Operate stays off while the tune runs and comes on in the Update that finds the tune time
    // elapsed.
    clock.Advance(Amplifier::kTuneTime);
    amp.Update();
    EXPECT_TRUE(amp.Operate());
}

TEST_F(Panel, TuningIsRememberedPerBandAndAntenna) {
    // One step off the best match gives a value that a freshly computed tuning would not have.
    // Getting it back after changing band and returning therefore proves it was stored. The band
    // visited in between starts at its own best L.
    amp.Apply(cmd::LPlus);
    const int tuned = amp.L();
    amp.Apply(cmd::BandPlus);
    EXPECT_EQ(amp.L(), amp.BestL());
    amp.Apply(cmd::BandMinus);
    EXPECT_EQ(amp.L(), tuned);
}

TEST_F(Panel, ForwardPowerRampsUpAndDownAtTheRampRate) {
    amp.KeyCarrier(600);
    // At the ramp rate checked below, 100 ms would already give 500 W, so a reading of zero shows
    // that standby blocks the carrier.
    clock.Advance(100ms);
    amp.Update();
    EXPECT_EQ(amp.ForwardPower(), 0.0) << "standby passes the carrier by";
    EXPECT_FALSE(amp.Transmitting());

    amp.Apply(cmd::Operate);
    // Transmitting follows at once from operate with a carrier keyed, before Update has ramped up
    // any power.
    EXPECT_TRUE(amp.Transmitting());
    clock.Advance(60ms);
    amp.Update();
    // The ramp is 5 W per ms: 60 ms gives 300 W. A further second would add 5000 W, but the power
    // stops at the 600 W carrier.
    EXPECT_DOUBLE_EQ(amp.ForwardPower(), 300.0);
    clock.Advance(1s);
    amp.Update();
    EXPECT_DOUBLE_EQ(amp.ForwardPower(), 600.0);

    amp.Apply(cmd::Power);  // LOW: limited to 250 W
    clock.Advance(20ms);
    amp.Update();
    // Falling power uses the same rate: 600 W less 20 ms at 5 W per ms is 500 W, still on its way
    // to the 250 W limit.
    EXPECT_DOUBLE_EQ(amp.ForwardPower(), 500.0);
    clock.Advance(1s);
    amp.Update();
    EXPECT_DOUBLE_EQ(amp.ForwardPower(), 250.0);

    amp.KeyCarrier(0);
    clock.Advance(10ms);
    amp.Update();
    // 250 W less 10 ms of ramp leaves 200 W. Transmitting is already false, as it follows the
    // carrier and not the power still dying away.
    EXPECT_DOUBLE_EQ(amp.ForwardPower(), 200.0);
    EXPECT_FALSE(amp.Transmitting());
}

TEST_F(Panel, RelaysDoNotSwitchWhileTransmitting) {
    amp.SetOperate(true);
    amp.KeyCarrier(100);
    // In standby these same codes change input, band and antenna, as the first test shows. With
    // operate on and 100 W keyed, none of them may. What Apply returns is not checked.
    for (PanelCommand code : {cmd::Input, cmd::BandPlus, cmd::Ant}) amp.Apply(code);
    EXPECT_EQ(amp.Input(), 1);
    EXPECT_EQ(amp.BandName(), "20m");
    EXPECT_EQ(amp.Antenna(), 1);
}

TEST_F(Panel, HighSwrUnderPowerRaisesTheAlarmAndDropsToStandby) {
    // SWR is 1.1 at the match and rises by 0.04 for a step of L here: 1.1 + 20 x 0.04 = 1.9, and
    // 40 steps give 2.7.
    amp.SetTuning(amp.BestL() + 20, amp.BestC());  // SWR 1.9, under the 2.5 limit
    amp.SetOperate(true);
    amp.KeyCarrier(500);
    // At 5 W per ms the full 500 W is reached after 100 ms, so the high SWR set next meets power
    // that is already up, and 1 ms is enough for the alarm.
    clock.Advance(200ms);
    amp.Update();
    EXPECT_TRUE(amp.Alarm().empty());
    amp.SetTuning(amp.BestL() + 40, amp.BestC());  // SWR 2.7
    clock.Advance(1ms);
    amp.Update();
    EXPECT_EQ(amp.Alarm(), "HIGH SWR");
    EXPECT_FALSE(amp.Operate());
    EXPECT_FALSE(amp.Transmitting());
}

TEST_F(Panel, OffForgetsTheVolatileStateButKeepsSettings) {
    amp.Apply(cmd::Operate);
    // Operate alone does not hold the band relays: with no carrier keyed the band moves to 17 m,
    // the setting that must survive the power cycle.
    amp.Apply(cmd::BandPlus);
    amp.Apply(cmd::Set);
    amp.Apply(cmd::Off);
    EXPECT_EQ(amp.Power(), PowerState::Off);
    amp.PowerOn();
    EXPECT_FALSE(amp.Operate());
    EXPECT_FALSE(amp.MenuOpen());
    EXPECT_EQ(amp.BandName(), "17m");
}

TEST_F(Panel, RebootIsSilentForAWhileThenRunsTheNewFirmware) {
    FirmwareIdentity fw;
    fw.updates = 1;
    fw.blocks = 2;
    fw.total = 0x1FE000;
    amp.Reboot(fw);
    EXPECT_EQ(amp.Power(), PowerState::Rebooting);
    // Refused like a code sent while off, although the state is Rebooting and ends by itself.
    EXPECT_FALSE(amp.Apply(cmd::Input));
    amp.PowerOn();  // an ON pulse does not cut a reboot short
    EXPECT_EQ(amp.Power(), PowerState::Rebooting);
    // Exactly the reboot time is enough, but the state changes only once Update is called.
    clock.Advance(Amplifier::kRebootTime);
    amp.Update();
    EXPECT_EQ(amp.Power(), PowerState::On);
    // Describe pads the total to eight hex digits, so 0x1FE000 gains two leading zeros.
    EXPECT_EQ(amp.Firmware().Describe(), "update 1: 2 blocks, total 0x001FE000");
}

}  // namespace
}  // namespace ampsim
