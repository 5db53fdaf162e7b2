#pragma once
// A sleep another thread ends at once. On Windows the C++ library's timed
// waits overshoot by one to two milliseconds (its thread layer rounds the
// timeout up on the way to the system's wait), which a polling thread would
// pay once per cycle: there the system's own event times the sleep.

#include <chrono>

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

namespace linamp {

class WakeableSleep {
public:
    WakeableSleep();
    ~WakeableSleep();
    WakeableSleep(const WakeableSleep&) = delete;
    WakeableSleep& operator=(const WakeableSleep&) = delete;

    // Sleeps for d; false, at once or as soon as it comes, once Wake was called.
    bool For(std::chrono::milliseconds d);
    // Any thread: ends the sleep under way and every later one.
    void Wake();

private:
#ifdef _WIN32
    void* woken_;  // manual-reset event
#else
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
#endif
};

}  // namespace linamp
