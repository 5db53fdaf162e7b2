/*
 * Checks the colour choices for keypad captions and lamps against a made-up desktop palette. The
 * first test covers the contrast measure, the second when a caption gives up its own colour for a
 * desktop one, and the third how lamp states from the keypad functions are drawn with and without
 * high contrast.
 */
#include <gtest/gtest.h>

#include "keypad/KeypadColours.h"

namespace linamp {
namespace {

using namespace lampcolour;

// A desktop unlike the standard one, so no case passes by a default.
constexpr SystemColours kDesktop{0x303030, 0xE0F0FF, 0x00A0FF, 0x606060, 0x8000FF, 0x10FFFF};

TEST(KeypadColours, ContrastRatioSpansOneToTwentyOne) {
    // Black and white give the top of the range in either order, so callers need not sort the two
    // colours by brightness.
    EXPECT_DOUBLE_EQ(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0xFFFFFF, 0x000000), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0x123456, 0x123456), 1.0);
    // Green weighs most, blue least (0x00BBGGRR).
    EXPECT_GT(ContrastRatio(0x00FF00, 0), ContrastRatio(0x0000FF, 0));
    EXPECT_GT(ContrastRatio(0x0000FF, 0), ContrastRatio(0xFF0000, 0));
}

// Green is kept on 0xF0F0F0 but gives way to the desktop's text on 0x808080. Being disabled
// outranks the rest and takes grayText; the flag in the look is set only for a disabled caption
// outside high contrast.
TEST(KeypadColours, ACaptionKeepsItsOwnColourOnlyWhereItReads) {
    const struct {
        const char* name;
        std::uint32_t own, face;
        bool enabled, highContrast;
        CaptionLook look;
    } cases[] = {
        {"plain: the desktop's text",
         kPlainCaption,
         0xF0F0F0,
         true,
         false,
         {kDesktop.text, false, kDesktop.light}},
        {"ON on a light face", Green, 0xF0F0F0, true, false, {Green, false, kDesktop.light}},
        {"ON on a grey face it does not read on",
         Green,
         0x808080,
         true,
         false,
         {kDesktop.text, false, kDesktop.light}},
        {"OFF on a dark face", Red, 0x101010, true, false, {Red, false, kDesktop.light}},
        {"OFF in high contrast", Red, 0xF0F0F0, true, true, {kDesktop.text, false, kDesktop.light}},
        {"disabled", Green, 0xF0F0F0, false, false, {kDesktop.grayText, true, kDesktop.light}},
        {"disabled in high contrast",
         kPlainCaption,
         0x000000,
         false,
         true,
         {kDesktop.grayText, false, kDesktop.light}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the face varies by row. Text, grayText and light stay those of kDesktop, which the
        // expected looks refer to.
        SystemColours desktop = kDesktop;
        desktop.face = c.face;
        EXPECT_EQ(CaptionColour(c.own, c.enabled, desktop, c.highContrast), c.look);
    }
}

TEST(KeypadColours, HighContrastLampsAreTheHighlightOrTheFace) {
    const auto full = FullKeypadLamps(0x11);   // ON and OP lit
    // 0x18 and the 0x10 used below differ only in the transmit bit. In high contrast both bars get
    // the same highlight colours, so the last member of LampDrawn is all that tells them apart.
    const auto basic = BasicKeypadBars(0x18);  // transmitting
    const struct {
        const char* name;
        LampLook look;
        bool highContrast;
        LampDrawn drawn;
    } cases[] = {
        {"lit, own colours", full[int(FullLamp::On)], false, {Lime, Black, false}},
        {"dark, own colours", full[int(FullLamp::Tx)], false, {Maroon, Silver, false}},
        {"lit", full[int(FullLamp::On)], true, {kDesktop.highlight, kDesktop.highlightText, false}},
        {"dark", full[int(FullLamp::Tx)], true, {kDesktop.face, kDesktop.text, false}},
        {"transmitting bar, own colours", basic[int(BasicBar::Op)], false, {Red, Silver, false}},
        {"transmitting bar",
         basic[int(BasicBar::Op)],
         true,
         {kDesktop.highlight, kDesktop.highlightText, true}},
        {"OP bar, not transmitting",
         BasicKeypadBars(0x10)[int(BasicBar::Op)],
         true,
         {kDesktop.highlight, kDesktop.highlightText, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawnLamp(c.look, kDesktop, c.highContrast), c.drawn);
    }
}

}  // namespace
}  // namespace linamp
