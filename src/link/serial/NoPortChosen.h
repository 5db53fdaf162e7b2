#pragma once
// What the operator is told when Linamp_232 has no COM port to open, on every platform.

#include "link/OpenFailure.h"

namespace linamp {

inline OpenFailure NoComPortChosen() {
    return {"no COM port is chosen", "choose the amplifier's port in the COM port dialog"};
}

}  // namespace linamp
