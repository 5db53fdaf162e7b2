#pragma once
// The byte link to the amplifier: 115200 8N1, no flow control, DTR and RTS.
//
// Rules every implementation keeps:
//  - operations on a closed link return a failure status and touch no handle;
//  - a Write on one thread may run while another thread is inside Read;
//  - each Write reaches the driver whole, so frames never interleave;
//  - CancelIo cuts a waiting driver read or write short at once; calls made
//    while cancelled end at once with status::Cancelled. Whoever waits for a
//    thread that uses the link cancels first, so nobody waits out a timeout.

#include <atomic>
#include <cstdint>

#include "link/LinkStatus.h"
#include "link/OpenFailure.h"

namespace linamp {

class StatusChecker;

enum PurgeMask : std::uint32_t { PurgeRx = 1, PurgeTx = 2, PurgeBoth = 3 };

class DeviceLink {
public:
    virtual ~DeviceLink() = default;

    // One attempt; never raises.
    virtual LinkStatus Open() = 0;
    // Why the last Open failed, asked on the thread that called it; nothing
    // after a success, or from a link that can't tell.
    virtual OpenFailure LastOpenFailure() const { return {}; }
    // Brings a freshly opened link into its working state; raises FT_Exception.
    virtual void Configure(const StatusChecker& checker) = 0;
    virtual LinkStatus Purge(PurgeMask mask = PurgeBoth) = 0;

    // Full-length read: driver reads until n bytes, a driver read that
    // delivers nothing (status 0), or a failing driver read (its status).
    LinkStatus Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& total);
    virtual LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) = 0;

    // Capabilities some links lack answer NotSupported here, in one place.
    virtual LinkStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    virtual void CyclePort() {}

    virtual LinkStatus SetDtr() = 0;
    virtual LinkStatus ClearDtr() = 0;
    virtual LinkStatus SetRts() = 0;
    virtual LinkStatus ClearRts() = 0;

    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Any thread. Sticky until ResumeIo, so a call that starts just after
    // the cancel cannot slip through and wait out its whole timeout.
    void CancelIo();
    void ResumeIo();
    bool IoCancelled() const { return cancelled_.load(); }

protected:
    // Wakes a driver call blocked on another thread (after the flag is set),
    // and forgets the wake-up again at ResumeIo.
    virtual void WakeIo() {}
    virtual void ClearWake() {}

    // One driver call: returns when n bytes are there or the link's
    // per-call timeout has run out, with what arrived so far.
    virtual LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n,
                                  std::uint32_t& got) = 0;

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace linamp
