#pragma once
// What the pty and the USB front ends share: received bytes held back until
// the wire would have delivered them (--pace-input), and the console read
// line by line.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Clock.h"
#include "SimDevice.h"

namespace ampsim {

class PacedInbox {
public:
    // The bytes reach the device once the line, free again after what came
    // before, has carried them at 115200 baud.
    void Add(std::span<const std::uint8_t> bytes, SimTime now);
    // Hands the device what is due by now.
    void Deliver(SimDevice& device, SimTime now);
    std::optional<SimTime> NextDue() const;
    void Clear() { arrivals_.clear(); }

private:
    struct Arrival {
        SimTime due;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Arrival> arrivals_;
    SimTime lineFree_{};
};

class ConsoleLines {
public:
    // Reads what fd has and calls onLine for each whole line, until onLine
    // returns false. Returns false once fd has ended (or failed).
    bool Read(int fd, const std::function<bool(const std::string&)>& onLine);

private:
    std::string pending_;
};

}  // namespace ampsim
