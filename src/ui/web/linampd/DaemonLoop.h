#pragma once
// linampd's main loop: sleeps until a worker's hand-off (the queue's waker,
// an eventfd), SIGTERM or SIGINT (a self-pipe), or a time of its own comes.

#include <chrono>
#include <optional>

#include "engine/MainThreadQueue.h"

namespace linamp {

class DaemonLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Becomes the queue's waker and takes SIGTERM and SIGINT; one per process.
    explicit DaemonLoop(MainThreadQueue& queue);
    // Gives the signals back their previous handling.
    ~DaemonLoop();
    DaemonLoop(const DaemonLoop&) = delete;
    DaemonLoop& operator=(const DaemonLoop&) = delete;

    // Waits for a wake-up, a signal or until; then runs the queued hand-offs.
    // False once a signal asked the program to end (also one received before).
    bool Wait(std::optional<Clock::time_point> until);
    bool EndRequested() const { return ended_; }
    // The signal that asked, for the log.
    int EndSignal() const { return endSignal_; }

private:
    MainThreadQueue& queue_;
    int wakeFd_ = -1;
    int signalRead_ = -1, signalWrite_ = -1;
    bool ended_ = false;
    int endSignal_ = 0;
    struct Previous;
    Previous* previous_ = nullptr;
};

}  // namespace linamp
