/*
 * Checks the pure text functions of the status bar against tables of expected strings. A client
 * size becomes a rectangle, and the width, height and hint texts are worked out from that same
 * rectangle.
 */
#include <gtest/gtest.h>

#include "display/StatusBarText.h"

namespace linamp {
namespace {

TEST(DisplayRect, LeavesBevelsAndStatusBarOut) {
    struct Case {
        int clientWidth, clientHeight;
        DisplayRect rect;
        const char* width;
        const char* height;
        const char* hint;
    };
    // The right edge is the client width less 2 and the bottom edge the client height less 19, and
    // both edges count as inside: 247 x 88 gives 245 - 2 + 1 = 244 and 69 - 2 + 1 = 68. Numbers
    // are padded to four places, and 11997 runs over. An empty client area is not clamped: -2 - 2
    // + 1 = -3.
    for (const Case& c : {
             // Smallest window: the 244 x 68 image is shown almost one to one.
             Case{247, 88, {2, 2, 245, 69}, "W:  244", "H:   68", "W:  244; H:   68"},
             Case{491, 200, {2, 2, 489, 181}, "W:  488", "H:  180", "W:  488; H:  180"},
             Case{1424, 461, {2, 2, 1422, 442}, "W: 1421", "H:  441", "W: 1421; H:  441"},
             Case{12000, 30, {2, 2, 11998, 11}, "W: 11997", "H:   10", "W: 11997; H:   10"},
             Case{0, 0, {2, 2, -2, -19}, "W:   -3", "H:  -20", "W:   -3; H:  -20"},
         }) {
        const DisplayRect r = DisplayRectFor(c.clientWidth, c.clientHeight);
        EXPECT_EQ(r, c.rect) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(WidthPanelText(r), c.width);
        EXPECT_EQ(HeightPanelText(r), c.height);
        EXPECT_EQ(HintText(r), c.hint);
    }
}

TEST(StatusBarText, PresetAndDevicePanels) {
    EXPECT_EQ(PresetPanelText(3), "F3");
    EXPECT_EQ(PresetPanelText(1), "F1");
    EXPECT_EQ(UsbPanel4Text(true, "AMP-0042"), "USB_ID: [AMP-0042]");
    EXPECT_EQ(UsbPanel4Text(true, ""), "USB_ID: []");
    EXPECT_EQ(UsbPanel4Text(false, "AMP-0042"), "USB_ID: Not enabled");
    // Port 0 stands for no port, so it reads NONE and not COM0.
    EXPECT_EQ(SerialPanel4Text(0), "Virtual Com Port: NONE");
    EXPECT_EQ(SerialPanel4Text(4), "Virtual Com Port: COM4");
    EXPECT_EQ(SerialPanel4Text(12), "Virtual Com Port: COM12");
}

TEST(StatusBarText, Panel0) {
    struct Case {
        bool online, frozen, silent;
        const char* text;
    };
    // Offline wins over a frozen or a silent flag, and frozen wins over silent.
    const Case cases[] = {
        {false, false, false, "OFF-LINE"}, {false, true, false, "OFF-LINE"},
        {false, false, true, "OFF-LINE"},  {true, false, false, "ON-LINE"},
        {true, false, true, "NO ANSWER"},  {true, true, false, "STILL IMAGE"},
        {true, true, true, "STILL IMAGE"},  // the frozen display is what is shown
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Panel0Text(Panel0State(c.online, c.frozen, c.silent)), c.text)
            << c.online << c.frozen << c.silent;
    }
}

}  // namespace
}  // namespace linamp
