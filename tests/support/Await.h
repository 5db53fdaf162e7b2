#pragma once
// Waits for a state another thread brings about: looks again every
// millisecond until it holds. The limit only ends a hang; it is no timing.

#include <chrono>
#include <thread>

namespace linamp::test {

template <class Holds>
bool Await(Holds&& holds, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace linamp::test
