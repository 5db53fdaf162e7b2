/*
 * Answers questions about an address on a worker thread: a TCP connect is tried, closed again at
 * once, and its outcome handed to done_. Ask and Forget raise ticket_ and knock cut_ under mutex_,
 * and Run drops a result whose ticket is no longer the current one. worker_ starts last in the
 * constructor and is joined before the wake descriptors are closed.
 */
#include "link/net/ReachProbe.h"

#include "link/net/Rfc2217Link.h"
#include "link/net/TcpConnect.h"

namespace linamp {

ReachProbe::ReachProbe(Done done) : done_(std::move(done)) {
    std::string why;
    if (auto wake = net::NewWake(why)) cut_ = *wake;
    worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

ReachProbe::~ReachProbe() {
    worker_.request_stop();
    Knock();
    worker_.join();
    net::CloseWake(cut_);
}

void ReachProbe::Knock() {
    if (cut_.knock != net::kNoSocket) net::KnockWake(cut_.knock);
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
            // Drained under mutex_, so the knock of a later Ask is not swallowed along with the
            // old ones.
            if (cut_.wait != net::kNoSocket) net::DrainWake(cut_.wait);
        }
        const TcpConnectResult result = TcpConnect(address, Rfc2217Link::kConnectLimit, cut_.wait);
        if (result.fd != net::kNoSocket) net::CloseStream(result.fd);
        if (result.outcome == TcpConnectResult::Outcome::Woken || stop.stop_requested()) continue;
        {
            std::lock_guard lock(mutex_);
            if (ticket != ticket_) continue;  // overtaken while it ran
        }
        // Called without mutex_, so the callback may itself call Ask.
        done_(ticket, ReachText(result));
    }
}

}  // namespace linamp
