#pragma once
// What the COM port dialog says of a port on the network, in every front end:
// the device line "network: HOST:PORT" (the entry's file when its line is no
// address) and the state line: why the entry is no address, or "checking..."
// until a TCP connect within 1 s has found "reachable", "refused", "no
// answer" or "unknown host". The connect runs off the GUI thread, so the
// scroll bar never waits on the network; its answer is handed over under a
// lock and the front end is knocked to take it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "link/net/ReachProbe.h"

namespace linamp {

inline constexpr const char* kNetworkDevicePrefix = "network: ";
inline constexpr const char* kReachChecking = "checking...";

class NetworkPortLines {
public:
    struct Lines {
        std::string device, state;
        bool operator==(const Lines&) const = default;
    };

    // knock: called on the probe's worker when an answer waits; the front
    // end wakes its GUI thread there, which then calls TakeAnswer.
    explicit NetworkPortLines(std::function<void()> knock);
    // Joins the probe before anything it hands over to goes.
    ~NetworkPortLines();
    NetworkPortLines(const NetworkPortLines&) = delete;
    NetworkPortLines& operator=(const NetworkPortLines&) = delete;

    // GUI thread. The lines for COM port n when its entry names a network
    // port, its server asked after; nothing for any other port. Either way
    // an answer still on its way for the port shown before is dropped.
    std::optional<Lines> For(int n);
    // GUI thread, once knocked: the state line for the port shown, or
    // nothing when the answer was for a port no longer shown.
    std::optional<std::string> TakeAnswer();

private:
    std::uint64_t shown_ = 0;  // the ticket of the port shown; 0: none asked
    std::mutex mutex_;
    std::optional<std::pair<std::uint64_t, std::string>> answer_;
    ReachProbe probe_;  // last: its worker ends before the rest goes
};

}  // namespace linamp
