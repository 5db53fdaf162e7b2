#include "link/DeviceLink.h"

namespace linamp {

LinkStatus DeviceLink::Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& total) {
    // The rest of an answer cut short may still come: the next exchange
    // cleans the line first.
    const auto cut = [this] {
        cut_.store(true);
        return status::Cancelled;
    };
    total = 0;
    while (total < n) {
        if (IoCancelled()) return cut();
        std::uint32_t got = 0;
        const LinkStatus st = DriverRead(buffer + total, n - total, got);
        // A driver call woken by a cancel ends early: its short count is no answer.
        if (IoCancelled()) return cut();
        if (st != status::Ok) return st;
        const std::uint32_t asked = n - total;
        if (got > asked) got = asked;  // a misbehaving driver never overruns the caller
        total += got;
        if (got == 0 || (got < asked && ShortCallEndsRead())) break;
    }
    return status::Ok;
}

LinkStatus DeviceLink::CleanLine() {
    if (cut_.exchange(false)) {
        const LinkStatus st = DropUntilQuiet(kQuietTime);
        if (st != status::Ok) {
            cut_.store(true);
            return st;
        }
    }
    return Purge(PurgeRx);
}

LinkStatus DeviceLink::DropUntilQuiet(std::chrono::milliseconds quiet) {
    std::unique_lock lock(cancelMutex_);
    return quietWake_.wait_for(lock, quiet, [this] { return IoCancelled(); }) ? status::Cancelled
                                                                              : status::Ok;
}

void DeviceLink::CancelIo() {
    {
        std::lock_guard lock(cancelMutex_);
        cancels_.fetch_add(1);
        WakeIo();
    }
    quietWake_.notify_all();
}

void DeviceLink::ResumeIo() {
    std::lock_guard lock(cancelMutex_);
    const int left = cancels_.load();
    if (left <= 0) return;  // unpaired: nothing to resume
    // The wake-up is forgotten before the count drops, so no call starting
    // in between finds a stale one and takes it for a close.
    if (left == 1) ClearWake();
    cancels_.store(left - 1);
}

LinkStatus DeviceLink::SetTimeouts(std::uint32_t, std::uint32_t) {
    return status::NotSupported;
}

}  // namespace linamp
