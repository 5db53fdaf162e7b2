#pragma once
// The key that un-scrambles a package's magic in Linamp_232. Packages, the
// amplifier and the terminal agree on these built-in values; the terminal
// reads them from settings whose defaults they are.
#include <cstdint>

namespace linamp {

inline constexpr std::uint8_t kDefaultPackageKey = 0x4B;
inline constexpr std::uint8_t kPackageKeyConstant = 0x2D;

}  // namespace linamp
