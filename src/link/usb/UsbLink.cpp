/*
 * Keeps one FTDI device open for several threads and remembers why an open or a transfer failed.
 * The open handle sits in a shared Session; a call copies the pointer under mutex_ and then runs
 * the driver without the lock, so a long read does not block Close or a wake from another thread.
 * The handle is closed when the last copy goes, which may be after Close has returned. Open must
 * come first, then Configure, which closes the link again if a step throws.
 */
#include "link/usb/UsbLink.h"

#include <utility>

#include "link/CheckStatus.h"

namespace linamp {

// Owns one driver handle, closed in the destructor, so the lifetime of the shared pointer is the
// lifetime of the handle. The FtdiApi is held by reference and must outlive every Session.
class UsbLink::Session {
public:
    Session(FtdiApi& api, FtdiHandle handle) : api_(api), handle_(handle) {}
    ~Session() { api_.Close(handle_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    FtdiHandle Handle() const { return handle_; }

private:
    FtdiApi& api_;
    FtdiHandle handle_;
};

UsbLink::UsbLink(FtdiApi& api) : api_(api) {}

UsbLink::~UsbLink() {
    Close();
}

// Only stored here; it takes effect at the next Open. An empty ID string means the first device is
// opened even when enabled is true.
void UsbLink::SetIdAddressing(bool enabled, std::string idString) {
    std::lock_guard lock(mutex_);
    idEnabled_ = enabled;
    idString_ = std::move(idString);
}

std::shared_ptr<UsbLink::Session> UsbLink::Current() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// For calls whose failure is returned but not recorded as a loss. The local shared pointer keeps
// the handle valid until the call returns, even if Close runs meanwhile.
template <class Call>
LinkStatus UsbLink::OnHandle(Call&& call) const {
    const std::shared_ptr<Session> session = Current();
    if (!session) return status::InvalidHandle;
    return call(session->Handle());
}

// Like OnHandle, but a failure is also explained for LossReason. A cancelled transfer is no loss,
// so it returns before a reason is sought.
template <class Call>
LinkStatus UsbLink::Transfer(Call&& call) {
    const std::shared_ptr<Session> session = Current();
    if (!session) return status::InvalidHandle;
    const LinkStatus st = call(session->Handle());
    if (st == status::Ok || st == status::Cancelled || IoCancelled()) return st;
    OpenFailure why = api_.LossReason(session->Handle());
    if (!why.Known())
        why = {st == status::IoError
                   ? "the USB transfer failed: the device was unplugged or stopped answering"
                   : "the FTDI driver answered " + StatusText(UsbProfile(), st),
               ""};
    // Fills in only a missing remedy: the simulator's "stopped answering requests" comes with none
    // and gets this one, while "went away" keeps its own advice.
    if (why.mend.empty()) why.mend = "plug the amplifier in again, then connect again";
    std::lock_guard lock(mutex_);
    // Keeps the first reason, as later failures tend to be consequences of it. The session
    // comparison stops a late failure on an old handle from marking a newly opened one.
    if (session_ == session && !loss_.Known()) loss_ = std::move(why);
    return st;
}

LinkStatus UsbLink::Open() {
    bool bySerial = false;
    std::string serial;
    {
        std::lock_guard lock(mutex_);
        // The device is held by our own handle: what the driver would say too.
        if (session_) {
            lastFailure_ = {"the device is already open in this program", ""};
            return status::DeviceNotOpened;
        }
        bySerial = idEnabled_ && !idString_.empty();
        serial = idString_;
    }
    // The driver opens without the lock, as this can take seconds; session_ is therefore checked
    // again afterwards.
    FtdiHandle handle = nullptr;
    const LinkStatus st =
        bySerial ? api_.OpenBySerial(serial, handle) : api_.OpenByIndex(0, handle);
    if (st != status::Ok) {
        OpenFailure why = api_.LastOpenFailure();
        // The fallback text covers only a device that was not found; for other statuses the reason
        // stays as the driver layer gave it.
        if (!why.Known() && st == status::DeviceNotFound)
            why = {bySerial ? "no device with the ID string '" + serial + "' is attached"
                            : "no FTDI device is attached",
                   ""};
        std::lock_guard lock(mutex_);
        lastFailure_ = std::move(why);
        return st;
    }

    // Wrapped before the lock is taken, so that returning early closes the handle. Locals go in
    // reverse order: the mutex is released first, then the driver close runs.
    auto session = std::make_shared<Session>(api_, handle);
    std::lock_guard lock(mutex_);
    if (session_) return status::DeviceNotOpened;  // lost a race with another Open; ours closes
    session_ = std::move(session);
    lastFailure_ = {};
    // A loss from the previous connection must not be shown for this one.
    loss_ = {};
    return status::Ok;
}

OpenFailure UsbLink::LastOpenFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

OpenFailure UsbLink::LossReason() const {
    std::lock_guard lock(mutex_);
    return loss_;
}

// One session serves all the steps, so they cannot be spread over two handles if the link is
// reopened meanwhile. With no session the first step hands InvalidHandle to the checker.
void UsbLink::Configure(const StatusChecker& checker) {
    const std::shared_ptr<Session> session = Current();
    const auto step = [&](Site site, auto&& call) {
        checker.Check(session ? call(session->Handle()) : status::InvalidHandle, site);
    };
    try {
        step(Site::ConfigResetPipe,
             [&](FtdiHandle h) { return api_.SetResetPipeRetryCount(h, 10000); });
        step(Site::ConfigReset, [&](FtdiHandle h) { return api_.ResetDevice(h); });
        step(Site::ConfigBaud, [&](FtdiHandle h) { return api_.SetBaudRate(h, 115200); });
        step(Site::ConfigData, [&](FtdiHandle h) {
            return api_.SetDataCharacteristics(h, ftdi::Bits8, ftdi::StopBits1, ftdi::ParityNone);
        });
        step(Site::ConfigFlow,
             [&](FtdiHandle h) { return api_.SetFlowControl(h, ftdi::FlowNone, 0, 0); });
        step(Site::ConfigTimeouts, [&](FtdiHandle h) { return api_.SetTimeouts(h, 1200, 1200); });
        step(Site::ConfigDtr, [&](FtdiHandle h) { return api_.SetDtr(h); });
        step(Site::ConfigRts, [&](FtdiHandle h) { return api_.ClrRts(h); });
    } catch (...) {
        // A half-configured device is not left open; the caller gets the original exception.
        Close();
        throw;
    }
}

LinkStatus UsbLink::Purge(PurgeMask mask) {
    return Transfer([&](FtdiHandle h) { return api_.Purge(h, mask); });
}

LinkStatus UsbLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    return Transfer([&](FtdiHandle h) {
        // The driver waits inside its call, on a handle a Close now cuts short.
        const Waiting waiting(*this, Waiting::Read);
        return api_.Read(h, buffer, n, got);
    });
}

// Does nothing when the link is closed. The cancel belongs to the handle, so a reopened device
// starts without it.
void UsbLink::WakeIo() {
    OnHandle([&](FtdiHandle h) {
        api_.SetIoCancelled(h, true);
        return status::Ok;
    });
}

void UsbLink::ClearWake() {
    OnHandle([&](FtdiHandle h) {
        api_.SetIoCancelled(h, false);
        return status::Ok;
    });
}

LinkStatus UsbLink::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    written = 0;
    // Nothing is sent once a cancel is in force.
    if (IoCancelled()) return status::Cancelled;
    const LinkStatus st = Transfer([&](FtdiHandle h) {
        const Waiting waiting(*this, Waiting::Write);
        return api_.Write(h, bytes, n, written);
    });
    // A driver call woken by a cancel ends early: its short count is no success.
    return st == status::Ok && written < n && IoCancelled() ? status::Cancelled : st;
}

LinkStatus UsbLink::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    return OnHandle([&](FtdiHandle h) { return api_.SetTimeouts(h, readMs, writeMs); });
}

