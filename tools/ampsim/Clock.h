#pragma once
// Time for the simulator. The model never reads a system clock itself, so
// tests can step it through a tune or a power ramp exactly.

#include <atomic>
#include <chrono>

namespace ampsim {

// Nanoseconds since an arbitrary epoch; only differences matter.
using SimTime = std::chrono::nanoseconds;
using namespace std::chrono_literals;

class Clock {
public:
    virtual ~Clock() = default;
    virtual SimTime Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    SimTime Now() const override {
        return std::chrono::duration_cast<SimTime>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Moves only when told; safe to read from a polling thread while a test advances it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(SimTime start = SimTime{0}) : now_(start.count()) {}
    SimTime Now() const override { return SimTime{now_.load()}; }
    void Advance(SimTime by) { now_ += by.count(); }

private:
    std::atomic<SimTime::rep> now_;
};

}  // namespace ampsim
