#pragma once
// Where the terminal puts its windows, for every front end: the front end
// measures the main window's frame (window manager's frame, menu bar and
// status bar included) and moves its windows where this says.

#include "settings/SettingsStore.h"

namespace linamp {

// A window's outer rectangle on the desktop, frame included.
struct FrameRect {
    int left = 0, top = 0, width = 0, height = 0;
    int Bottom() const { return top + height; }  // the first row below it
    bool operator==(const FrameRect&) const = default;
};

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The keypads' place right below the main window's frame, so neither covers
// its status bar: a first start's and Park's.
KeypadPlace KeypadPlaceBelow(const FrameRect& mainFrame);

// The connection wait window's place at Park: over the display, near its
// top left corner.
ScreenPoint WaitPlaceOver(const FrameRect& mainFrame);

// Whether a window put with its frame's corner at `asked` still stands there,
// so the operator has not moved it: its frame's corner is there, or, framed
// by the window manager around where it stood, its client area's corner.
bool StillPlaced(ScreenPoint asked, ScreenPoint frameCorner, ScreenPoint clientCorner);

}  // namespace linamp
