#include "settings/ScreenFit.h"

#include <algorithm>

namespace linamp {
namespace {

// Keypad windows are at least this wide (the basic one).
constexpr int kKeypadMinWidth = 143;

bool TitleReachable(int left, int top, int width, const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& s : screens) {
        const bool rowInside = top >= s.y && top + kTitleStripHeight <= s.y + s.height;
        const int overlap = std::min(left + width, s.x + s.width) - std::max(left, s.x);
        if (rowInside && overlap >= std::min(kTitleStripMinWidth, width)) return true;
    }
    return false;
}

}  // namespace

void FitToScreens(SettingsValues& v, const std::vector<ScreenArea>& screens) {
    if (screens.empty()) return;
    int maxWidth = 0, maxHeight = 0;
    for (const ScreenArea& s : screens) {
        maxWidth = std::max(maxWidth, s.width);
        maxHeight = std::max(maxHeight, s.height);
    }
    for (PresetSize& p : v.presets) {
        p.width = std::min(p.width, maxWidth);
        p.height = std::min(p.height, maxHeight);
    }
    v.width = std::min(v.width, maxWidth);
    v.height = std::min(v.height, maxHeight);

    const ScreenArea& primary = screens.front();
    const PresetSize& shown = v.presets[std::clamp(v.currentPreset, 1, kPresetCount) - 1];
    if (!TitleReachable(v.left, v.top, std::max(shown.width, 1), screens)) {
        v.left = primary.x;
        v.top = primary.y;
    }
    if (!TitleReachable(v.keyLeft, v.keyTop, kKeypadMinWidth, screens)) {
        v.keyLeft = primary.x;
        v.keyTop = primary.y;
    }
}

}  // namespace linamp
