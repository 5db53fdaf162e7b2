#pragma once
// The session's writer of key and command frames: the main thread posts and
// goes on, one owned thread writes, so nothing on the main thread waits on
// the wire. Frames go out in posting order, one FrameIo::SendCommand each.
//
// A key is meant for the moment it is pressed: one that a stalled link held
// back past kKeyFrameLimit is dropped, so keys pressed while nothing went
// out never reach the amplifier later, together and out of sight.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "exchange/FrameIo.h"

namespace linamp {

inline constexpr std::chrono::milliseconds kKeyFrameLimit{250};

class CommandWriter {
public:
    using Clock = std::chrono::steady_clock;
    // Runs on the writer's thread after each frame went to the link (a bench
    // measures key-to-link latency with it). It must not call back in here.
    using Written = std::function<void(std::uint8_t code)>;
    // The writer's clock; tests give their own.
    using Now = std::function<Clock::time_point()>;

    // io (and its link) outlive the writer. The thread starts here.
    explicit CommandWriter(FrameIo& io, Written written = {}, Now now = {});
    // Forgets what is queued, cuts a write in progress with the link's
    // CancelIo and joins the thread.
    ~CommandWriter();
    CommandWriter(const CommandWriter&) = delete;
    CommandWriter& operator=(const CommandWriter&) = delete;

    // Never blocks on the wire. A command of the terminal's own (the update's
    // request, normal operation): it goes out however late.
    void Post(std::uint8_t code);
    // A key: dropped instead of written once it has waited longer than
    // kKeyFrameLimit. A frame already being written is the link's to finish.
    void PostKey(std::uint8_t code);
    // Forgets the frames not yet begun. The one being written is cut by the
    // link's CancelIo, which the caller does. A frame a cancel kept from
    // leaving (not one byte written) goes out once the I/O resumes, unless
    // it was dropped meanwhile: stopping the poll thread for a moment must
    // not lose the key pressed just before.
    void Drop();
    // Returns once nothing is queued and no write is in progress. Whoever
    // must not wait out a stalled line cancels the link's I/O first.
    void WaitIdle();
    // Frames posted and not yet written, the one in progress included.
    std::size_t Pending() const;

private:
    struct Frame {
        std::uint8_t code;
        Clock::time_point staleAfter;  // max(): never
    };

    void Enqueue(Frame frame);
    void Run();
    // One frame; false when a cancel kept every byte of it back.
    bool Write(std::uint8_t code);

    FrameIo& io_;
    const Written written_;
    const Now now_;
    mutable std::mutex mutex_;
    std::condition_variable work_;  // the writer waits for frames or the stop
    std::condition_variable idle_;  // WaitIdle waits for an empty queue and no write
    std::deque<Frame> queue_;
    bool writing_ = false;
    std::uint64_t drops_ = 0;  // Drop calls so far
    bool stop_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace linamp
