#include <gtest/gtest.h>

#include "session/WindowPlacement.h"

namespace linamp {
namespace {

// The frame's outer rectangle counts whole: a keypad at its bottom edge
// would cover the status bar's last row.
TEST(WindowPlacement, KeypadsGoRightBelowTheFrameAndTheWaitWindowOverTheDisplay) {
    const FrameRect main{300, 200, 760, 216};
    EXPECT_EQ(KeypadPlaceBelow(main).top, 416);
    EXPECT_EQ(KeypadPlaceBelow(main).left, 300);
    EXPECT_EQ(WaitPlaceOver(main), (ScreenPoint{308, 250}));
}

TEST(WindowPlacement, AWindowFramedAroundItsPlaceStillStandsThere) {
    const ScreenPoint asked{0, 308};
    const struct {
        const char* what;
        ScreenPoint frame, client;
        bool placed;
    } cases[] = {
        {"not framed yet", {0, 308}, {0, 308}, true},
        {"framed at the place", {0, 308}, {1, 328}, true},
        {"framed around the client area", {-1, 288}, {0, 308}, true},
        {"dragged away", {40, 500}, {41, 520}, false},
        {"dragged by the frame's own offset", {1, 328}, {2, 348}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StillPlaced(asked, c.frame, c.client), c.placed) << c.what;
}

}  // namespace
}  // namespace linamp