// The driver's status is dropped, and session_ stays set: Close is needed before the next Open.
void UsbLink::CyclePort() {
    OnHandle([&](FtdiHandle h) { return api_.CyclePort(h); });
}

LinkStatus UsbLink::SetDtr() {
    return OnHandle([&](FtdiHandle h) { return api_.SetDtr(h); });
}
LinkStatus UsbLink::ClearDtr() {
    return OnHandle([&](FtdiHandle h) { return api_.ClrDtr(h); });
}
LinkStatus UsbLink::SetRts() {
    return OnHandle([&](FtdiHandle h) { return api_.SetRts(h); });
}
LinkStatus UsbLink::ClearRts() {
    return OnHandle([&](FtdiHandle h) { return api_.ClrRts(h); });
}

void UsbLink::Close() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out makes the link closed for new calls at once, and makes a second
        // Close do nothing.
        session = std::move(session_);
    }
    // A read still running on another thread keeps the session: cut it short,
    // so the device is let go now rather than at the end of the read's timeout.
    if (session) api_.SetIoCancelled(session->Handle(), true);
    // Dropping our reference outside the lock: if it was the last one, the
    // driver close runs here, else at the end of the call still using it.
}

// Tells whether a session is held, not whether the device still answers: after a loss it stays
// true until Close.
bool UsbLink::IsOpen() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

// The status is ignored, so a failed call that leaves count alone reports 0 devices.
std::uint32_t CountDevices(FtdiApi& api) {
    std::uint32_t count = 0;
    api.CreateDeviceInfoList(count);
    return count;
}

// Describes the first entry of the driver's list. SimFtdiApi answers from its last
// CreateDeviceInfoList, so CountDevices has to run first there.
DeviceDetail GetDeviceDetail(FtdiApi& api) {
    DeviceDetail detail{status::Ok, 0, {}};
    detail.status = api.GetDeviceInfoDetail(0, detail.flags, detail.serial);
    // The driver's buffer is a C string of 32 bytes.
    const std::size_t end = detail.serial.find('\0');
    // Cuts at the first zero byte, then limits the length: "A1" followed by a zero and leftover
    // bytes becomes "A1".
    if (end != std::string::npos) detail.serial.resize(end);
    if (detail.serial.size() > ftdi::SerialMax) detail.serial.resize(ftdi::SerialMax);
    return detail;
}

}  // namespace linamp
