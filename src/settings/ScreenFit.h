#pragma once
// Stored window places and sizes made to fit the screens there are now: a
// file from another machine, or a hand-edited one, must not give a window too
// big to paint or a title bar nobody can reach. Stored sizes stay as they are:
// a laptop start must not cost the docked monitor's presets; only the size in
// use is fitted.

#include <vector>

#include "settings/SettingsStore.h"

namespace linamp {

// The part of a screen windows may use (without panels and docks).
struct ScreenArea {
    int x, y, width, height;
};

// What the window manager adds around a window: title bar and borders.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};

// Assumed until the window manager has framed the window: generous, so a
// window fitted with it needs no cutting by the window manager.
inline constexpr FrameMargins kFrameEstimate{8, 48, 8, 8};

// The top strip of a window that must lie on some screen for it to be
// dragged back: this tall, and at least this much of its width.
inline constexpr int kTitleStripHeight = 20;
inline constexpr int kTitleStripMinWidth = 50;

// Moves the main window and the keypads whose title strip lies on no screen
// to the top left of the first one. screens[0] is the primary; with none,
// nothing changes.
void FitToScreens(SettingsValues& v, const std::vector<ScreenArea>& screens);

// A main window's place (its frame's top left) and its own size.
struct WindowFit {
    int top, left;
    PresetSize size;
    bool operator==(const WindowFit&) const = default;
};

// The size a window of size `wanted` at (top, left) takes so that it, frame
// included, fits the screen its title strip is on (else the primary). A
// dimension cut to the screen also moves the window onto it there, so its
// status bar stays in sight. With no screen, nothing changes.
WindowFit FitWindow(int top, int left, PresetSize wanted, const FrameMargins& frame,
                    const std::vector<ScreenArea>& screens);

}  // namespace linamp
