#pragma once
// The main window's status bar as data: each panel's width and alignment, and
// the widest texts it shows, which the bar's font must fit whole.

#include <functional>
#include <string>
#include <vector>

#include "profile/ProgramProfile.h"

namespace linamp {

inline constexpr int kStatusPanelCount = 6;
// The bar's font goes no smaller: below it the texts are no longer read.
inline constexpr int kSmallestStatusFont = 8;  // pixels

struct StatusPanel {
    int width;  // pixels at 96 dpi
    bool centred;
    std::vector<std::string> widest;
};

// Panels 0 to 5, left to right.
std::vector<StatusPanel> StatusPanels(const ProgramProfile& profile);

// The largest font size from `largest` down to kSmallestStatusFont at which
// fits(size, text, panel width) holds for every panel's widest texts; the
// smallest when none does. The front end measures, this decides.
int StatusFontSize(const std::vector<StatusPanel>& panels, int largest,
                   const std::function<bool(int size, const std::string& text, int width)>& fits);

}  // namespace linamp
