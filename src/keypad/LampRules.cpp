/*
 * Derives the look of both keypads' lamps from one byte of lamp bits, and supplies their captions
 * and spoken words. Nothing is stored, so equal bytes give equal looks.
 */
#include "keypad/LampRules.h"

namespace linamp {

namespace {

using namespace lampcolour;

LampLook Look(bool lit, std::uint32_t dark, std::uint32_t bright) {
    return {lit, lit ? bright : dark, lit ? Black : Silver};
}

bool Transmitting(std::uint8_t b) {
    // Both bits are needed: 0x18 is transmitting, 0x10 alone lights only OP, and 0x08 alone lights
    // nothing.
    return (b & 0x18) == 0x18;
}

}  // namespace

const char* LampCaption(FullLamp lamp) {
    switch (lamp) {
        case FullLamp::Alarm:
            return "AL";
        case FullLamp::Tune:
            return "TUNE";
        case FullLamp::Set:
            return "SET";
        case FullLamp::Op:
            return "OP";
        case FullLamp::Tx:
            return "TX";
        case FullLamp::On:
            return "ON";
    }
    return "";
}

std::string LampSpokenName(FullLamp lamp) {
    return std::string(LampCaption(lamp)) + " lamp";
}

const char* LampSpokenState(bool lit) {
    return lit ? "lit" : "dark";
}

std::array<LampLook, kFullLampCount> FullKeypadLamps(std::uint8_t b) {
    // The entries must stay in FullLamp order, as the array carries no lamp names. With 0x18, OP
    // and TX are both lit.
    return {
        Look(AlarmLit(b), Maroon, Red),      // AL
        Look(b & 0x40, Olive, Yellow),       // TUNE
        Look(b & 0x20, Green, Lime),         // SET
        Look(b & 0x10, Olive, Yellow),       // OP
        Look(Transmitting(b), Maroon, Red),  // TX
        Look(b & 0x01, Green, Lime),         // ON
    };
}

std::array<LampLook, kBasicBarCount> BasicKeypadBars(std::uint8_t b) {
    auto bar = [](bool lit, std::uint32_t dark, std::uint32_t bright) {
        return LampLook{lit, lit ? bright : dark, Silver};
    };
    LampLook op = bar(b & 0x10, Olive, Yellow);
    // For 0x19 the OP bar is red with transmitting set and ON is lime; for 0x11 OP is yellow.
    if (Transmitting(b)) {
        op = bar(true, Olive, Red);  // transmitting overrides OP
        op.transmitting = true;
    }
    return {bar(AlarmLit(b), Maroon, Red), bar(b & 0x40, Olive, Yellow), op,
            bar(b & 0x01, Green, Lime)};
}

}  // namespace linamp
