/*
 * Checks how stored window places and sizes are matched to the screens at hand. FitToScreens
 * corrects the places inside a SettingsValues but leaves the stored preset sizes alone, while
 * FitWindow takes one wanted size with its frame and returns the place and size to use now. Both
 * are run from tables against the same two-screen desk, and an empty screen list must leave
 * everything unchanged.
 */
#include <gtest/gtest.h>

#include "settings/ScreenFit.h"

namespace linamp {
namespace {

// Two screens side by side: a 1920 x 1050 primary (a panel below) and a
// 1280 x 1024 one on its right.
const std::vector<ScreenArea> kDesk{{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};

SettingsValues Stored() {
    SettingsValues v;
    v.top = 40;
    v.left = 40;
    v.height = 351;
    v.width = 1000;
    v.keyTop = 400;
    v.keyLeft = 40;
    v.currentPreset = 4;
    return v;
}

// A laptop start must not cost the docked monitor's sizes.
TEST(FitToScreens, StoredSizesStayAsTheyAre) {
    SettingsValues v = Stored();
    // Larger than either screen, so shrinking stored sizes to fit would show up.
    v.presets[4] = {2000000000, 2000000000};
    v.presets[1] = {1040, 3000};
    const PresetSizes before = v.presets;
    FitToScreens(v, kDesk);
    EXPECT_EQ(v.presets, before);
}

TEST(FitWindow, TheSizeInUseFitsItsScreenFrameIncluded) {
    // Width loses 4 and 5, height 30 and 6: 1920 - 9 = 1911 and 1050 - 36 = 1014. The second
    // screen leaves 1271 x 988.
    const FrameMargins frame{4, 30, 5, 6};  // room: 1911 x 1014 on the primary
    struct Case {
        const char* name;
        int top, left;
        PresetSize wanted;
        WindowFit fit;
    } const cases[]{
        {"fits", 40, 40, {351, 1000}, {40, 40, {351, 1000}}},
        {"exactly the room", 0, 0, {1014, 1911}, {0, 0, {1014, 1911}}},
        {"one too tall: moved up so the status bar shows",
         40,
         40,
         {1015, 1000},
         {0, 40, {1014, 1000}}},
        {"too wide near the right edge", 200, 1500, {400, 2500}, {200, 0, {400, 1911}}},
        {"too wide on the second screen", 100, 2500, {300, 1500}, {100, 1920, {300, 1271}}},
        {"too tall on the second screen", 500, 2500, {1000, 600}, {0, 2500, {988, 600}}},
        {"title on no screen: the primary's room", 5000, 40, {2000, 800}, {0, 40, {1014, 800}}},
        {"the end of the number range", 40, 40, {2147483647, 2147483647}, {0, 0, {1014, 1911}}},
    };
    // Each axis is handled by itself. A width of 2500 at left 1500 is cut to 1911 and moved to 0,
    // while the top stays 200. On the second screen the left edge is 1920, so a window cut there
    // moves to 1920.
    for (const Case& c : cases) {
        const WindowFit fit = FitWindow(c.top, c.left, c.wanted, frame, kDesk);
        EXPECT_EQ(fit, c.fit) << c.name;
    }
    const WindowFit unchanged{-999, 5, {5000, 5000}};
    EXPECT_EQ(FitWindow(-999, 5, {5000, 5000}, frame, {}), unchanged) << "no screen";
}

TEST(FitToScreens, PlacesKeepATitleBarReachableOnSomeScreen) {
    struct Case {
        const char* name;
        // Top comes before left, and both windows get the same place.
        int top, left;  // of the main window (preset 4, 1000 wide) and the keypad
        // At left -900 the 1000 wide main window still shows 100 pixels, but the keypad is not
        // kept. Ten pixels are too few: 3190 of 3200 across, or 1040 of 1050 down, fails.
        bool kept, keypadKept;
    };
    const Case cases[] = {
        {"on the primary", 40, 40, true, true},
        {"on the second screen", 500, 2500, true, true},
        {"across both", 100, 1500, true, true},
        {"partly off the left edge", 40, -900, true, false},
        {"title above the top", -40, 100, false, false},
        {"below every screen", 1040, 100, false, false},
        {"far to the right", 100, 3190, false, false},
        {"in the gap under the smaller screen", 1030, 2000, false, false},
        {"a monitor that is gone", 200, -3000, false, false},
        {"at the end of the number range", 2147483647, 2147483647, false, false},
        {"at its start", -2147483647 - 1, -2147483647 - 1, false, false},
    };
    for (const Case& c : cases) {
        SettingsValues v = Stored();
        v.top = c.top;
        v.left = c.left;
        v.keyTop = c.top;
        v.keyLeft = c.left;
        FitToScreens(v, kDesk);
        EXPECT_EQ(v.top == c.top && v.left == c.left, c.kept) << c.name;
        EXPECT_EQ(v.keyTop == c.top && v.keyLeft == c.left, c.keypadKept) << c.name;
        if (!c.kept) {
            // Both coordinates are reset even if only one was bad: 1040, 100 becomes 0, 0.
            EXPECT_EQ(v.top, 0) << c.name << ": to the primary's top left";
            EXPECT_EQ(v.left, 0) << c.name;
        }
    }
}

TEST(FitToScreens, NoScreenChangesNothing) {
    SettingsValues v = Stored();
    v.presets[4] = {5000, 5000};
    v.top = -999;
    FitToScreens(v, {});
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(v.presets[4], (PresetSize{5000, 5000}));
    EXPECT_EQ(v.top, -999);
}

}  // namespace
}  // namespace linamp
