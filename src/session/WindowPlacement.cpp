/*
 * Works out window corners from the main window's frame and keeps the two keypads' check marks
 * exclusive. KeypadPlacement works directly on the caller's SettingsValues, which must outlive it.
 * StartPlace decides whether the keypads follow the frame; MainFramed then moves them along until
 * one is found elsewhere. Toggle and Hidden change the marks that Closing reads.
 */
#include "session/WindowPlacement.h"

namespace linamp {

KeypadPlace KeypadPlaceBelow(const FrameRect& mainFrame) {
    // KeypadPlace takes top before left, the reverse of ScreenPoint's x, y. A frame at left 100,
    // top 50 and 400 high gives top 450, left 100.
    return {mainFrame.Bottom(), mainFrame.left};
}

ScreenPoint WaitPlaceOver(const FrameRect& mainFrame) {
    return {mainFrame.left + 8, mainFrame.top + 50};
}

bool StillPlaced(ScreenPoint asked, ScreenPoint frameCorner, ScreenPoint clientCorner) {
    return frameCorner == asked || clientCorner == asked;
}

ParkPlaces ParkBelow(const FrameRect& mainFrame) {
    const KeypadPlace below = KeypadPlaceBelow(mainFrame);
    return {{below.left, below.top}, WaitPlaceOver(mainFrame)};
}

FrameRect AtHome(const FrameRect& mainFrame) {
    return {kHomeCorner.x, kHomeCorner.y, mainFrame.width, mainFrame.height};
}

KeypadPlacement::KeypadPlacement(SettingsValues& settings) : settings_(settings) {
    // Settles a stored set with both marks on, so the rest can rely on at most one being set.
    if (settings_.keypadChecked) settings_.jkeypadChecked = false;
}

bool KeypadPlacement::Shown(Pad k) const {
    return k == Pad::Full ? settings_.keypadChecked : settings_.jkeypadChecked;
}

std::optional<Pad> KeypadPlacement::ShownKeypad() const {
    if (settings_.keypadChecked) return Pad::Full;
    if (settings_.jkeypadChecked) return Pad::Basic;
    return std::nullopt;
}

ScreenPoint KeypadPlacement::StartPlace(const FrameRect& mainFrame) {
    // Until this has run, MainFramed moves nothing.
    followFrame_ = settings_.keyPlaceBuiltIn;
    if (followFrame_) {
        const KeypadPlace below = KeypadPlaceBelow(mainFrame);
        settings_.keyTop = below.top;
        settings_.keyLeft = below.left;
    }
    return {settings_.keyLeft, settings_.keyTop};
}

std::optional<ScreenPoint> KeypadPlacement::MainFramed(const FrameRect& mainFrame,
                                                       bool keypadsThere) {
    if (!followFrame_) return std::nullopt;
    // One keypad found elsewhere ends the following for good, unless StartPlace runs again. The
    // settings keep the place last written.
    if (!keypadsThere) {
        followFrame_ = false;  // moved since: the operator's place
        return std::nullopt;
    }
    const KeypadPlace below = KeypadPlaceBelow(mainFrame);
    // Stored as well as returned, so the settings match where the keypads are about to stand.
    settings_.keyTop = below.top;
    settings_.keyLeft = below.left;
    return ScreenPoint{below.left, below.top};
}

KeypadPlacement::Switch KeypadPlacement::Toggle(Pad k, bool onScreen, ScreenPoint otherAt) {
    bool& mine = k == Pad::Full ? settings_.keypadChecked : settings_.jkeypadChecked;
    bool& other = k == Pad::Full ? settings_.jkeypadChecked : settings_.keypadChecked;
    // What is on the screen decides, not the check mark: a keypad that is checked but out of sight
    // is shown again rather than unchecked.
    if (onScreen) {
        mine = false;
        return {};
    }
    mine = true;
    other = false;
    return {true, otherAt, true};
}

void KeypadPlacement::Hidden(Pad k) {
    (k == Pad::Full ? settings_.keypadChecked : settings_.jkeypadChecked) = false;
}

KeypadPlacement::Places KeypadPlacement::Closing(ScreenPoint fullAt, ScreenPoint basicAt) const {
    Places places;
    // The mark is tested, not visibility. A keypad without it leaves its place empty, so its
    // stored one need not be overwritten.
    if (settings_.keypadChecked) places.full = KeypadPlace{fullAt.y, fullAt.x};
    if (settings_.jkeypadChecked) places.basic = KeypadPlace{basicAt.y, basicAt.x};
    return places;
}

}  // namespace linamp
