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
#include "protocol/Frames.h"

namespace linamp {

inline constexpr std::chrono::milliseconds kPollPause{80};

// A link error the exchange caught.
struct PollFault {
    std::string text;  // the message CheckStatus made
    OpenFailure why;   // the link's own account of it
};

// What one exchange brought back. It crosses to the main thread as a value:
// each hand-off carries its own cycle's copy, and the poll thread keeps none.
struct PollResult {
    enum class Outcome {
        None,        // a malformed reply, or an exchange cut on purpose
        Answered,    // frame holds a complete response
        Silent,      // the amplifier did not answer
        LinkFailed,  // fault says what failed
    };
    Outcome outcome = Outcome::None;
    ScreenFrame frame;
    PollFault fault;
};

class TExecThread : public WorkerThread {
public:
    // Runs on the poll thread; what it returns is handed to both hand-offs.
    using Query = std::function<PollResult(TExecThread&)>;
    using HandOff = std::function<void(TExecThread&, const PollResult&)>;

    // Constructs and starts a polling thread. Any method may be empty.
    static std::shared_ptr<TExecThread> Create(MainThreadQueue& queue, Query query, HandOff success,
                                               HandOff fault,
                                               std::chrono::milliseconds pause = kPollPause,
                                               FatalHandler onFatal = {});
    ~TExecThread() override;

    // A held thread finishes its cycle, then waits before the next exchange
    // until Resume or a stop request.
    void Hold();
    void Resume();
    bool Held() const;
    // Held and waiting: the cycle is over and no exchange is under way.
    bool Resting() const;

    TExecThread(MainThreadQueue& queue, Query query, HandOff success, HandOff fault,
                std::chrono::milliseconds pause);

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    Query query_;
    HandOff success_, onFault_;
    const std::chrono::milliseconds pause_;
    mutable std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool held_ = false;
    bool resting_ = false;
};

}  // namespace linamp
