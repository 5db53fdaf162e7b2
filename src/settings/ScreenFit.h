#pragma once
// Stored window places and sizes made to fit the screens there are now: a
// file from another machine, or a hand-edited one, must not give a window too
// big to paint or a title bar nobody can reach.

#include <vector>

#include "settings/SettingsStore.h"

namespace linamp {

// The part of a screen windows may use (without panels and docks).
struct ScreenArea {
    int x, y, width, height;
};

// The top strip of a window that must lie on some screen for it to be
// dragged back: this tall, and at least this much of its width.
inline constexpr int kTitleStripHeight = 20;
inline constexpr int kTitleStripMinWidth = 50;

// Clamps every preset and the current size to the largest screen, and moves
// the main window and the keypads whose title strip lies on no screen to the
// top left of the first one. screens[0] is the primary; with none, nothing
// changes.
void FitToScreens(SettingsValues& v, const std::vector<ScreenArea>& screens);

}  // namespace linamp
