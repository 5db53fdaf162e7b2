/*
 * Turns the window's client size and the connection's flags into the strings for the status bar
 * and hint. DisplayRectFor gives the rectangle that the width, height and hint texts measure, and
 * Panel0State picks the state that Panel0Text puts into words. Nothing is kept between calls.
 */
#include "display/StatusBarText.h"

#include <algorithm>
#include <cstdio>

namespace linamp {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the untruncated length, or a negative value on error, so the count is
    // capped at the 63 characters the buffer can hold.
    return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(n, sizeof buffer - 1));
}

int ShownWidth(const DisplayRect& r) {
    // A client width of 248 gives left 2 and right 246: 244 pixels, shown as 245.
    return r.right - r.left + 1;
}
int ShownHeight(const DisplayRect& r) {
    return r.bottom - r.top + 1;
}

}  // namespace

DisplayRect DisplayRectFor(int clientWidth, int clientHeight) {
    return {kBevelWidth, kBevelWidth, clientWidth - kBevelWidth, clientHeight - kStatusBarHeight};
}

std::string PresetPanelText(int currentPreset) {
    return Format("F%1d", currentPreset);
}
std::string WidthPanelText(const DisplayRect& rect) {
    return Format("W: %4d", ShownWidth(rect));
}
std::string HeightPanelText(const DisplayRect& rect) {
    return Format("H: %4d", ShownHeight(rect));
}
std::string HintText(const DisplayRect& rect) {
    return Format("W: %4d; H: %4d", ShownWidth(rect), ShownHeight(rect));
}

std::string UsbPanel4Text(bool idEnabled, const std::string& id) {
    return idEnabled ? "USB_ID: [" + id + "]" : "USB_ID: Not enabled";
}

std::string SerialPanel4Text(int comPort) {
    return comPort != 0 ? Format("Virtual Com Port: COM%d", comPort) : "Virtual Com Port: NONE";
}

Panel0 Panel0State(bool isOnline, bool frozen, bool silent) {
    // Order matters: offline hides the other two flags, and frozen hides silent.
    if (!isOnline) return Panel0::OffLine;
    if (frozen) return Panel0::StillImage;
    return silent ? Panel0::NoAnswer : Panel0::OnLine;
}

const char* Panel0Text(Panel0 state) {
    switch (state) {
        case Panel0::OffLine:
            return "OFF-LINE";
        case Panel0::OnLine:
            return "ON-LINE";
        case Panel0::StillImage:
            return "STILL IMAGE";
        case Panel0::NoAnswer:
            return "NO ANSWER";
    }
    return "";
}

}  // namespace linamp
