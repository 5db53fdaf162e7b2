#pragma once
// The DeviceLink of Linamp_USB, over the FTDI driver seam.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/DeviceLink.h"
#include "link/usb/FtdiApi.h"

namespace linamp {

class UsbLink : public DeviceLink {
public:
    explicit UsbLink(FtdiApi& api);
    ~UsbLink() override;
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // Takes effect at the next Open: by serial number when enabled and the
    // string is not empty, else the first device the driver lists.
    void SetIdAddressing(bool enabled, std::string idString);

    LinkStatus Open() override;
    // The driver's reason, or what the status alone says.
    OpenFailure LastOpenFailure() const override;
    // The driver's reason, or what the failing call's status alone says.
    OpenFailure LossReason() const override;
    // On a raise the link is closed before the error leaves, so the next
    // connect is not refused by our own open handle.
    void Configure(const StatusChecker& checker) override;
    LinkStatus Purge(PurgeMask mask = PurgeBoth) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;
    LinkStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    void CyclePort() override;

    LinkStatus SetDtr() override;
    LinkStatus ClearDtr() override;
    LinkStatus SetRts() override;
    LinkStatus ClearRts() override;

    // The handle goes back to the driver once no call on another thread uses
    // it any more; from now on every operation fails with status 1.
    void Close() override;
    bool IsOpen() const override;

protected:
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    void WakeIo() override;
    void ClearWake() override;

private:
    // One open handle; closed by whoever drops the last reference, so a call
    // in flight on another thread keeps it valid without holding our lock.
    class Session;

    std::shared_ptr<Session> Current() const;
    template <class Call>
    LinkStatus OnHandle(Call&& call) const;
    // A transfer call on the handle: a failure's reason is kept.
    template <class Call>
    LinkStatus Transfer(Call&& call);

    FtdiApi& api_;
    mutable std::mutex mutex_;  // guards the members below, never held across a driver call
    std::shared_ptr<Session> session_;
    bool idEnabled_ = false;
    std::string idString_;
    OpenFailure lastFailure_;
    OpenFailure loss_;  // the first transfer failure since Open
};

// Device enumeration for the ID dialog; needs no open link.
// Number of attached devices; the driver's status is not looked at.
std::uint32_t CountDevices(FtdiApi& api);

struct DeviceDetail {
    LinkStatus status;
    std::uint32_t flags;
    std::string serial;  // at most 31 characters
};
// Entry 0 of the device list.
DeviceDetail GetDeviceDetail(FtdiApi& api);

}  // namespace linamp
