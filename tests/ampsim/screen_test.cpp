// The composed display and the status byte.

#include <gtest/gtest.h>

#include <functional>

#include "Glyphs.h"
#include "ScreenComposer.h"

namespace ampsim {
namespace {

using namespace linamp;

// The tests drive a simulated amplifier through panel commands or direct calls, then check what
// ScreenComposer makes of its state: the status byte, the text and glyph codes, and the inverse
// attributes. The first test builds a fresh amplifier per case; most others use the Composer
// fixture, whose helper updates the amplifier before composing. Time comes from a ManualClock, so
// an effect that takes time, such as output power settling, needs the clock moved before the
// screen is composed.
TEST(StatusByte, ActiveLowBitsForEachState) {
    struct Case {
        const char* state;
        std::function<void(Amplifier&, ManualClock&)> make;
        std::uint8_t status;
    };
    // A cleared bit means the state is present. From 0xFE, operate clears 0x10 and gives 0xEE;
    // keying in operate also clears 0x08 and gives 0xE6. Keying in standby changes nothing, and
    // off sets even bit 0, giving 0xFF.
    const std::vector<Case> cases = {
        {"on, standby, idle", [](auto&, auto&) {}, 0xFE},
        {"operate", [](auto& a, auto&) { a.SetOperate(true); }, 0xEE},
        {"transmitting",
         [](auto& a, auto&) {
             a.SetOperate(true);
             a.KeyCarrier(100);
         },
         0xE6},
        {"carrier in standby", [](auto& a, auto&) { a.KeyCarrier(100); }, 0xFE},
        {"tuning", [](auto& a, auto&) { a.StartTune(); }, 0xBE},
        {"tune over",
         [](auto& a, auto& c) {
             a.StartTune();
             c.Advance(3s);
             a.Update();
         },
         0xFE},
        {"SET menu", [](auto& a, auto&) { a.Apply(cmd::Set); }, 0xDE},
        {"alarm", [](auto& a, auto&) { a.RaiseAlarm("X"); }, 0x7E},
        {"off", [](auto& a, auto&) { a.PowerOff(); }, 0xFF},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        Amplifier amp(clock);
        c.make(amp, clock);
        EXPECT_EQ(ScreenComposer::Status(amp), c.status) << c.state;
        // Of these values only plain standby, 0xFE, permits a firmware update, so operate, tuning,
        // the menu, an alarm and off must all be turned down.
        EXPECT_EQ(FirmwareUpdateAllowed(c.status), c.status == 0xFE) << c.state;
    }
}

struct Composer : ::testing::Test {
    ManualClock clock;
    Amplifier amp{clock};
    // Update comes first because the model catches up with the clock there; composing after a bare
    // Advance could show the earlier state.
    Screen Compose() {
        amp.Update();
        return ScreenComposer::Compose(amp);
    }
};

TEST_F(Composer, MainPageShowsTheFrontPanelAsText) {
    amp.Apply(cmd::Ant);
    amp.Apply(cmd::Input);
    amp.Apply(cmd::BandMinus);
    const Screen s = Compose();
    EXPECT_EQ(s.RowText(0), " STANDBY   30m ANT2 IN2 HIGH            ");
    EXPECT_EQ(s.RowText(5).substr(0, 14), " L 110  C 164 ");
    EXPECT_EQ(s.RowText(7), " DISPLAY MAIN                       1/5 ");
    // Text codes are ASCII - 32.
    EXPECT_EQ(s.Code(0, 1), 'S' - 32);
    // A space is 32 - 32 = 0, so a zeroed cell is a blank.
    EXPECT_EQ(s.Code(0, 0), 0);
}

TEST_F(Composer, FramesAndBarsUseTheGraphicGlyphs) {
    amp.SetOperate(true);
    amp.KeyCarrier(750);
    // The output ramps up after keying, so the bar is read a second later.
    clock.Advance(1s);
    const Screen s = Compose();
    EXPECT_EQ(s.Code(1, 0), glyph::FrameTopLeft);
    EXPECT_EQ(s.Code(1, 20), glyph::FrameTop);
    EXPECT_EQ(s.Code(1, 39), glyph::FrameTopRight);
    EXPECT_EQ(s.Code(2, 0), glyph::FrameLeft);
    EXPECT_EQ(s.Code(2, 39), glyph::FrameRight);
    EXPECT_EQ(s.Code(4, 0), glyph::FrameBottomLeft);
    EXPECT_EQ(s.Code(4, 39), glyph::FrameBottomRight);
    // 750 of 1500 W: 12 of 24 segments filled, tall ticks on every fifth.
    EXPECT_EQ(s.Code(2, 4), glyph::BarStartFilled);
    // Segment n sits in column 4 + n, between the start cap in column 4 and the end cap in column
    // 29. Twelve filled segments therefore cover columns 5 to 16, and the ticks in columns 9 and
    // 19 belong to segments 5 and 15.
    EXPECT_EQ(s.Code(2, 5), glyph::BarFull);
    EXPECT_EQ(s.Code(2, 9), glyph::BarFullTick);
    EXPECT_EQ(s.Code(2, 16), glyph::BarFull);
    EXPECT_EQ(s.Code(2, 17), glyph::BarEmpty);
    EXPECT_EQ(s.Code(2, 19), glyph::BarEmptyTick);
    EXPECT_EQ(s.Code(2, 29), glyph::BarEnd);
    EXPECT_EQ(s.RowText(2).substr(31, 5), " 750W");
    // Text codes run from 0 to 95 and graphic codes from 128 to 223; a cell outside both ranges
    // has no place on this row.
    for (int c = 0; c < kColumns; ++c) {
        const std::uint8_t code = s.Code(2, c);
        EXPECT_TRUE(code < 96 || (code >= 128 && code <= 223)) << c;
    }
}

TEST_F(Composer, HalfCellsAndAFullBar) {
    for (int i = 0; i < 50; ++i) amp.Apply(cmd::CPlusPower);  // HIGH limit 1500 W
    // The limit command also switches the page, and the bar is checked on MAIN, so the test has to
    // step back there first.
    for (int i = 0; i < 4; ++i) amp.Apply(cmd::Display);      // POWER page -> MAIN
    amp.SetOperate(true);
    amp.KeyCarrier(1500);
    clock.Advance(1s);
    Screen s = Compose();
    // Segment 24, the last one, is in column 28.
    EXPECT_EQ(s.Code(2, 5 + 23), glyph::BarFull);
    EXPECT_EQ(s.Code(2, 29), glyph::BarEndFilled);

    amp.KeyCarrier(93);  // 93/1500 of 48 halves = 2.98 -> 3 halves
    clock.Advance(1s);
    s = Compose();
    // Three halves make one full cell, one half cell and then empty ones.
    EXPECT_EQ(s.Code(2, 5), glyph::BarFull);
    EXPECT_EQ(s.Code(2, 6), glyph::BarHalf);
    EXPECT_EQ(s.Code(2, 7), glyph::BarEmpty);
}

TEST_F(Composer, InverseFieldsIncludingRowSeven) {
    amp.SetOperate(true);
    amp.Apply(cmd::Cat);
    Screen s = Compose();
    // The inverse fields are columns 0 to 8 for the operating state, 30 to 32 for CAT, and 35 to
    // 39 for the page number on row 7.
    EXPECT_EQ(s.RowInverse(0), "#########.....................###.......");
    EXPECT_EQ(s.RowInverse(7), "...................................#####");
    // Bit r of attribute byte c inverts row r.
    EXPECT_EQ(s.data[kScreenCells + 36], 0x80);
    EXPECT_EQ(s.data[kScreenCells + 0], 0x01);

    amp.RaiseAlarm("HIGH SWR");
    s = Compose();
    // An alarm takes over the whole bottom row, page number included, and inverts it to the edges.
    EXPECT_EQ(s.RowText(7), " ALARM: HIGH SWR       SET ACKNOWLEDGES ");
    EXPECT_EQ(s.RowInverse(7), std::string(40, '#'));
}

TEST_F(Composer, NegativeDisplayInvertsEveryCell) {
    // Taken before the display command, because that command also leaves the MAIN page.
    const Screen plain = Compose();
    amp.Apply(cmd::InputDisplay);
    for (int i = 0; i < 2; ++i) amp.Apply(cmd::RightArrow);  // DISPLAY page -> MAIN
    const Screen negative = Compose();
    // The complement is computed as an int, so it is cut back to a byte before comparing: 0x01
    // becomes 0xFE.
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(negative.data[kScreenCells + c],
                  static_cast<std::uint8_t>(~plain.data[kScreenCells + c]));
    EXPECT_TRUE(
        std::equal(plain.data.begin(), plain.data.begin() + kScreenCells, negative.data.begin()));
}

TEST_F(Composer, EachPageNamesItsSettings) {
    struct Case {
        PanelCommand code;
        int row;
        const char* text;
    };
    for (const Case c : {Case{cmd::CPlusPower, 4, "| OUTPUT LIMIT   1010W           C- C+ |"},
                         Case{cmd::LPlusCat, 4, "| ADDRESS        05h             L- L+ |"},
                         Case{cmd::CPlusDisplay, 3, "| CONTRAST       6                  C+ |"}}) {
        // A new amplifier per case keeps one setting's change and page from carrying into the
        // next.
        ManualClock freshClock;
        Amplifier a(freshClock);
        a.Apply(c.code);
        const std::string row = ScreenComposer::Compose(a).RowText(c.row);
        EXPECT_EQ(row, c.text) << int(c.code);
    }
}

TEST_F(Composer, MenuAndFirmwarePages) {
    amp.Apply(cmd::Set);
    amp.Apply(cmd::Set);
    Screen s = Compose();
    EXPECT_EQ(s.RowText(0).substr(0, 10), " SET  MENU");
    EXPECT_EQ(s.RowText(3).substr(2, 14), "TX DELAY      ");
    // The highlight leaves columns 0 and 39 plain, so the frame around the entry stays visible.
    EXPECT_EQ(s.RowInverse(3), "." + std::string(38, '#') + ".");
    EXPECT_EQ(s.RowInverse(2), std::string(40, '.'));

    // Sent with the menu still open: the firmware page has to replace it.
    amp.Apply(cmd::UpdateRequested);
    s = Compose();
    EXPECT_EQ(s.RowText(0).substr(0, 17), " FIRMWARE UPDATE ");
    EXPECT_EQ(s.RowText(2).substr(2, 22), "WAITING FOR PACKAGE...");
}

}  // namespace
}  // namespace ampsim
