/*
 * Tests whether enough of a window's title strip lies on one screen, and corrects places and sizes
 * by that. FitToScreens moves the main window and the keypads, each on its own, and changes no
 * size. FitWindow fits a wanted size, one dimension at a time through FitSpan, to the screen
 * ScreenOfTitle finds or else the first.
 */
#include "settings/ScreenFit.h"

#include <algorithm>

namespace linamp {
namespace {

// Keypad windows are at least this wide (the basic one).
constexpr int kKeypadMinWidth = 143;

// Wide arithmetic: a stored place may be anywhere in the int range.
bool TitleOn(const ScreenArea& s, long long left, long long top, long long width) {
    const bool rowInside = top >= s.y && top + kTitleStripHeight <= 0LL + s.y + s.height;
    const long long overlap =
        std::min(left + width, 0LL + s.x + s.width) - std::max<long long>(left, s.x);
    // A window narrower than kTitleStripMinWidth must show its full width. On a screen from 0 to
    // 1920, a window 300 wide passes at left 1870 (50 in sight) and fails at 1871.
    return rowInside && overlap >= std::min<long long>(kTitleStripMinWidth, width);
}

const ScreenArea* ScreenOfTitle(long long left, long long top, long long width,
                                const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& s : screens)
        if (TitleOn(s, left, top, width)) return &s;
    return nullptr;
}

// One dimension: the size cut to the room the frame leaves, and the start
// moved onto the screen if it was cut.
void FitSpan(int& start, int& size, long long wanted, int before, int after, int screenStart,
             int screenSize) {
    // A screen 1080 high with 48 before and 8 after leaves 1024. A wanted 1100 becomes 1024, and a
    // start of 100 moves to 0, since 100 + 1080 passes the end.
    const long long room = std::max(0LL, 0LL + screenSize - before - after);
    if (wanted <= room) {
        size = static_cast<int>(wanted);
        return;
    }
    size = static_cast<int>(room);
    const long long end = 0LL + screenStart + screenSize;
    const long long outer = room + before + after;
    if (start + outer > end)
        start = static_cast<int>(std::max<long long>(screenStart, end - outer));
}

}  // namespace

void FitToScreens(SettingsValues& v, const std::vector<ScreenArea>& screens) {
    if (screens.empty()) return;
    const ScreenArea& primary = screens.front();
    // currentPreset counts from 1; a value of 0 picks the first preset here and is itself left
    // unchanged.
    const PresetSize& shown = v.presets[std::clamp(v.currentPreset, 1, kPresetCount) - 1];
    if (!ScreenOfTitle(v.left, v.top, std::max(shown.width, 1), screens)) {
        v.left = primary.x;
        v.top = primary.y;
    }
    if (!ScreenOfTitle(v.keyLeft, v.keyTop, kKeypadMinWidth, screens)) {
        v.keyLeft = primary.x;
        v.keyTop = primary.y;
    }
}

WindowFit FitWindow(int top, int left, PresetSize wanted, const FrameMargins& frame,
                    const std::vector<ScreenArea>& screens) {
    WindowFit fit{top, left, wanted};
    if (screens.empty()) return fit;
    // A width of 0 or less counts as 1, or TitleOn would ask for no overlap at all.
    const ScreenArea* on = ScreenOfTitle(left, top, std::max(wanted.width, 1), screens);
    const ScreenArea& s = on ? *on : screens.front();
    FitSpan(fit.left, fit.size.width, wanted.width, frame.left, frame.right, s.x, s.width);
    FitSpan(fit.top, fit.size.height, wanted.height, frame.top, frame.bottom, s.y, s.height);
    return fit;
}

}  // namespace linamp
