/*
 * Turns the connection state, passed in on each call, into a decision to connect and a line to
 * log. What the previous calls saw decides what Offline means now: the start, a lost link, a
 * failed attempt or a wait in progress.
 */
#include "ui/web/linampd/Reconnect.h"

#include <algorithm>

namespace linamp {

Reconnect::Step Reconnect::Observe(ConnectionState state, Clock::time_point now,
                                   const std::string& device) {
    Step step;
    switch (state) {
        case ConnectionState::Online:
        case ConnectionState::Pulsing:
        case ConnectionState::Updating:
            if (seen_ != Seen::Online) step.log = "online: " + device;
            seen_ = Seen::Online;
            delay_ = std::chrono::milliseconds{0};
            due_.reset();
            return step;
        case ConnectionState::Connecting:
            if (seen_ != Seen::Trying && seen_ != Seen::Offline) step.log = "connecting: " + device;
            seen_ = Seen::Trying;
            due_.reset();
            return step;
        // seen_ is kept, so the Offline that follows still counts as a lost link or a failed
        // attempt.
        case ConnectionState::Closing:
            due_.reset();
            return step;
        case ConnectionState::Offline:
            break;
    }
    switch (seen_) {
        case Seen::Start:
            step.connect = true;
            step.log = "connecting: " + device;
            seen_ = Seen::Trying;
            return step;
        case Seen::Online:
            delay_ = timing_.first;
            step.log = "offline: connecting again by itself until the amplifier answers";
            break;
        case Seen::Trying:
            // With the default timing, failures in a row wait 1, 2, 4, 8, 16 and then 30 seconds,
            // as 32 is cut to the ceiling.
            delay_ = delay_.count() == 0 ? timing_.first : std::min(delay_ * 2, timing_.ceiling);
            break;
        case Seen::Offline:
            if (due_ && now >= *due_) {
                step.connect = true;
                seen_ = Seen::Trying;
                due_.reset();
            }
            return step;
    }
    seen_ = Seen::Offline;
    due_ = now + delay_;
    return step;
}

}  // namespace linamp
