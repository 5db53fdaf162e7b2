#pragma once
// Waiting for a state of a link rather than for a time: a driver call parked
// in its wait, before a test cancels or closes under it.

#include <chrono>
#include <thread>

#include "link/DeviceLink.h"

namespace linamp::test {

// True once ready() holds, false if it did not within patience.
template <class Ready>
bool Within(std::chrono::milliseconds patience, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline constexpr std::chrono::seconds kWaitPatience{20};

inline bool ReadWaits(const DeviceLink& link) {
    return Within(kWaitPatience, [&] { return link.ReadsWaiting() > 0; });
}
inline bool WriteWaits(const DeviceLink& link) {
    return Within(kWaitPatience, [&] { return link.WritesWaiting() > 0; });
}

}  // namespace linamp::test
