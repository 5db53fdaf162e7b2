/*
 * Queues command codes from callers and writes them to the link on one owned thread. Post and
 * PostKey add a frame with its deadline, Run takes frames from the front, and Write sends one and
 * tells whether a cancel kept it back whole. The mutex guards the queue, the writing and stop
 * flags and the drop count, but is released during a write so that posting never waits for the
 * link.
 */
#include "engine/CommandWriter.h"

#include <chrono>
#include <utility>

namespace linamp {

CommandWriter::CommandWriter(FrameIo& io, Written written, Now now)
    : io_(io),
      written_(std::move(written)),
      now_(now ? std::move(now) : Now([] { return Clock::now(); })),
      thread_([this] { Run(); }) {}

CommandWriter::~CommandWriter() {
    bool writing = false;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        writing = writing_;
    }
    work_.notify_all();
    if (!writing) {
        thread_.join();
        return;
    }
    // Set under the lock before this: the thread starts no further write, so
    // the only call to cut is the one under way.
    IoCancel cancel(io_.Link());
    thread_.join();
}

void CommandWriter::Post(std::uint8_t code) {
    Enqueue({code, Clock::time_point::max()});
}

void CommandWriter::PostKey(std::uint8_t code) {
    // The deadline is fixed when the key is posted, so time spent in the queue counts against it.
    Enqueue({code, now_() + kKeyFrameLimit});
}

void CommandWriter::Enqueue(Frame frame) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(frame);
    }
    work_.notify_one();
}

void CommandWriter::Drop() {
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        // Tells Run that a frame it has already taken off the queue must not be put back.
        ++drops_;
        idle = !writing_;
    }
    work_.notify_all();  // a frame waiting for the I/O to resume is forgotten
    if (idle) idle_.notify_all();
}

void CommandWriter::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

std::size_t CommandWriter::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + (writing_ ? 1 : 0);
}

void CommandWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        const Frame frame = queue_.front();
        queue_.pop_front();
        // A key posted at 1000 ms may still be written at 1250 ms, but is discarded after that.
        if (now_() > frame.staleAfter) {
            // A discarded frame may have been the last one, and WaitIdle would otherwise sleep on.
            if (queue_.empty()) idle_.notify_all();
            continue;
        }
        const std::uint8_t code = frame.code;
        writing_ = true;
        const std::uint64_t drops = drops_;
        lock.unlock();
        const bool sent = Write(code);
        // Called without the lock but with writing_ still set, so WaitIdle also waits for this
        // callback to return.
        if (sent && written_) written_(code);
        lock.lock();
        writing_ = false;
        // The frame keeps its old deadline, so a key held back too long is discarded on the next
        // round.
        if (!sent && drops == drops_ && !stop_) {
            // Kept back whole by a cancel: first again once the I/O resumes.
            queue_.push_front(frame);
            while (!stop_ && drops == drops_ && io_.Link().IoCancelled())
                work_.wait_for(lock, std::chrono::milliseconds(2));
        }
        if (queue_.empty()) idle_.notify_all();
    }
    writing_ = false;
    idle_.notify_all();
}

bool CommandWriter::Write(std::uint8_t code) {
    const CommandFrame frame = MakeCommandFrame(code);
    std::uint32_t written = 0;
    const LinkStatus st = io_.Link().Write(frame.data(), frame.size(), written);
    // A frame cut after its first byte counts as sent, since repeating it would put those bytes on
    // the line twice. Other failures are not retried either.
    return !(st == status::Cancelled && written == 0);
}

}  // namespace linamp
