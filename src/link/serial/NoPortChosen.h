#pragma once
// What the operator is told when Linamp_232 has no COM port to open, or lost
// the one it had, on every platform.

#include <string>
#include <utility>

#include "link/OpenFailure.h"

namespace linamp {

inline OpenFailure NoComPortChosen() {
    return {"no COM port is chosen", "choose the amplifier's port in the COM port dialog"};
}

// An open port lost: `cause` names it ("COM9: the device is gone").
inline OpenFailure SerialPortLost(std::string cause) {
    return {std::move(cause),
            "plug the serial adapter in again, or start again what serves the port, then "
            "connect again"};
}

}  // namespace linamp
