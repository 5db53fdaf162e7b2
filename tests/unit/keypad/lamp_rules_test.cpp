// The lamps of both keypads from LampBits (the complement of the status byte).
#include <gtest/gtest.h>

#include "keypad/LampRules.h"
#include "protocol/Frames.h"

namespace linamp {
namespace {

using namespace lampcolour;

TEST(LampRules, FullKeypadLampsAndBasicKeypadBars) {
    struct Case {
        std::uint8_t status;                 // as the amplifier sends it
        const char* full;                    // lit: AL TUNE SET OP TX ON
        std::array<std::uint32_t, 4> basic;  // bars: AL TUNE OP ON
    };
    const Case cases[] = {
        {0xFF, "------", {Maroon, Olive, Olive, Green}},
        {0x00, "ATSOXN", {Red, Yellow, Red, Lime}},
        {0x7F, "A-----", {Red, Olive, Olive, Green}},
        {0xBF, "-T----", {Maroon, Yellow, Olive, Green}},
        {0xDF, "--S---", {Maroon, Olive, Olive, Green}},  // no SET bar on the basic keypad
        {0xEF, "---O--", {Maroon, Olive, Yellow, Green}},
        {0xE7, "---OX-", {Maroon, Olive, Red, Green}},    // transmitting overrides OP
        {0xF7, "------", {Maroon, Olive, Olive, Green}},  // TX needs OP
        {0xFE, "-----N", {Maroon, Olive, Olive, Lime}},
        {0xF9, "------", {Maroon, Olive, Olive, Green}},  // bits 1 and 2 show nowhere
        {0x4A, "A-SO-N", {Red, Olive, Yellow, Lime}},
        {0xA6, "-T-OXN", {Maroon, Yellow, Red, Lime}},
        {0x3D, "AT----", {Red, Yellow, Olive, Green}},
    };
    const std::uint32_t dark[] = {Maroon, Olive, Green, Olive, Maroon, Green};
    const std::uint32_t bright[] = {Red, Yellow, Lime, Yellow, Red, Lime};
    for (const Case& c : cases) {
        const auto full = FullKeypadLamps(LampBits(c.status));
        for (int i = 0; i < kFullLampCount; ++i) {
            const bool lit = c.full[i] != '-';
            EXPECT_EQ(full[i], (LampLook{lit, lit ? bright[i] : dark[i], lit ? Black : Silver}))
                << "lamp " << i << " status " << int(c.status);
        }
        const auto bars = BasicKeypadBars(LampBits(c.status));
        for (int i = 0; i < kBasicBarCount; ++i) {
            EXPECT_EQ(bars[i].background, c.basic[i]) << "bar " << i << " status " << int(c.status);
            EXPECT_EQ(bars[i].text, Silver);
        }
    }
}

}  // namespace
}  // namespace linamp
