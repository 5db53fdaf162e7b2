#pragma once
// The frame operations of the terminal over its DeviceLink. Link failures that
// matter raise FT_Exception through the checker; bad frames are outcomes.

#include <cstdint>

#include "link/CheckStatus.h"
#include "link/DeviceLink.h"
#include "protocol/Frames.h"

namespace linamp {

class FrameIo {
public:
    FrameIo(DeviceLink& link, const StatusChecker& checker) : link_(link), checker_(checker) {}

    // One Write of the 6-byte frame; its result is not looked at.
    void SendCommand(std::uint8_t code);
    // Receives one response into frame. A response whose length is below 2 or
    // whose data block would not fit the receive buffer is Malformed, and no
    // read of its data is attempted.
    ResponseOutcome ReadResponse(ScreenFrame& frame);
    bool ReadAck();
    bool ReadConfirm(std::uint32_t expected);
    void DrainInput();

    DeviceLink& Link() { return link_; }
    const StatusChecker& Checker() const { return checker_; }

private:
    // Reads n bytes; passes the status to CheckStatus at site unless check is false.
    std::uint32_t ReadChecked(std::uint8_t* into, std::uint32_t n, Site site, bool check = true);

    DeviceLink& link_;
    const StatusChecker& checker_;
};

}  // namespace linamp
