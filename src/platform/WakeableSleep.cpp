/*
 * Sleeps for a given time unless another thread calls Wake or has already done so. The wake is
 * latched in woken_, which nothing here resets, so every later For returns false at once.
 */
#include "platform/WakeableSleep.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#endif

namespace linamp {

#ifdef _WIN32

WakeableSleep::WakeableSleep() : woken_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WakeableSleep::~WakeableSleep() {
    if (woken_) CloseHandle(woken_);
}

bool WakeableSleep::For(std::chrono::milliseconds d) {
    // A negative time becomes 0, and INFINITE itself is kept out because that wait would never
    // time out.
    const auto ms = static_cast<DWORD>(std::clamp<long long>(d.count(), 0, INFINITE - 1));
    const DWORD woke = WaitForSingleObject(woken_, ms);
    if (woke == WAIT_FAILED) Sleep(ms);  // no event: still a sleep, only not wakeable
    return woke != WAIT_OBJECT_0;
}

void WakeableSleep::Wake() {
    if (woken_) SetEvent(woken_);
}

#else

WakeableSleep::WakeableSleep() = default;
WakeableSleep::~WakeableSleep() = default;

bool WakeableSleep::For(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, d, [this] { return woken_; });
}

void WakeableSleep::Wake() {
    {
        // Set under the lock, or the wake could fall between For's test and its wait and be lost.
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

#endif

}  // namespace linamp
