#pragma once
// The link of Linamp_232: a COM port through POSIX termios.
//
// Reads and writes keep the port's timing per driver call of k bytes: a read
// ends when k bytes are in, after 1000 + 100*k ms, or 200 ms after the last
// byte once one has arrived; a write gives up after 1000 + 100*k ms.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "link/DescriptorLease.h"
#include "link/DeviceLink.h"
#include "link/LossRecord.h"
#include "link/UucpLock.h"
#include "link/serial/NoPortChosen.h"

namespace linamp {

class SerialLink : public DeviceLink {
public:
    // Drives modem lines: request TIOCMBIS (assert) or TIOCMBIC (release)
    // with TIOCM_DTR and TIOCM_RTS bits; 0, or -1 with errno set.
    using ModemLineCall = std::function<int(int fd, unsigned long request, int bits)>;

    // note: told why an open failed, once per cause in a row (default: standard error).
    // lines: stands in for the ioctl on the port (default: the ioctl itself).
    explicit SerialLink(std::function<void(const std::string&)> note = {},
                        ModemLineCall lines = {});
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Used from the next Open on; an open port is kept.
    void SetComPort(int n) { comPort_ = n; }
    int ComPort() const { return comPort_; }
    // Where the port's lock file goes (default /var/lock); used from the next Open on.
    void SetLockDirectory(std::string directory);

    // 0, or 1 when no port is chosen, the number has no device, or the
    // device does not open (missing, not a terminal, held by someone else:
    // another open here, a live process named by the port's lock file, or
    // another process with the device open). Opened, both lines are released.
    LinkStatus Open() override;
    OpenFailure LastOpenFailure() const override;
    static OpenFailure NoPortChosen() { return NoComPortChosen(); }
    // The device's path and what the system said: a hang-up, a device gone.
    OpenFailure LossReason() const override;
    void Configure(const StatusChecker&) override {}
    LinkStatus Purge(PurgeMask mask = PurgeBoth) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;

    LinkStatus SetDtr() override;
    LinkStatus ClearDtr() override;
    LinkStatus SetRts() override;
    LinkStatus ClearRts() override;

    // Safe while another thread reads or writes: they are woken, end with
    // status 1, and the descriptor is closed only after they have let go.
    // Both lines are released before the port closes.
    void Close() override;
    bool IsOpen() const override;

protected:
    // Calls holding the port now.
    int CallsUnderWay() const { return lease_.Lent(); }
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    // Flushes the input as it comes until none has for `quiet`; a line that
    // never goes quiet is given up on after a second (status 0).
    LinkStatus DropUntilQuiet(std::chrono::milliseconds quiet) override;
    void WakeIo() override;
    void ClearWake() override;

private:
    using Clock = std::chrono::steady_clock;

    using Use = DescriptorLease::Use;

    void CloseLocked();
    LinkStatus Refuse(OpenFailure why);
    void Note(const std::string& cause);
    LinkStatus ModemLines(unsigned long request, int bits);
    // Waits for `events` on fd until the deadline or until Close wakes it.
    // Returns poll's revents for fd, 0 on timeout, -1 when woken by Close or CancelIo.
    static int WaitFor(int fd, int wakeFd, short events, Clock::time_point deadline);
    static Clock::time_point DeadlineFor(Clock::time_point start, std::uint32_t k);
    // What a wake-up means: a cancel, or the port closed under the call.
    LinkStatus WokenStatus() const;
    // A failing driver call: keeps why for LossReason, returns status 4.
    LinkStatus Lost(const std::string& cause);
    LinkStatus LostBy(int error);
    LinkStatus LostOn(short revents);

    std::atomic<int> comPort_{0};

    mutable std::mutex lifecycleMutex_;  // Open and Close one at a time
    DescriptorLease lease_;  // the port, with the wake pipe
    std::string device_;     // the open port's path, set before the port is lent

    LossRecord loss_;

    std::mutex writeMutex_;  // one Write at a time reaches the driver
    UucpLock lock_;          // under lifecycleMutex_
    std::function<void(const std::string&)> note_;
    const ModemLineCall lines_;
    std::string lastNote_;      // under lifecycleMutex_
    OpenFailure lastFailure_;   // under lifecycleMutex_
};

}  // namespace linamp
