/*
 * Queues received bytes with the time at which a serial line would have delivered them, and cuts
 * console input into lines. The server loops call Add on reading, use NextDue for their poll
 * timeout and then call Deliver.
 */
#include "LineInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ampsim {

void PacedInbox::Add(std::span<const std::uint8_t> bytes, SimTime now) {
    // With 87 us per byte, 10 bytes added at 0 are due at 870 us; 10 more added at 100 us queue
    // behind them, due at 1740 us.
    lineFree_ = std::max(now, lineFree_) + SimDevice::kByteTime * static_cast<SimTime::rep>(bytes.size());
    arrivals_.push_back({lineFree_, {bytes.begin(), bytes.end()}});
}

void PacedInbox::Deliver(SimDevice& device, SimTime now) {
    while (!arrivals_.empty() && arrivals_.front().due <= now) {
        device.Receive(arrivals_.front().bytes);
        arrivals_.pop_front();
    }
}

std::optional<SimTime> PacedInbox::NextDue() const {
    if (arrivals_.empty()) return std::nullopt;
    return arrivals_.front().due;
}

bool ConsoleLines::Read(int fd, const std::function<bool(const std::string&)>& onLine) {
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // An interrupted or empty non-blocking read is not the end of input.
    if (got <= 0) return got < 0 && (errno == EINTR || errno == EAGAIN);
    pending_.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        // Lines behind this one stay in pending_ for a later Read.
        if (!onLine(line)) break;
    }
    return true;
}

}  // namespace ampsim
