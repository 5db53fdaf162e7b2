#include "settings/ScreenFit.h"

#include <algorithm>

namespace linamp {
namespace {

// Keypad windows are at least this wide (the basic one).
constexpr int kKeypadMinWidth = 143;

// Wide arithmetic: a stored place may be anywhere in the int range.
bool TitleReachable(long long left, long long top, long long width,
                    const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& s : screens) {
        const bool rowInside = top >= s.y && top + kTitleStripHeight <= 0LL + s.y + s.height;
        const long long overlap =
            std::min(left + width, 0LL + s.x + s.width) - std::max<long long>(left, s.x);
        if (rowInside && overlap >= std::min<long long>(kTitleStripMinWidth, width)) return true;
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
