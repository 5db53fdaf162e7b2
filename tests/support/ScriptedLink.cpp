/*
 * Scripted input waits in a queue of chunks that driver reads take from the front, and the link's
 * calls are recorded as they happen, failed ones included. One mutex guards the queue, the record
 * and the switches, since tests change them while other threads use the link. Held reads and
 * writes sleep on one condition variable; releasing the hold, a cancel or Close wakes them, and
 * each looks again at why it woke.
 */
#include "ScriptedLink.h"

#include <algorithm>

namespace linamp::test {

void ScriptedLink::Feed(const Bytes& bytes) {
    // An empty chunk would count as a silent read, so it is not queued here; FeedChunks does queue
    // it.
    if (bytes.empty()) return;
    std::lock_guard lock(mutex_);
    input_.push_back({bytes, std::nullopt});
}

void ScriptedLink::FeedChunks(const std::vector<Bytes>& chunks) {
    std::lock_guard lock(mutex_);
    for (const auto& c : chunks) input_.push_back({c, std::nullopt});
}

void ScriptedLink::FeedSent(const Bytes& bytes, std::chrono::milliseconds arrival) {
    if (bytes.empty()) return;
    std::lock_guard lock(mutex_);
    input_.push_back({bytes, std::chrono::steady_clock::now() + arrival});
}

void ScriptedLink::FailReads(LinkStatus status, int after) {
    std::lock_guard lock(mutex_);
    readFailure_ = status;
    readsBeforeFailure_ = after;
}

void ScriptedLink::FailWrites(LinkStatus status, int after) {
    std::lock_guard lock(mutex_);
    writeFailure_ = status;
    writesBeforeFailure_ = after;
}

void ScriptedLink::FailPurge(LinkStatus status) {
    std::lock_guard lock(mutex_);
    purgeFailure_ = status;
}

std::vector<ScriptedLink::Call> ScriptedLink::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<ScriptedLink::Bytes> ScriptedLink::Writes() const {
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out;
    for (const auto& c : calls_)
        if (c.op == "Write") out.push_back(c.bytes);
    return out;
}

std::size_t ScriptedLink::PendingInput() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& c : input_) n += c.bytes.size();
    return n;
}

// The caller must hold mutex_, which is not recursive, so this does not lock it.
void ScriptedLink::Record(const std::string& op, Bytes bytes, std::uint32_t arg) {
    calls_.push_back(Call{op, std::this_thread::get_id(), std::move(bytes), arg});
}

LinkStatus ScriptedLink::Open() {
    std::lock_guard lock(mutex_);
    Record("Open");
    // A failing status leaves open_ as it was, and it starts out true.
    if (openStatus_ == 0) open_ = true;
    return openStatus_;
}

LinkStatus ScriptedLink::Purge(PurgeMask mask) {
    std::lock_guard lock(mutex_);
    Record("Purge", {}, mask);
    if (!open_) return status::InvalidHandle;
    if (purgeFailure_) return purgeFailure_;
    // Scripted input stands for what the amplifier sends after the purge, so
    // it is kept: the tests feed replies before the exchange runs. Only sent
    // bytes that have arrived by now are in the buffer to be purged.
    if (mask & PurgeRx) {
        const auto now = std::chrono::steady_clock::now();
        // Chunks without an arrival time do not match and stay, as do sent ones still on their
        // way.
        std::erase_if(input_, [&](const Chunk& c) { return c.arrives && *c.arrives <= now; });
    }
    return status::Ok;
}

