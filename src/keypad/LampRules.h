#pragma once
// The keypads' lamps as pure functions of LampBits (the complement of the
// status byte: a set bit lights its lamp).

#include <array>
#include <cstdint>
#include <string>

namespace linamp {

// Standard 16-colour palette values (0x00BBGGRR).
namespace lampcolour {
inline constexpr std::uint32_t Maroon = 0x000080, Red = 0x0000FF, Olive = 0x008080,
                               Yellow = 0x00FFFF, Green = 0x008000, Lime = 0x00FF00,
                               Silver = 0xC0C0C0, Black = 0x000000;
}  // namespace lampcolour

struct LampLook {
    bool lit;
    std::uint32_t background, text;
    // A second lit state of the same lamp: the basic keypad's OP bar while
    // transmitting (red over OP's yellow).
    bool transmitting = false;
    bool operator==(const LampLook&) const = default;
};

// The AL lamp, on both keypads.
inline constexpr bool AlarmLit(std::uint8_t lampBits) { return (lampBits & 0x80) != 0; }

// The full keypad's six lamps, in this order.
enum class FullLamp { Alarm, Tune, Set, Op, Tx, On };
inline constexpr int kFullLampCount = 6;
// The caption the full keypad writes on a lamp ("AL", "TX"); the basic
// keypad's bars are the lamps of the same names.
const char* LampCaption(FullLamp lamp);
// What a screen reader calls a lamp ("ON lamp") and says of it ("lit", "dark").
std::string LampSpokenName(FullLamp lamp);
const char* LampSpokenState(bool lit);
std::array<LampLook, kFullLampCount> FullKeypadLamps(std::uint8_t lampBits);

// The basic keypad's four bars, in this order. They have no caption; the OP
// bar turns red while transmitting.
enum class BasicBar { Alarm, Tune, Op, On };
inline constexpr int kBasicBarCount = 4;
std::array<LampLook, kBasicBarCount> BasicKeypadBars(std::uint8_t lampBits);

}  // namespace linamp
