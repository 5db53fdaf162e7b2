#pragma once
// The texts the main window's paint step writes into its status bar and hint.

#include <string>

namespace linamp {

// Client-area rectangle left free by the 2-pixel bevel panels and the 19-pixel
// status bar; right and bottom exclusive.
struct DisplayRect {
    int left, top, right, bottom;
    bool operator==(const DisplayRect&) const = default;
};

inline constexpr int kBevelWidth = 2;
inline constexpr int kStatusBarHeight = 19;

DisplayRect DisplayRectFor(int clientWidth, int clientHeight);

std::string PresetPanelText(int currentPreset);
// Both numbers are one more than the size in pixels, as the readouts always showed.
std::string WidthPanelText(const DisplayRect& rect);
std::string HeightPanelText(const DisplayRect& rect);
std::string HintText(const DisplayRect& rect);

std::string UsbPanel4Text(bool idEnabled, const std::string& id);
std::string SerialPanel4Text(int comPort);  // 0: no port chosen

enum class Panel0 { OffLine, OnLine, StillImage, NoAnswer };
// Every text panel 0 can show: the front ends size the bar's font to the widest.
inline constexpr Panel0 kPanel0States[] = {Panel0::OffLine, Panel0::OnLine, Panel0::StillImage,
                                           Panel0::NoAnswer};
// silent: online, and the last poll got no answer. The still image wins: it
// is what the display shows.
Panel0 Panel0State(bool isOnline, bool frozen, bool silent);
const char* Panel0Text(Panel0 state);

}  // namespace linamp
