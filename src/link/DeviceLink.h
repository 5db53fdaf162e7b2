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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "link/LinkStatus.h"
#include "link/OpenFailure.h"

namespace linamp {

class StatusChecker;

enum PurgeMask : std::uint32_t { PurgeRx = 1, PurgeTx = 2, PurgeBoth = 3 };

// Longer than a whole poll reply on the wire (371 bytes, 32 ms at 115200
// baud) with the amplifier's turn-around: once the line has been quiet this
// long, nothing of a reply cut short is still on its way.
inline constexpr std::chrono::milliseconds kQuietTime{100};

class DeviceLink {
public:
    virtual ~DeviceLink() = default;

    // One attempt; never raises.
    virtual LinkStatus Open() = 0;
    // Why the last Open failed, asked on the thread that called it; nothing
    // after a success, or from a link that can't tell.
    virtual OpenFailure LastOpenFailure() const { return {}; }
    // Why the open link failed: the cause of the last driver call that failed
    // since Open (a hang-up, a device gone). Asked once a call has failed, on
    // that call's thread; nothing from a link that can't tell.
    virtual OpenFailure LossReason() const { return {}; }
    // Brings a freshly opened link into its working state; raises FT_Exception.
    virtual void Configure(const StatusChecker& checker) = 0;
    virtual LinkStatus Purge(PurgeMask mask = PurgeBoth) = 0;

    // Full-length read: driver reads until n bytes, a driver read that
    // delivers nothing (status 0), or a failing driver read (its status).
    LinkStatus Read(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& total);
    virtual LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) = 0;

    // Before a request whose answer is read: purges the receive side. After
    // a read cut short by CancelIo the rest of that reply may still be on its
    // way, so the line is first let go quiet (DropUntilQuiet). Returns the
    // first failing status; a cancelled wait leaves the line still to clean.
    LinkStatus CleanLine();
    // A read was cut short by a cancel and the line has not been cleaned since.
    bool ReplyCut() const { return cut_.load(); }

    // Capabilities some links lack answer NotSupported here, in one place.
    virtual LinkStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    virtual void CyclePort() {}

    virtual LinkStatus SetDtr() = 0;
    virtual LinkStatus ClearDtr() = 0;
    virtual LinkStatus SetRts() = 0;
    virtual LinkStatus ClearRts() = 0;

    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Any thread. Held until ResumeIo, so a call that starts just after the
    // cancel cannot slip through and wait out its whole timeout. Cancels
    // nest: I/O stays cut until every CancelIo has had its ResumeIo, so one
    // stop ending inside another never lets the outer one's threads go on.
    void CancelIo();
    void ResumeIo();
    bool IoCancelled() const { return cancels_.load() > 0; }

    // Driver calls parked in their wait for the line right now: what a test
    // waits for before it cancels or closes under a call, instead of guessing
    // how long a thread takes to get there.
    int ReadsWaiting() const { return readsWaiting_.load(); }
    int WritesWaiting() const { return writesWaiting_.load(); }

protected:
    // Put around a driver call's wait for the line, and nothing else.
    class Waiting {
    public:
        enum Kind { Read, Write };
        Waiting(DeviceLink& link, Kind kind)
            : count_(kind == Read ? link.readsWaiting_ : link.writesWaiting_) {
            count_.fetch_add(1);
        }
        ~Waiting() { count_.fetch_sub(1); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        std::atomic<int>& count_;
    };

    // Wakes a driver call blocked on another thread (after the count is
    // raised), and forgets the wake-up again at the last ResumeIo. Both run
    // under the cancel lock, so a wake-up is never forgotten after a new cancel.
    virtual void WakeIo() {}
    virtual void ClearWake() {}

    // One driver call: returns when n bytes are there or the link's
    // per-call timeout has run out, with what arrived so far.
    virtual LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) = 0;

    // A driver call that delivered some bytes but fewer than asked ends the
    // whole read: no further call waits its full time for the rest.
    virtual bool ShortCallEndsRead() const { return false; }

    // Drops input until none has arrived for `quiet`. This one waits `quiet`
    // (cut short by CancelIo: status::Cancelled); CleanLine purges after it.
    virtual LinkStatus DropUntilQuiet(std::chrono::milliseconds quiet);

private:
    std::atomic<int> cancels_{0};
    std::atomic<bool> cut_{false};
    std::atomic<int> readsWaiting_{0};
    std::atomic<int> writesWaiting_{0};
    std::mutex cancelMutex_;  // CancelIo and ResumeIo one at a time; the quiet wait
    std::condition_variable quietWake_;
};

// Cancels a link's I/O for a scope: whoever stops threads that use the link
// holds one while they end, and an exception cannot leave the link cut.
class IoCancel {
public:
    explicit IoCancel(DeviceLink& link) : link_(link) { link_.CancelIo(); }
    ~IoCancel() { link_.ResumeIo(); }
    IoCancel(const IoCancel&) = delete;
    IoCancel& operator=(const IoCancel&) = delete;

private:
    DeviceLink& link_;
};

}  // namespace linamp
