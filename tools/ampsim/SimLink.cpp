/*
 * Puts a lock and an open/hung-up state in front of the simulated device, so that each operation
 * first passes Usable and then moves bytes or lines directly on the device, without waiting.
 */
#include "SimLink.h"

namespace ampsim {

using namespace linamp;

// Expects the caller to hold the mutex. TakeHangUp reports a hang-up once, so hungUp_ keeps it
// until Open or Close clears it.
LinkStatus SimLink::Usable() {
    if (!open_) return status::InvalidHandle;
    if (device_.TakeHangUp()) hungUp_ = true;
    return hungUp_ ? status::IoError : status::Ok;
}

LinkStatus SimLink::Open() {
    std::lock_guard lock(mutex_);
    if (open_) return status::Ok;
    open_ = true;
    hungUp_ = false;
    (void)device_.TakeHangUp();  // a hang-up armed while closed finds no line to close
    return status::Ok;
}

LinkStatus SimLink::Purge(PurgeMask mask) {
    std::lock_guard lock(mutex_);
    if (const LinkStatus st = Usable(); st != status::Ok) return st;
    if (mask & PurgeRx) device_.DiscardArrived();
    return status::Ok;
}

LinkStatus SimLink::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    std::lock_guard lock(mutex_);
    // Set before the check, so a failed write reports 0 bytes and not a stale count.
    written = 0;
    if (const LinkStatus st = Usable(); st != status::Ok) return st;
    device_.Receive({bytes, n});
    written = n;
    return status::Ok;
}

LinkStatus SimLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    std::lock_guard lock(mutex_);
    got = 0;
    if (const LinkStatus st = Usable(); st != status::Ok) return st;
    got = static_cast<std::uint32_t>(device_.TakeOutput(buffer, n));
    return status::Ok;
}

LinkStatus SimLink::Line(void (SimDevice::*set)(bool), bool asserted) {
    std::lock_guard lock(mutex_);
    if (const LinkStatus st = Usable(); st != status::Ok) return st;
    (device_.*set)(asserted);
    return status::Ok;
}

void SimLink::Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    hungUp_ = false;
}

bool SimLink::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace ampsim
