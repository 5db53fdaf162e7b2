#pragma once
// Window-size presets: the outer size of the main window for F1..F5.

#include <array>

namespace linamp {

struct PresetSize {
    int height;
    int width;
    bool operator==(const PresetSize&) const = default;
};

inline constexpr int kPresetCount = 5;
using PresetSizes = std::array<PresetSize, kPresetCount>;

inline constexpr PresetSizes kDefaultPresetSizes{{
    {137, 259}, {216, 508}, {283, 752}, {351, 1000}, {488, 1424},
}};

inline constexpr int kMinWindowWidth = 263;
inline constexpr int kMinWindowHeight = 146;

}  // namespace linamp
