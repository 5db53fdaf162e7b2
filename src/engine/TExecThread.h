#pragma once
// The polling thread: query, success hand-off, fault hand-off, pause; again
// until a stop is requested. The stop request is looked at at the top of the
// cycle and ends the pause; an exchange under way is cut short by cancelling
// the link's I/O, never by the thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/WorkerThread.h"
#include "link/OpenFailure.h"

namespace linamp {

inline constexpr std::chrono::milliseconds kPollPause{80};

// A link error the exchange caught; empty text: none this cycle.
struct PollFault {
    std::string text;  // the message CheckStatus made
    OpenFailure why;   // the link's own account of it
};

class TExecThread : public WorkerThread {
public:
    using Method = std::function<void(TExecThread&)>;
    // The fault hand-off gets the cycle's fault as a value of its own.
    using FaultMethod = std::function<void(TExecThread&, const PollFault&)>;

    // Constructs and starts a polling thread. Any method may be empty.
    static std::shared_ptr<TExecThread> Create(MainThreadQueue& queue, Method query, Method success,
                                               FaultMethod fault,
                                               std::chrono::milliseconds pause = kPollPause,
                                               FatalHandler onFatal = {});
    ~TExecThread() override;

    // A held thread finishes its cycle, then waits before the next exchange
    // until Resume or a stop request.
    void Hold();
    void Resume();
    bool Held() const;

    // Poll thread, inside the query: the fault this cycle's fault hand-off
    // carries. Only the poll thread touches it; the hand-off gets a copy.
    void ReportFault(PollFault fault) { fault_ = std::move(fault); }

    TExecThread(MainThreadQueue& queue, Method query, Method success, FaultMethod fault,
                std::chrono::milliseconds pause);

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    Method query_, success_;
    FaultMethod onFault_;
    PollFault fault_;
    const std::chrono::milliseconds pause_;
    mutable std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
};

}  // namespace linamp
