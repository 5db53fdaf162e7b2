#pragma once
// An in-memory DeviceLink for unit tests of one layer: scripted input in
// chunks (one chunk per driver read at most), failures on demand, and a record
// of every call with the thread it came from.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/DeviceLink.h"

namespace linamp::test {

class ScriptedLink : public DeviceLink {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Call {
        std::string op;  // "Open", "Purge", "Read", "Write", "SetDtr", ...
        std::thread::id thread;
        Bytes bytes;     // written bytes, or bytes delivered by a driver read
        std::uint32_t arg = 0;  // requested count, purge mask
    };

    // Input: each chunk is delivered by driver reads (split further if a read
    // asks for less). An empty chunk is one driver read that delivers nothing.
    void Feed(const Bytes& bytes);
    void FeedChunks(const std::vector<Bytes>& chunks);
    void FeedSilence() { FeedChunks({Bytes{}}); }
    // Bytes the peer sent before this moment, of an answer nobody reads any
    // more. Fed input stands for what comes after a purge and is kept by it;
    // these are dropped by a receive purge once they have arrived, `arrival`
    // from now (a read gets them even before: it would wait for them).
    void FeedSent(const Bytes& bytes, std::chrono::milliseconds arrival = {});

    // Called with every written frame; may Feed a reply (runs under no lock).
    // Set it before the link is in use, or through SetOnWrite.
    std::function<void(const Bytes&)> OnWrite;
    // Replaces OnWrite while other threads write.
    void SetOnWrite(std::function<void(const Bytes&)> onWrite) {
        std::lock_guard lock(mutex_);
        OnWrite = std::move(onWrite);
    }
    // Called at the start of every driver read (e.g. to block a test thread).
    std::function<void()> OnDriverRead;

    // While held, a driver read waits, as on a stalled reply, until released
    // or cut short by CancelIo (it then delivers nothing).
    void HoldReads(bool hold);
    bool ReadWaiting() const;
    // While held, a write waits, as on a line that takes nothing, until
    // released or cut short by CancelIo (recorded as "WriteCut", status
    // Cancelled, nothing written).
    void HoldWrites(bool hold);
    bool WriteWaiting() const;

    // Failures: the next driver read / write / purge after `after` successful
    // ones returns status.
    void FailReads(LinkStatus status, int after = 0);
    void FailWrites(LinkStatus status, int after = 0);
    void FailPurge(LinkStatus status);
    // SetTimeouts answers status from now on (else: not supported, as a link without it).
    void OfferTimeouts(LinkStatus status = status::Ok) {
        std::lock_guard lock(mutex_);
        timeoutsOffered_ = true;
        timeoutsStatus_ = status;
    }
    // A failing Open tells why as given.
    void SetOpenStatus(LinkStatus status, OpenFailure why = {}) {
        std::lock_guard lock(mutex_);
        openStatus_ = status;
        openFailure_ = std::move(why);
    }

    // What LossReason tells once a call has failed.
    void SetLossReason(OpenFailure why) {
        std::lock_guard lock(mutex_);
        lossReason_ = std::move(why);
    }

    std::vector<Call> Calls() const;
    std::vector<Bytes> Writes() const;
    std::size_t PendingInput() const;

    LinkStatus Open() override;
    OpenFailure LastOpenFailure() const override {
        std::lock_guard lock(mutex_);
        return openStatus_ == 0 ? OpenFailure{} : openFailure_;
    }
    OpenFailure LossReason() const override {
        std::lock_guard lock(mutex_);
        return lossReason_;
    }
    void Configure(const StatusChecker&) override {}
    LinkStatus Purge(PurgeMask mask) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;
    // Recorded with the read time-out as arg.
    LinkStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    LinkStatus SetDtr() override { return Line("SetDtr"); }
    LinkStatus ClearDtr() override { return Line("ClearDtr"); }
    LinkStatus SetRts() override { return Line("SetRts"); }
    LinkStatus ClearRts() override { return Line("ClearRts"); }
    void CyclePort() override { Line("CyclePort"); }
    void Close() override;
    bool IsOpen() const override;

protected:
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    void WakeIo() override;

private:
    LinkStatus Line(const char* op);
    void Record(const std::string& op, Bytes bytes = {}, std::uint32_t arg = 0);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool holdReads_ = false;
    bool readWaiting_ = false;
    bool holdWrites_ = false;
    bool writeWaiting_ = false;
    struct Chunk {
        Bytes bytes;
        // Set for sent bytes: when they reach the receive buffer.
        std::optional<std::chrono::steady_clock::time_point> arrives;
    };
    std::deque<Chunk> input_;
    std::vector<Call> calls_;
    bool open_ = true;
    LinkStatus openStatus_ = 0;
    OpenFailure openFailure_;
    OpenFailure lossReason_;
    LinkStatus readFailure_ = 0, writeFailure_ = 0, purgeFailure_ = 0;
    bool timeoutsOffered_ = false;
    LinkStatus timeoutsStatus_ = 0;
    int readsBeforeFailure_ = 0, writesBeforeFailure_ = 0;
};

}  // namespace linamp::test
