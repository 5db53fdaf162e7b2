#include "engine/TExecThread.h"

#include <utility>

namespace linamp {

TExecThread::TExecThread(MainThreadQueue& queue, Method query, Method success, FaultMethod fault,
                         std::chrono::milliseconds pause)
    : WorkerThread(queue),
      query_(std::move(query)),
      success_(std::move(success)),
      onFault_(std::move(fault)),
      pause_(pause) {}

std::shared_ptr<TExecThread> TExecThread::Create(MainThreadQueue& queue, Method query,
                                                 Method success, FaultMethod fault,
                                                 std::chrono::milliseconds pause,
                                                 FatalHandler onFatal) {
    auto thread = std::make_shared<TExecThread>(queue, std::move(query), std::move(success),
                                                std::move(fault), pause);
    thread->Launch(std::move(onFatal));
    return thread;
}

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

void TExecThread::OnTerminate() {
    { std::lock_guard lock(holdMutex_); }
    holdChanged_.notify_all();
}

void TExecThread::Execute() {
    for (;;) {
        {
            std::unique_lock lock(holdMutex_);
            holdChanged_.wait(lock, [this] { return !held_ || Terminated(); });
        }
        if (Terminated()) break;
        if (query_) query_(*this);
        if (success_) Synchronize([this] { success_(*this); });
        if (onFault_)
            Synchronize([this, fault = std::exchange(fault_, {})] { onFault_(*this, fault); });
        SleepFor(pause_);
    }
}

}  // namespace linamp