LinkStatus ScriptedLink::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    Bytes frame(bytes, bytes + n);
    std::function<void(const Bytes&)> onWrite;
    {
        std::unique_lock lock(mutex_);
        written = 0;
        if (holdWrites_) {
            writeWaiting_ = true;
            wake_.wait(lock, [this] { return !holdWrites_ || IoCancelled() || !open_; });
            writeWaiting_ = false;
            // Looked at only after a hold: a write that was not held goes through even when
            // cancelled. Close also ends the wait, and that write then returns InvalidHandle
            // below.
            if (IoCancelled()) {
                Record("WriteCut", frame, n);
                return status::Cancelled;
            }
        }
        Record("Write", frame, n);
        if (!open_) return status::InvalidHandle;
        // With `after` 2 the counter goes 2, 1, 0: two writes pass, the third fails, and so do
        // later ones until FailWrites sets a new status. Writes on a closed link do not count.
        if (writeFailure_ && writesBeforeFailure_-- <= 0) return writeFailure_;
        written = n;
        // Copied under the lock and called after it is released: the callback may Feed, which
        // takes the same mutex, and SetOnWrite may replace it meanwhile.
        onWrite = OnWrite;
    }
    if (onWrite) onWrite(frame);
    return status::Ok;
}

LinkStatus ScriptedLink::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    std::lock_guard lock(mutex_);
    Record("SetTimeouts", {}, readMs);
    if (!timeoutsOffered_) return DeviceLink::SetTimeouts(readMs, writeMs);
    if (!open_) return status::InvalidHandle;
    return timeoutsStatus_;
}

void ScriptedLink::HoldReads(bool hold) {
    {
        std::lock_guard lock(mutex_);
        holdReads_ = hold;
    }
    wake_.notify_all();
}

void ScriptedLink::HoldWrites(bool hold) {
    {
        std::lock_guard lock(mutex_);
        holdWrites_ = hold;
    }
    wake_.notify_all();
}

bool ScriptedLink::WriteWaiting() const {
    std::lock_guard lock(mutex_);
    return writeWaiting_;
}

bool ScriptedLink::ReadWaiting() const {
    std::lock_guard lock(mutex_);
    return readWaiting_;
}

void ScriptedLink::WakeIo() {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

LinkStatus ScriptedLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    // Runs before the lock is taken, so it may block or feed input without stopping other threads.
    if (OnDriverRead) OnDriverRead();
    std::unique_lock lock(mutex_);
    got = 0;
    if (holdReads_) {
        readWaiting_ = true;
        wake_.wait(lock, [this] { return !holdReads_ || IoCancelled() || !open_; });
        readWaiting_ = false;
        if (IoCancelled()) {
            Record("Read", {}, n);
            // A cancelled read is a success with no bytes, whereas a cancelled write returns
            // Cancelled.
            return status::Ok;
        }
    }
    if (!open_) {
        Record("Read", {}, n);
        return status::InvalidHandle;
    }
    if (readFailure_ && readsBeforeFailure_-- <= 0) {
        Record("Read", {}, n);
        return readFailure_;
    }
    // With nothing queued the read returns at once with no bytes; it does not wait for a time-out.
    if (input_.empty()) {
        Record("Read", {}, n);
        return status::Ok;
    }
    Bytes& front = input_.front().bytes;
    if (front.empty()) {
        input_.pop_front();
        Record("Read", {}, n);
        return status::Ok;
    }
    // At most one chunk a read: with chunks of 5 and 4 bytes, reads asking for 3 deliver 3, 2, 3
    // and 1.
    got = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(front.size()));
    std::copy_n(front.begin(), got, buffer);
    Record("Read", Bytes(front.begin(), front.begin() + got), n);
    front.erase(front.begin(), front.begin() + got);
    if (front.empty()) input_.pop_front();
    return status::Ok;
}

LinkStatus ScriptedLink::Line(const char* op) {
    std::lock_guard lock(mutex_);
    Record(op);
    return open_ ? status::Ok : status::InvalidHandle;
}

void ScriptedLink::Close() {
    {
        std::lock_guard lock(mutex_);
        Record("Close");
        // Set before the notify, so held reads and writes wake to a closed link. Queued input is
        // kept.
        open_ = false;
    }
    wake_.notify_all();
}

bool ScriptedLink::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace linamp::test
