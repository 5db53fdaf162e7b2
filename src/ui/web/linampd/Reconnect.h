#pragma once
// When linampd connects again by itself: at once at the start, then after a
// failed connect or a link loss with a back-off that doubles up to a ceiling
// and starts over once the amplifier was online. Told the state after every
// pass of the loop; says what to log, once per change, never per attempt.

#include <chrono>
#include <optional>
#include <string>

#include "engine/ConnectionController.h"

namespace linamp {

class Reconnect {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        std::chrono::milliseconds first{1000}, ceiling{30000};
    };
    explicit Reconnect(Timing timing) : timing_(timing) {}
    Reconnect() : Reconnect(Timing{}) {}

    struct Step {
        bool connect = false;  // call Connect now
        std::string log;       // a line to log, or empty
    };
    // The session's state now; device: what it connects to (panel 4's text).
    Step Observe(ConnectionState state, Clock::time_point now, const std::string& device);
    // When the next attempt is due, while one waits.
    std::optional<Clock::time_point> Due() const { return due_; }
    std::chrono::milliseconds Delay() const { return delay_; }

private:
    enum class Seen { Start, Offline, Trying, Online };
    Timing timing_;
    Seen seen_ = Seen::Start;
    std::chrono::milliseconds delay_{0};
    std::optional<Clock::time_point> due_;
};

}  // namespace linamp
