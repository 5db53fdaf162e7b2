/*
 * Repeats a query on its own thread and passes each result to the main thread twice, first to the
 * success handler, then to the fault handler. Neither call is filtered here, so handlers must
 * check the outcome themselves. Hold and stop take effect at the top of the loop, so a query under
 * way still delivers its result.
 */
#include "engine/TExecThread.h"

#include <utility>

namespace linamp {

TExecThread::TExecThread(MainThreadQueue& queue, Query query, HandOff success, HandOff fault,
                         std::chrono::milliseconds pause)
    : WorkerThread(queue),
      query_(std::move(query)),
      success_(std::move(success)),
      onFault_(std::move(fault)),
      pause_(pause) {}

std::shared_ptr<TExecThread> TExecThread::Create(MainThreadQueue& queue, Query query,
                                                 HandOff success, HandOff fault,
                                                 std::chrono::milliseconds pause,
                                                 FatalHandler onFatal) {
    auto thread = std::make_shared<TExecThread>(queue, std::move(query), std::move(success),
                                                std::move(fault), pause);
    thread->Launch(std::move(onFatal));
    return thread;
}

// Joined here, while the handlers and hold state that Execute uses still exist.
TExecThread::~TExecThread() { StopAndJoin(); }

void TExecThread::Hold() {
    std::lock_guard lock(holdMutex_);
    held_ = true;
}

void TExecThread::Resume() {
    {
        std::lock_guard lock(holdMutex_);
        held_ = false;
    }
    holdChanged_.notify_all();
}

bool TExecThread::Held() const {
    std::lock_guard lock(holdMutex_);
    return held_;
}

bool TExecThread::Resting() const {
    std::lock_guard lock(holdMutex_);
    return resting_;
}

// Passing through the mutex closes the gap between Execute's check of Terminated() and its wait; a
// notify falling in that gap would be lost and a held thread would sleep on.
void TExecThread::OnTerminate() {
    { std::lock_guard lock(holdMutex_); }
    holdChanged_.notify_all();
}

void TExecThread::Execute() {
    for (;;) {
        {
            std::unique_lock lock(holdMutex_);
            while (held_ && !Terminated()) {
                resting_ = true;
                holdChanged_.wait(lock);
            }
            resting_ = false;
        }
        if (Terminated()) break;
        PollResult result = query_ ? query_(*this) : PollResult{};
        // Captures a copy because the fault hand-off below still needs the result, which it then
        // moves.
        if (success_) Synchronize([this, result] { success_(*this, result); });
        if (onFault_)
            Synchronize([this, result = std::move(result)] { onFault_(*this, result); });
        SleepFor(pause_);
    }
}

}  // namespace linamp
