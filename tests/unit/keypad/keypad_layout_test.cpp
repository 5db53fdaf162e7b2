// The keypad windows' layouts: the places both front ends draw, checked
// against the key tables the model runs on, for both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeypadLayout.h"

namespace linamp {
namespace {

using K = FrontKey;

// Used only in the failure traces, so that a mismatch inside the shared loops tells which keypad
// it came from.
const char* PadName(Pad pad) {
    return pad == Pad::Full ? "full" : "basic";
}
const char* LinkName(LinkKind link) {
    return link == LinkKind::Serial ? "Linamp_232" : "Linamp_USB";
}

// The loops below run over these two arrays, so a further pad or link kind is checked only once it
// is added here.
constexpr Pad kPads[] = {Pad::Full, Pad::Basic};
constexpr LinkKind kLinks[] = {LinkKind::Usb, LinkKind::Serial};

// A button (by key) or a lamp (by its index) in the client area.
Box ButtonAt(Pad pad, LinkKind link, K key) {
    // PlaceOf gives null for a key without a button on this pad. The empty Box returned then makes
    // the caller's comparison fail with its label, where following the null pointer would end the
    // whole run.
    const KeypadLayout& l = LayoutOf(pad, link);
    const ButtonPlace* b = PlaceOf(l, key);
    return b ? InClient(l, b->panel, b->box) : Box{};
}
Box LampAt(Pad pad, LinkKind link, int index) {
    // The index counts in the pad's own lamp order: a FullLamp for the full keypad, a BasicBar for
    // the basic one. It must lie below the number of lamps, as it goes straight into the vector.
    const KeypadLayout& l = LayoutOf(pad, link);
    return InClient(l, l.lamps[index].panel, l.lamps[index].box);
}

// Expected places are written as panel origin plus place inside the panel where that helps. Basic
// OFF sits at 64, 15 in a panel at 7, 7, so InClient must give 71, 22 with the size unchanged.
TEST(KeypadLayout, DesignedPlacesOfEachProgram) {
    for (LinkKind link : kLinks) {
        SCOPED_TRACE(LinkName(link));
        // Matters to the TUNE bar alone: 10 + 61 and 11 + 60 both end at 71, the very column where
        // the AL bar starts, so neither program's bar runs into its neighbour.
        const bool serial = link == LinkKind::Serial;
        const struct {
            const char* what;
            Box drawn, designed;
        } cases[] = {
            {"full TUNE", ButtonAt(Pad::Full, link, K::Tune), {7 + 149, 11 + 97, 56, 22}},
            {"full OPERATE", ButtonAt(Pad::Full, link, K::Operate), {260 + 37, 11 + 97, 56, 22}},
            {"full OFF", ButtonAt(Pad::Full, link, K::Off), {260 + 177, 11 + 57, 56, 22}},
            {"full ON lamp", LampAt(Pad::Full, link, int(FullLamp::On)), {260 + 103, 111, 40, 15}},
            {"full AL lamp", LampAt(Pad::Full, link, int(FullLamp::Alarm)), {7 + 15, 111, 40, 16}},
            {"basic OFF", ButtonAt(Pad::Basic, link, K::Off), {7 + 64, 7 + 15, 62, 22}},
            {"basic ANT", ButtonAt(Pad::Basic, link, K::Ant), {7 + 64, 53 + 38, 62, 22}},
            {"basic AL bar",
             LampAt(Pad::Basic, link, int(BasicBar::Alarm)),
             {7 + 64, 121 + 4, 62, 10}},
            // The one difference: the serial program's TUNE bar a pixel
            // further left and a pixel wider, ending where the other's does.
            {"basic TUNE bar", LampAt(Pad::Basic, link, int(BasicBar::Tune)),
             serial ? Box{7 + 3, 121 + 4, 61, 10} : Box{7 + 4, 121 + 4, 60, 10}},
        };
        for (const auto& c : cases) EXPECT_EQ(c.drawn, c.designed) << c.what;
        // The parentheses around BoxSize are needed: the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        EXPECT_EQ(LayoutOf(Pad::Full, link).client, (BoxSize{508, 152}));
        EXPECT_EQ(LayoutOf(Pad::Basic, link).client, (BoxSize{143, 169}));
    }
}

// Buttons and lamps are compared index by index, so both programs must also list them in the same
// order. The sizes are asserted first because the loops use one index for both vectors.
TEST(KeypadLayout, TheProgramsDifferOnlyInTheBasicKeypadsTuneBar) {
    for (Pad pad : kPads) {
        SCOPED_TRACE(PadName(pad));
        const KeypadLayout& usb = LayoutOf(pad, LinkKind::Usb);
        const KeypadLayout& serial = LayoutOf(pad, LinkKind::Serial);
        ASSERT_EQ(usb.buttons.size(), serial.buttons.size());
        for (std::size_t i = 0; i < usb.buttons.size(); ++i)
            EXPECT_EQ(usb.buttons[i].box, serial.buttons[i].box) << usb.buttons[i].name;
        ASSERT_EQ(usb.lamps.size(), serial.lamps.size());
        for (std::size_t i = 0; i < usb.lamps.size(); ++i) {
            const bool differs = pad == Pad::Basic && i == std::size_t(BasicBar::Tune);
            // Compares two truth values, so it works both ways: the TUNE bar has to differ and
            // every other lamp has to match. Making the two bars equal fails here just as moving
            // another lamp does.
            EXPECT_EQ(usb.lamps[i].box == serial.lamps[i].box, !differs) << usb.lamps[i].name;
        }
    }
}

TEST(KeypadLayout, EveryKeyOfTheTablesHasOneButtonOnItsGroupsPanel) {
    for (LinkKind link : kLinks)
        for (Pad pad : kPads) {
            SCOPED_TRACE(std::string(LinkName(link)) + " " + PadName(pad));
            const KeypadLayout& l = LayoutOf(pad, link);
            int buttons = 0;
            for (int k = 0; k < kFrontKeyCount; ++k) {
                const K key = static_cast<K>(k);
                // Counts matches instead of stopping at the first, so a key drawn twice fails as
                // well as one left out.
                int places = 0;
                for (const ButtonPlace& b : l.buttons) places += b.key == key;
                EXPECT_EQ(places, HasButton(pad, key) ? 1 : 0) << SpokenName(key);
                buttons += places;
            }
            // The sum over the known keys equals the size of the list only if no button carries a
            // key outside the range 0 to kFrontKeyCount - 1.
            EXPECT_EQ(buttons, int(l.buttons.size()));
            EXPECT_EQ(buttons, pad == Pad::Full ? 18 : 8);
            // The exclusive group of a button is the panel it is drawn on.
            for (const ButtonPlace& b : l.buttons)
                EXPECT_EQ(b.panel, PanelOf(pad, b.key)) << b.name;
            // Every row of the key tables and every accelerator has its button.
            for (const KeyRow& row : KeyRows(pad))
                for (const PadStep* step : {&row.down, &row.ctrlDown, &row.up, &row.ctrlUp}) {
                    // A row holds steps for key-down and key-up, with and without Ctrl. A step of
                    // Nothing moves no button, so its button is not looked up.
                    if (step->step != ButtonStep::Nothing) {
                        EXPECT_NE(PlaceOf(l, step->button), nullptr) << char(row.key);
                    }
                }
            for (const Accelerator& a : Accelerators()) {
                // Accelerators are shared by both pads; a letter that yields no key on this pad
                // needs no button here.
                if (AcceleratorKey(pad, a.letter)) {
                    EXPECT_NE(PlaceOf(l, a.key), nullptr) << a.letter;
                }
            }
        }
}

// The boxes of a panel's contents are relative to that panel, so they are all turned into client
// coordinates before being compared across panels.
TEST(KeypadLayout, NothingOverlapsAndEverythingLiesInItsPanel) {
    for (LinkKind link : kLinks)
        for (Pad pad : kPads) {
            SCOPED_TRACE(std::string(LinkName(link)) + " " + PadName(pad));
            const KeypadLayout& l = LayoutOf(pad, link);
            const Box client{0, 0, l.client.width, l.client.height};
            struct Drawn {
                const char* name;
                Box box;  // client area
            };
            // Buttons and lamps go into one list, so that a lamp lying over a button is found too,
            // not just two of a kind.
            std::vector<Drawn> drawn;
            for (const ButtonPlace& b : l.buttons)
                drawn.push_back({b.name, InClient(l, b.panel, b.box)});
            for (const LampPlace& p : l.lamps)
                drawn.push_back({p.name, InClient(l, p.panel, p.box)});
            for (std::size_t i = 0; i < l.panels.size(); ++i) {
                EXPECT_TRUE(client.Contains(l.panels[i].box)) << l.panels[i].name;
                for (std::size_t j = i + 1; j < l.panels.size(); ++j)
                    EXPECT_FALSE(l.panels[i].box.Overlaps(l.panels[j].box)) << l.panels[i].name;
            }
            for (const ButtonPlace& b : l.buttons)
                EXPECT_TRUE(l.panels[b.panel].box.Contains(InClient(l, b.panel, b.box))) << b.name;
            for (const LampPlace& p : l.lamps)
                EXPECT_TRUE(l.panels[p.panel].box.Contains(InClient(l, p.panel, p.box))) << p.name;
            // Starting at i + 1 takes each pair once and never a box with itself. Boxes that only
            // share an edge must not count as overlapping, since ON ends exactly where OFF begins.
            for (std::size_t i = 0; i < drawn.size(); ++i)
                for (std::size_t j = i + 1; j < drawn.size(); ++j)
                    EXPECT_FALSE(drawn[i].box.Overlaps(drawn[j].box))
                        << drawn[i].name << " and " << drawn[j].name;
        }
}

// FitKeypad stretches width and height separately. A caption 93 wide on a button of 62 gives a
// factor of 1.5, so the client grows from 143 to 215 (214.5 rounded up) while its height stays
// 169. A caption 44 tall on a button of 22 doubles only the height.
TEST(KeypadLayout, FitsAScreensDensityTheWidestTextAndTheTitle) {
    const KeypadLayout& l = LayoutOf(Pad::Basic, LinkKind::Serial);
    // The text needs run parallel to l.buttons, so OFF's index is taken as the distance from the
    // start of the vector. This holds only because PlaceOf points into that same layout.
    const std::size_t off = std::size_t(PlaceOf(l, K::Off) - l.buttons.data());
    // 30 by 14 is smaller than the designed buttons, so these needs alone leave the sizes as they
    // are.
    std::vector<TextNeed> fits(l.buttons.size(), TextNeed{30, 14});
    std::vector<TextNeed> wideOff = fits;
    wideOff[off] = {93, 14};  // designed 62: half as wide again
    std::vector<TextNeed> tallOff = fits;
    tallOff[off] = {30, 44};  // designed 22: twice as tall
    const std::vector<TextNeed> noLamps(l.lamps.size());
    const struct {
        const char* what;
        double scale;
        // A reference, so the vectors named in the rows have to outlive the table.
        const std::vector<TextNeed>& buttons;
        // The title sets a least client width. At 203 against 143 the spare 60 is halved into a
        // shift of 30, which takes OFF from 71 to 101; at 100 it has no effect.
        int title;
        int width, height, shift;
        Box off;  // the OFF button in the client area
    } cases[] = {
        {"designed", 1.0, fits, 0, 143, 169, 0, {71, 22, 62, 22}},
        {"twice the density", 2.0, fits, 0, 286, 338, 0, {142, 44, 124, 44}},
        {"one wide caption widens all", 1.0, wideOff, 0, 215, 169, 0, {107, 22, 93, 22}},
        {"one tall caption", 1.0, tallOff, 0, 143, 338, 0, {71, 44, 62, 44}},
        {"a long title centres the contents", 1.0, fits, 203, 203, 169, 30, {101, 22, 62, 22}},
        {"a short title changes nothing", 1.0, fits, 100, 143, 169, 0, {71, 22, 62, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeypadFit fit = FitKeypad(l, c.scale, c.buttons, noLamps, c.title);
        EXPECT_EQ(fit.clientWidth, c.width);
        EXPECT_EQ(fit.clientHeight, c.height);
        EXPECT_EQ(fit.shift, c.shift);
        const ButtonPlace& b = l.buttons[off];
        EXPECT_EQ(fit.Place(InClient(l, b.panel, b.box)), c.off);
        // Buttons that touch keep touching: ON ends where OFF begins.
        const ButtonPlace& on = *PlaceOf(l, K::On);
        // Edges have to be rounded, not widths: at a factor of 1.5 the shared edge at 71 becomes
        // 107 for both buttons, leaving neither gap nor overlap.
        EXPECT_EQ(fit.Place(InClient(l, on.panel, on.box)).Right(), c.off.left);
    }
}

TEST(KeypadLayout, TheArrowsMirrorEachOtherInsideTheirSquare) {
    const auto right = ArrowTriangle(true), left = ArrowTriangle(false);
    for (int i = 0; i < 3; ++i) {
        // Mirroring is about the middle of the square, so x becomes size minus x and the points
        // keep their order and height.
        EXPECT_EQ(left[i].x, kArrowGlyphSize - right[i].x) << i;
        EXPECT_EQ(left[i].y, right[i].y) << i;
        for (const GlyphPoint& p : {left[i], right[i]}) {
            EXPECT_GE(std::min(p.x, p.y), 0);
            EXPECT_LE(std::max(p.x, p.y), kArrowGlyphSize);
        }
    }
    // Two swapped arrows would still mirror each other; this pins down which one points right.
    EXPECT_GT(right[1].x, right[0].x);  // the tip on the right
}

TEST(KeypadLayout, LampsGlyphsColoursAndFonts) {
    for (LinkKind link : kLinks) {
        SCOPED_TRACE(LinkName(link));
        const KeypadLayout& full = LayoutOf(Pad::Full, link);
        ASSERT_EQ(full.lamps.size(), std::size_t(kFullLampCount));
        const char* const kNames[] = {"stALARM", "stTUNE", "stSET", "stOP", "stTX", "stON"};
        for (int i = 0; i < kFullLampCount; ++i) {
            // The lamps stand in FullLamp order, which is what allows LampAt to use the enum's
            // number as an index.
            EXPECT_EQ(full.lamps[i].lamp, static_cast<FullLamp>(i));
            EXPECT_TRUE(full.lamps[i].captioned);
            EXPECT_STREQ(full.lamps[i].name, kNames[i]);
        }
        const KeypadLayout& basic = LayoutOf(Pad::Basic, link);
        // The basic keypad has neither a SET nor a TX bar, so here the position in the list is not
        // the lamp's FullLamp number.
        const FullLamp bars[] = {FullLamp::Alarm, FullLamp::Tune, FullLamp::Op, FullLamp::On};
        ASSERT_EQ(basic.lamps.size(), std::size(bars));
        for (std::size_t i = 0; i < std::size(bars); ++i) {
            EXPECT_EQ(basic.lamps[i].lamp, bars[i]);
            EXPECT_FALSE(basic.lamps[i].captioned);
        }
        for (Pad pad : kPads) {
            const KeypadLayout& l = LayoutOf(pad, link);
            for (const ButtonPlace& b : l.buttons) {
                // On the full keypad the minus key of a pair has its arrow before the caption and
                // the plus key after it. Only the Arrows pair has spacing.
                const WheelPair pair = PairOf(b.key);
                const ArrowGlyph arrow = pad == Pad::Basic || pair == WheelPair::None
                                             ? ArrowGlyph::None
                                         : KeysOf(pair).minus == b.key ? ArrowGlyph::LeftBefore
                                                                       : ArrowGlyph::RightAfter;
                EXPECT_EQ(b.arrow, arrow) << b.name;
                EXPECT_EQ(b.arrowSpacing, pair == WheelPair::Arrows ? 4 : 0) << b.name;
                const std::uint32_t colour = b.key == K::On    ? lampcolour::Green
                                             : b.key == K::Off ? lampcolour::Red
                                                               : lampcolour::Black;
                EXPECT_EQ(b.captionColour, colour) << b.name;
                EXPECT_EQ(b.box.height, 22) << b.name;
            }
            EXPECT_STREQ(l.buttonFont.family, "Arial");
            EXPECT_STREQ(l.lampFont.family, "MS Sans Serif");
            for (const FontSpec* f : {&l.buttonFont, &l.lampFont}) {
                EXPECT_EQ(f->size, 8);
                EXPECT_EQ(f->unit, FontSpec::Unit::Points);
                EXPECT_EQ(f->weight, FontSpec::kNormal);
            }
        }
    }
}

}  // namespace
}  // namespace linamp
