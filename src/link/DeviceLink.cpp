#include "link/DeviceLink.h"

namespace linamp {

LinkStatus DeviceLink::Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& total) {
    total = 0;
    while (total < n) {
        if (IoCancelled()) return status::Cancelled;
        std::uint32_t got = 0;
        const LinkStatus st = DriverRead(buffer + total, n - total, got);
        // A driver call woken by a cancel ends early: its short count is no answer.
        if (IoCancelled()) return status::Cancelled;
        if (st != status::Ok) return st;
        if (got > n - total) got = n - total;  // a misbehaving driver never overruns the caller
        total += got;
        if (got == 0) break;
    }
    return status::Ok;
}

void DeviceLink::CancelIo() {
    cancelled_.store(true);
    WakeIo();
}

void DeviceLink::ResumeIo() {
    ClearWake();
    cancelled_.store(false);
}

LinkStatus DeviceLink::SetTimeouts(std::uint32_t, std::uint32_t) { return status::NotSupported; }

}  // namespace linamp
