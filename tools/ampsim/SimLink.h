#pragma once
// An in-process DeviceLink backed by a SimDevice, for deterministic engine and
// GUI tests. Reads return what has arrived at once (possibly nothing) instead
// of waiting out a timeout; the modem lines reach the device, so the ON pulse
// switches the amplifier on. A hang-up fault makes every operation fail with
// an I/O error until the link is closed and opened again.

#include <mutex>
#include <utility>

#include "SimDevice.h"
#include "link/DeviceLink.h"

namespace ampsim {

class SimLink : public linamp::DeviceLink {
public:
    explicit SimLink(SimDevice& device) : device_(device) {}

    linamp::LinkStatus Open() override;
    void Configure(const linamp::StatusChecker&) override {}
    linamp::LinkStatus Purge(linamp::PurgeMask mask = linamp::PurgeBoth) override;
    linamp::LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) override;
    linamp::LinkStatus SetDtr() override { return Line(&SimDevice::SetDtr, true); }
    linamp::LinkStatus ClearDtr() override { return Line(&SimDevice::SetDtr, false); }
    linamp::LinkStatus SetRts() override { return Line(&SimDevice::SetRts, true); }
    linamp::LinkStatus ClearRts() override { return Line(&SimDevice::SetRts, false); }
    void Close() override;
    bool IsOpen() const override;

    // Runs f(device) under the link's lock, so a test can steer the amplifier
    // while a polling thread uses the link.
    template <class F>
    decltype(auto) WithDevice(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(device_);
    }

protected:
    linamp::LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n,
                                  std::uint32_t& got) override;

private:
    // Closed: invalid handle. Hung up: the device has gone (I/O error).
    linamp::LinkStatus Usable();
    linamp::LinkStatus Line(void (SimDevice::*set)(bool), bool asserted);

    mutable std::mutex mutex_;
    SimDevice& device_;
    bool open_ = false;
    bool hungUp_ = false;
};

}  // namespace ampsim
