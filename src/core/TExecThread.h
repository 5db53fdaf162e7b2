#pragma once
// The polling thread: query, success hand-off, fault hand-off, pause; again
// until a stop is requested. The stop request is looked at only at the top of
// the cycle, so a stopping thread always finishes the cycle it is in.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/WorkerThread.h"

namespace linamp {

inline constexpr std::chrono::milliseconds kPollPause{80};

class TExecThread : public WorkerThread {
public:
    using Method = std::function<void(TExecThread&)>;

    // Constructs and starts a polling thread. Any method may be empty.
    static std::shared_ptr<TExecThread> Create(MainThreadQueue& queue, Method query,
                                               Method success, Method fault,
                                               std::chrono::milliseconds pause = kPollPause);

    // A held thread finishes its cycle, then waits before the next exchange
    // until Resume or a stop request.
    void Hold();
    void Resume();
    bool Held() const;

    // Written by the exchange, read in the fault hand-off.
    std::string FaultText;

    TExecThread(MainThreadQueue& queue, Method query, Method success, Method fault,
                std::chrono::milliseconds pause);

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    Method query_, success_, fault_;
    const std::chrono::milliseconds pause_;
    mutable std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
};

}  // namespace linamp
