#pragma once
// The link of Linamp_232 on Windows: \\.\COMn through the Win32 comm API.
//
// The port's COMMTIMEOUTS give the timing per driver call of k bytes: a read
// ends when k bytes are in, after 1000 + 100*k ms, or 200 ms after the last
// byte once one has arrived; a write gives up after 1000 + 100*k ms. A read
// that finds more in the driver's queue than it asks for takes all of it in
// one call, and the reads after it are served from that until it is used up.
// Under Wine, whose driver wakes a waiting read for every byte, a read first
// waits while the bytes it asks for come at the line's speed, and the first
// read after a write gives the answer a millisecond to begin; the driver
// call's timing starts after that, at most one look (16 ms) late.
// The port is opened for overlapped I/O, so that a waiting call can be cut
// short: each call waits on its own I/O event and on the link's wake event
// (CancelIo, Close), and a wake cancels the call with CancelIoEx.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/DeviceLink.h"
#include "link/LossRecord.h"
#include "link/serial/NoPortChosen.h"

namespace linamp {

class Win32SerialLink : public DeviceLink {
public:
    Win32SerialLink();
    ~Win32SerialLink() override;
    Win32SerialLink(const Win32SerialLink&) = delete;
    Win32SerialLink& operator=(const Win32SerialLink&) = delete;

    // Used from the next Open on; an open port is kept.
    void SetComPort(int n) { comPort_ = n; }
    int ComPort() const { return comPort_; }

    // 0, or 1 when no port is chosen or \\.\COMn does not open (missing,
    // held by another program or another link of this terminal: the port is
    // opened without sharing).
    // Opened, the line runs at 115200 8N1 without flow control, both modem
    // lines released.
    LinkStatus Open() override;
    OpenFailure LastOpenFailure() const override;
    static OpenFailure NoPortChosen() { return NoComPortChosen(); }
    // The port and what the system said of its failing call.
    OpenFailure LossReason() const override;
    void Configure(const StatusChecker&) override {}
    // Clears exactly the sides asked for: a transmit side cleared after a
    // write could drop a command the amplifier has not taken in yet.
    LinkStatus Purge(PurgeMask mask = PurgeBoth) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;

    // A port without modem lines (a pseudo-terminal under Wine) answers
    // status::NotSupported; other failures status::IoError.
    LinkStatus SetDtr() override;
    LinkStatus ClearDtr() override;
    LinkStatus SetRts() override;
    LinkStatus ClearRts() override;

    // Safe while another thread reads or writes: they are woken, end with
    // status 1, and the handle is closed only after they have let go.
    // Both lines are released before the port closes.
    void Close() override;
    bool IsOpen() const override;

protected:
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    // Clears the input as it comes until none has for `quiet`; a line that
    // never goes quiet is given up on after a second (status 0).
    LinkStatus DropUntilQuiet(std::chrono::milliseconds quiet) override;
    void WakeIo() override;
    void ClearWake() override;

    // The open port's handle (nullptr when closed), for tests that look at
    // what the driver holds.
    void* PortHandle() const;

private:
    // Holds the handle for one blocking call so that Close waits for it.
    class Use;

    void CloseLocked();
    LinkStatus Refuse(OpenFailure why);
    LinkStatus ModemLine(unsigned function);
    // Waits for an overlapped call started on the port; a wake cancels it.
    LinkStatus Finish(const Use& use, void* overlapped, std::uint32_t& done);
    // The bytes in the driver's input queue.
    LinkStatus Queued(const Use& use, std::uint32_t& queued);
    // Before a read of n bytes from a driver that wakes a waiting read per
    // byte: waits while the line delivers at its speed, until the bytes are
    // in or the line pauses; a wake ends it at once. Leaves what is queued.
    LinkStatus LetBytesArrive(const Use& use, std::uint32_t n, std::uint32_t& queued);
    // One overlapped ReadFile of n bytes.
    LinkStatus ReadCall(const Use& use, std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got);
    // Serves a read from bytes an earlier read took in ahead; false when there are none.
    bool TakeAhead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got);
    void DropAhead();
    // What a wake-up means: a cancel, or the port closed under the call.
    LinkStatus WokenStatus() const;
    // A failing driver call with the system's error: kept for LossReason, status 4.
    LinkStatus Lost(unsigned long error);

    std::atomic<int> comPort_{0};

    mutable std::mutex lifecycleMutex_;  // Open and Close one at a time
    mutable std::mutex stateMutex_;      // the handles, users_
    std::condition_variable usersGone_;
    void* port_ = nullptr;      // HANDLE; nullptr when closed
    void* wake_ = nullptr;      // manual-reset event: set by CancelIo and Close
    void* held_ = nullptr;      // the named object that marks the port ours
    void* readDone_ = nullptr;  // the I/O events of reads and of writes
    void* writeDone_ = nullptr;
    int users_ = 0;
    int openPort_ = 0;  // the number the open handle belongs to

    LossRecord loss_;

    // What a read took in beyond what it was asked for: the whole queue in one
    // driver call, so that the small reads of a reply's head cost none each.
    std::mutex aheadMutex_;
    std::vector<std::uint8_t> ahead_;
    std::size_t aheadTaken_ = 0;
    unsigned purges_ = 0;  // a purge during a read drops what it took in ahead
    std::atomic<bool> wroteSinceRead_{false};  // the next read waits for an answer's head

    std::mutex writeMutex_;    // one Write at a time reaches the driver
    std::mutex readMutex_;     // one driver read at a time
    OpenFailure lastFailure_;  // under lifecycleMutex_
};

}  // namespace linamp
