#pragma once
// Spaces out announcements of a changing thing (the display's text to a screen
// reader): at most one per interval, and a change that comes too soon is not
// lost but announced once the interval has passed. The caller passes the time
// and runs its own timer for Due().

#include <chrono>
#include <optional>

namespace linamp {

class ChangeThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    explicit ChangeThrottle(Clock::duration interval) : interval_(interval) {}

    // Something changed at now. True: announce it now. False: it waits
    // until Due().
    bool Changed(TimePoint now) {
        if (!announced_ || now - last_ >= interval_) {
            announced_ = true;
            last_ = now;
            pending_ = false;
            return true;
        }
        pending_ = true;
        return false;
    }
    // When a waiting change may be announced; none is waiting without.
    std::optional<TimePoint> Due() const {
        if (!pending_) return std::nullopt;
        return last_ + interval_;
    }
    // The caller's timer for Due() ran out at now. True: announce the
    // waiting change now.
    bool Expired(TimePoint now) {
        if (!pending_ || now < last_ + interval_) return false;
        last_ = now;
        pending_ = false;
        return true;
    }

private:
    Clock::duration interval_;
    bool announced_ = false;
    TimePoint last_{};  // of the last announcement, once there was one
    bool pending_ = false;
};

}  // namespace linamp
