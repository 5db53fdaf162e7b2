#include <gtest/gtest.h>

#include "engine/ActionStates.h"

namespace linamp {
namespace {

// Columns: open close configure loadUpdate exit keypad jkeypad keys on freeze save.
ActionStates Row(const char (&bits)[12]) {
    auto on = [&](int i) { return bits[i] == '1'; };
    return {on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8), on(9), on(10)};
}

TEST(ActionStates, ReadsLikeTheStateTable) {
    struct Case {
        const char* name;
        const ProgramProfile* profile;
        ConnectionState state;
        bool polling, frozen, updateAllowed, silent;
        const char (&expected)[12];
    };
    using S = ConnectionState;
    const ProgramProfile* usb = &UsbProfile();
    const ProgramProfile* rs = &SerialProfile();
    //                                                                        ocCuekjKnfs
    const Case cases[] = {
        {"offline", usb, S::Offline, false, false, false, false, "10101110000"},
        {"offline, update bit left over", rs, S::Offline, false, false, true, false, "10101110000"},
        {"connecting", usb, S::Connecting, false, false, false, false, "00001110000"},
        {"online", usb, S::Online, true, false, false, false, "01001111110"},
        {"online, update allowed", rs, S::Online, true, false, true, false, "01011111110"},
        {"frozen", usb, S::Online, true, true, true, false, "01011111111"},
        // Polling stopped for a moment (ON, update start): nothing to freeze or save.
        {"online, no poll thread", usb, S::Online, false, false, true, false, "01001111100"},
        {"pulsing", rs, S::Pulsing, false, false, true, false, "01001111000"},
        {"updating, USB", usb, S::Updating, false, false, true, false, "00000010000"},
        {"updating, RS-232", rs, S::Updating, false, false, true, false, "00000000000"},
        {"closing", usb, S::Closing, true, true, true, false, "00000000000"},
        // No answer to the last poll: a key would reach the amplifier only
        // once it answers again, unseen. ON pulses the lines: it stays.
        {"online, silent", usb, S::Online, true, false, false, true, "01001110110"},
        {"online, silent, update bit left over", rs, S::Online, true, false, true, true,
         "01001110110"},
        {"frozen while silent", rs, S::Online, true, true, false, true, "01001110111"},
        {"pulsing, silent", usb, S::Pulsing, false, false, false, true, "01001110000"},
        {"offline, silent left over", usb, S::Offline, false, false, false, true, "10101110000"},
        {"updating, silent left over", usb, S::Updating, false, false, false, true, "00000010000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ActionStatesFor(*c.profile, c.state, c.polling, c.frozen, c.updateAllowed, c.silent),
            Row(c.expected))
            << c.name;
    }
}

}  // namespace
}  // namespace linamp
