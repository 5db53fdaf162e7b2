/*
 * Builds the status bar as a table of panels with sample texts, then picks one font size for the
 * whole bar from such a table. The samples stand in for live values, so the size need not change
 * as states or dimensions do.
 */
#include "session/StatusPanels.h"

#include <algorithm>

#include "display/StatusBarText.h"
#include "session/WebViewTexts.h"
#include "settings/SettingsStore.h"

namespace linamp {

std::vector<StatusPanel> StatusPanels(const ProgramProfile& profile) {
    std::vector<std::string> states;
    // Which state text is widest depends on the font, so each one is kept for measuring.
    for (const Panel0 state : kPanel0States) states.emplace_back(Panel0Text(state));
    // The longest device text: no USB ID, or the highest COM port the dialog offers.
    const std::string device =
        profile.link == LinkKind::Usb ? UsbPanel4Text(false, "") : SerialPanel4Text(kMaxComId);
    return {
        {70, true, states},
        {30, true, {PresetPanelText(5)}},
        {60, true, {WidthPanelText({0, 0, 9998, 0})}},
        {60, true, {HeightPanelText({0, 0, 0, 9998})}},
        {profile.panel4Width, true, {device}},
        {150, false, {webviewtext::StatusOpen}},
    };
}

int StatusFontSize(const std::vector<StatusPanel>& panels, int largest,
                   const std::function<bool(int, const std::string&, int)>& fits) {
    // The smallest size is returned unmeasured: from 10, sizes 10 and 9 are tried, then 8 is the
    // answer.
    for (int size = largest; size > kSmallestStatusFont; --size) {
        const bool all = std::all_of(panels.begin(), panels.end(), [&](const StatusPanel& p) {
            return std::all_of(p.widest.begin(), p.widest.end(),
                               [&](const std::string& text) { return fits(size, text, p.width); });
        });
        if (all) return size;
    }
    return kSmallestStatusFont;
}

}  // namespace linamp
