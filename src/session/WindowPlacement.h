#pragma once
// Where the terminal puts its windows, for every front end: the front end
// measures the main window's frame (window manager's frame, menu bar and
// status bar included) and moves its windows where this says.

#include <optional>

#include "keypad/KeyTables.h"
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

// Park: both keypads share one place below the main window, the wait window
// stands over its display. Home first puts the main window at the desktop's
// top left corner.
struct ParkPlaces {
    ScreenPoint keypads, wait;
    bool operator==(const ParkPlaces&) const = default;
};
ParkPlaces ParkBelow(const FrameRect& mainFrame);
inline constexpr ScreenPoint kHomeCorner{0, 0};
FrameRect AtHome(const FrameRect& mainFrame);

// Which keypad shows (never both: each takes the other's place) and where
// they stand, as the actions' check marks and the stored set tell.
class KeypadPlacement {
public:
    // A stored set with both checked shows the full keypad only.
    explicit KeypadPlacement(SettingsValues& settings);

    bool Shown(Pad k) const;
    std::optional<Pad> ShownKeypad() const;

    // The keypads' first place: the stored one, or, with none stored, right
    // below the main window's frame, and there again as the frame becomes
    // known (MainFramed) until the operator moves a keypad.
    ScreenPoint StartPlace(const FrameRect& mainFrame);
    // keypadsThere: both keypads still stand where they were last put.
    std::optional<ScreenPoint> MainFramed(const FrameRect& mainFrame, bool keypadsThere);

    // The keypad's action: one on the screen (onScreen) hides; any other
    // moves to the other's place (otherAt), shows, and the other hides.
    struct Switch {
        bool show = false;
        std::optional<ScreenPoint> moveTo;
        bool hideOther = false;
        bool operator==(const Switch&) const = default;
    };
    Switch Toggle(Pad k, bool onScreen, ScreenPoint otherAt);
    // Closed by its own close box.
    void Hidden(Pad k);

    // What the close stores of the keypads: the shown one's place (at is
    // where each window stands; a keypad the system hid with a minimised
    // main window is still the one shown).
    struct Places {
        std::optional<KeypadPlace> full, basic;
    };
    Places Closing(ScreenPoint fullAt, ScreenPoint basicAt) const;

private:
    SettingsValues& settings_;
    bool followFrame_ = false;
};

}  // namespace linamp
