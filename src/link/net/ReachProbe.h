#pragma once
// Whether a network COM port's server answers, asked off the caller's thread:
// a TCP connect within 1 s, closed again at once without a word of Telnet, so
// no COM port session is started. One worker, owned and joined; a newer
// question cuts the one under way short.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/net/NetAddress.h"
#include "link/net/Sockets.h"

namespace linamp {

class ReachProbe {
public:
    // Called on the worker with the ticket of the question and the answer
    // ("reachable", "refused", "no answer", "unknown host", ...); never for a
    // question overtaken by a newer one.
    using Done = std::function<void(std::uint64_t ticket, const std::string& answer)>;

    explicit ReachProbe(Done done);
    // Cuts a connect short and joins the worker (a name lookup is waited for).
    ~ReachProbe();
    ReachProbe(const ReachProbe&) = delete;
    ReachProbe& operator=(const ReachProbe&) = delete;

    // Returns the ticket the answer will carry.
    std::uint64_t Ask(NetAddress address);
    // Forgets any question: nothing more is answered until the next Ask.
    void Forget();

private:
    void Run(std::stop_token stop);
    void Knock();

    Done done_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<NetAddress> pending_;
    std::uint64_t ticket_ = 0;
    net::Wake cut_;  // knocked: cuts the connect under way short
    std::jthread worker_;
};

}  // namespace linamp
