// Arbitrary byte streams from a terminal into the simulated amplifier: the
// wire parser, the firmware receiver and the model behind them. The input is
// cut into steps; each step's first byte says how long the pause before it
// was, whether it toggles a modem line, and how many bytes follow.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Clock.h"
#include "SimDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ampsim;
    ManualClock clock;
    SimDevice device(clock, SimOptions{true, false});
    std::uint8_t out[512];
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t step = data[at++];
        // Pauses from none to past the parser's frame gap and a reboot.
        static constexpr SimTime kPauses[] = {0ms, 1ms, 40ms, 600ms, 3s, 20s};
        clock.Advance(kPauses[(step >> 5) % 6]);
        if (step & 0x10) device.SetDtr(!device.Dtr());
        if (step & 0x08) device.SetRts(!device.Rts());
        const std::size_t len = std::min<std::size_t>(size - at, (step & 0x07) == 7
                                                                     ? 4101
                                                                     : std::size_t{1} << (step & 0x07));
        device.Receive(std::span(data + at, len));
        at += len;
        while (device.TakeOutput(out, sizeof out) > 0) {
        }
        (void)device.TakeHangUp();
    }
    (void)device.CurrentScreen();
    return 0;
}
