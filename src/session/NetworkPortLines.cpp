/*
 * Gives the dialog its lines at once and the probe's answer later, matched by ticket so that only
 * the port still shown takes it.
 */
#include "session/NetworkPortLines.h"

#include "link/net/NetworkPortEntry.h"

namespace linamp {

NetworkPortLines::NetworkPortLines(std::function<void()> knock)
    : probe_([this, knock = std::move(knock)](std::uint64_t ticket, const std::string& answer) {
          {
              std::lock_guard lock(mutex_);
              answer_.emplace(ticket, answer);
          }
          // Runs after the lock is released, so a knock that leads straight to TakeAnswer cannot
          // block on the mutex.
          knock();
      }) {}

NetworkPortLines::~NetworkPortLines() = default;

std::optional<NetworkPortLines::Lines> NetworkPortLines::For(int n) {
    const auto entry = ComNetworkEntry(n);
    if (!entry || !entry->address) {
        probe_.Forget();
        shown_ = 0;
        if (!entry) return std::nullopt;
        return Lines{kNetworkDevicePrefix + entry->file, entry->error};
    }
    shown_ = probe_.Ask(*entry->address);
    return Lines{kNetworkDevicePrefix + entry->address->Text(), kReachChecking};
}

std::optional<std::string> NetworkPortLines::TakeAnswer() {
    std::optional<std::pair<std::uint64_t, std::string>> answer;
    {
        std::lock_guard lock(mutex_);
        answer.swap(answer_);
    }
    // The waiting answer has been removed by now, so a stale one is dropped for good.
    if (!answer || shown_ == 0 || answer->first != shown_) return std::nullopt;
    return std::move(answer->second);
}

}  // namespace linamp
