/*
 * Tests in the background whether an address accepts a TCP connection, with one worker thread and
 * room for one waiting request. Ask and Forget both raise the ticket and write to cutFd_, which
 * TcpConnect is given so that a running attempt can be woken. Run reports a result only if its
 * ticket is still the latest.
 */
#include "link/net/ReachProbe.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "link/net/Rfc2217Link.h"
#include "link/net/TcpConnect.h"

namespace linamp {

ReachProbe::ReachProbe(Done done)
    : done_(std::move(done)), cutFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

ReachProbe::~ReachProbe() {
    worker_.request_stop();
    Knock();
    // The worker uses cutFd_ until it ends, so the descriptor is closed only after the join.
    worker_.join();
    if (cutFd_ >= 0) ::close(cutFd_);
}

void ReachProbe::Knock() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(cutFd_, &one, sizeof one);
}

std::uint64_t ReachProbe::Ask(NetAddress address) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(address);
    Knock();
    wake_.notify_all();
    return ++ticket_;
}

void ReachProbe::Forget() {
    std::lock_guard lock(mutex_);
    pending_.reset();
    ++ticket_;
    Knock();
}

void ReachProbe::Run(std::stop_token stop) {
    for (;;) {
        NetAddress address;
        std::uint64_t ticket = 0;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); })) return;
            address = std::move(*pending_);
            pending_.reset();
            ticket = ticket_;
            std::uint64_t sink = 0;
            // Empties the event counter, or the old knock would wake the new attempt. Under the
            // lock, a knock from a later Ask can't be swallowed.
            [[maybe_unused]] const ssize_t n = ::read(cutFd_, &sink, sizeof sink);
        }
        const TcpConnectResult result = TcpConnect(address, Rfc2217Link::kConnectLimit, cutFd_);
        if (result.fd >= 0) ::close(result.fd);
        if (result.outcome == TcpConnectResult::Outcome::Woken || stop.stop_requested()) continue;
        {
            std::lock_guard lock(mutex_);
            if (ticket != ticket_) continue;  // overtaken while it ran
        }
        // Called on the worker thread with the lock released, so the callback may itself call Ask
        // or Forget.
        done_(ticket, ReachText(result));
    }
}

}  // namespace linamp
