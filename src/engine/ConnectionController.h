#pragma once
// The connection: one state value, the link, the poll thread and the one-shot
// worker, and every transition between them. Runs on the main thread; the
// window is told what to show through ConnectionView and derives its actions
// from Actions().
//
// Whoever waits for a thread here first cancels what the thread is blocked
// in (the link's I/O, a pause), so no wait outlasts one hand-off. Every
// thread is owned and joined; a poll thread retired by a link loss is kept
// until it has ended.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ActionStates.h"
#include "engine/CommandWriter.h"
#include "engine/MainThreadQueue.h"
#include "engine/PollExchange.h"
#include "engine/TExecThread.h"
#include "engine/TFW_UpdateThread.h"
#include "link/CheckStatus.h"
#include "exchange/FrameIo.h"

namespace linamp {

// The connect procedure's steps, as the worker reports them.
enum class ConnectStep {
    Attempt,  // one attempt to open has been made
    Halt,     // the attempts are over
    Online,   // opened and configured: polling starts
    Failed,   // the open or the configuration failed: offline again
};

// What the session shows; every call comes on the main thread.
class ConnectionView {
public:
    virtual ~ConnectionView() = default;
    virtual void ConnectProgress(ConnectStep step) = 0;
    // Right after the "RUN" of an attempt that failed for a known reason,
    // so the operator sees why while the attempts go on.
    virtual void ShowAttemptFailure(const OpenFailure& why) = 0;
    // A connect failed with this link error text; why: the last attempt's
    // reason (not Known() when there is none).
    virtual void ShowLinkError(const std::string& message, const OpenFailure& why) = 0;
    virtual void ShowQueryResult(const ScreenFrame& frame) = 0;
    virtual void ShowSilence() = 0;
    // The link is closed and the actions already show it: lamps out, display offline.
    virtual void ShowOffline() = 0;
    // Polling ended with this link error; the link is already closed. why:
    // what the link said of it (not Known() when it could not tell).
    virtual void ShowLinkLost(const std::string& message, const OpenFailure& why) = 0;
    // A worker ended with an exception nobody expected; already offline.
    virtual void ShowUnexpected(const std::string& message) = 0;
    // State, polling, freeze or the update rule changed: refresh the actions.
    virtual void StateChanged() = 0;
    // The update that held a Shutdown back is over: the close may go ahead.
    // Comes inside a hand-off of the update's worker, so it must not wait for it.
    virtual void ShutdownDue() {}
};

struct ConnectionTiming {
    std::chrono::milliseconds connectPause{300};
    std::chrono::milliseconds pulseLength{1000};
    std::chrono::milliseconds pollPause = kPollPause;
};

inline constexpr int kConnectAttempts = 100;

class ConnectionController {
public:
    ConnectionController(const ProgramProfile& profile, MainThreadQueue& queue, DeviceLink& link,
                         ConnectionView& view, ConnectionTiming timing = {});
    // Ends and joins every thread, whatever runs, and closes the link.
    ~ConnectionController();
    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    ConnectionState State() const { return state_; }
    bool IsOnline() const;
    bool Polling() const { return poll_ != nullptr; }
    bool Frozen() const { return frozen_; }
    bool UpdateAllowed() const { return updateAllowed_; }
    // The last poll got no answer and none has come since (online only).
    bool Silent() const { return silent_; }
    bool WorkerRunning() const { return worker_ && !worker_->Finished(); }
    // Threads that have not been joined yet, the running ones included.
    std::size_t LiveThreads() const;
    // Every thread started has ended, joined or not: none has anything more
    // to hand over.
    bool ThreadsEnded() const;
    ActionStates Actions() const;
    const std::shared_ptr<TExecThread>& PollThread() const { return poll_; }

    FrameIo& Io() { return io_; }
    // One command frame to the amplifier (link open only), written by the
    // writer's thread in the order posted: the caller never waits on the wire.
    void Send(std::uint8_t code);
    // The same for a key, which the writer drops once it is stale.
    void SendKey(std::uint8_t code);
    // Tests and benches: returns once every frame posted is on the link.
    void WaitWritten() { writer_.WaitIdle(); }

    // Offline -> Connecting. hasTarget false: status 1 at once, no attempt,
    // and the box tells noTarget. abortRequested is read on the worker after
    // each failed attempt.
    bool Connect(bool hasTarget, std::function<bool()> abortRequested,
                 OpenFailure noTarget = {});
    // Online or Pulsing -> Offline: cancel, stop, join, close.
    bool Disconnect();
    // Online -> Pulsing -> Online: the ON key's pulse on the worker. False,
    // with no worker started, when the state left Online while polling stopped.
    bool PowerOn();
    // Holds or resumes the poll thread (Online with polling only).
    bool SetFrozen(bool frozen);
    // Online only: stops polling and waits for the poll thread; the state
    // stays Online. What an update does before it starts. False when the
    // state is no longer Online once polling has stopped.
    bool StopPolling();
    // Online -> Updating: stops polling, runs work on the worker; when it
    // returns, back to Online with polling. False, with no worker started,
    // when the state left Online while polling stopped.
    bool BeginUpdate(TFW_UpdateThread::Method work, TFW_UpdateThread::Method progress = {});
    // -> Closing: cancels and joins everything, closes the link. Refused
    // (false) while an update runs, and then kept: once the update is over
    // the view hears ShutdownDue.
    bool Shutdown();
    bool ShutdownPending() const { return shutdownPending_; }

    // The worker side of the ON key: the pulse, then polling again.
    void PowerOnPulse(TFW_UpdateThread& sender);
    // The pulse alone, on the worker; a firmware update ends with it.
    void PulseLines(TFW_UpdateThread& sender);

private:
    void ConnectLink(TFW_UpdateThread& sender, bool hasTarget, const OpenFailure& noTarget,
                     const std::function<bool()>& abortRequested);
    void OnConnectProgress(ConnectStep step, const OpenFailure& why = {});
    // An attempt, with its reason handed over as a value.
    void PostStep(TFW_UpdateThread& sender, ConnectStep step, OpenFailure why = {});
    void StartPolling();
    // Cancels the link's I/O, stops and joins the poll thread, resumes I/O.
    void StopPollingAndWait();
    // The same without touching the link's I/O; the caller cancels.
    void StopPollThread();
    // What the last cycle said: answered or silent, and the update rule.
    void SetPollOutcome(bool silent, bool updateAllowed);
    void OnQueryResult(const PollResult& result);
    void OnQueryFault(TExecThread& thread, const PollResult& result);
    void OnUnexpected(WorkerThread& thread, std::exception_ptr error);
    void FinishWorkerJob(TFW_UpdateThread& sender);
    void StartWorker(TFW_UpdateThread::Method work, TFW_UpdateThread::Method progress = {});
    // Cancels the link's I/O, stops and joins the poll thread and the worker
    // (except `running`, the thread whose hand-off we are in, which is
    // retired), then lets I/O go on.
    void StopAll(const WorkerThread* running = nullptr);
    // Cuts and drops what the writer has, then closes the link.
    void GoOffline();
    void ReapRetired(bool all);
    void SetState(ConnectionState state);
    // After the state has left Updating: a Shutdown held back may go ahead.
    void UpdateOver();
    WorkerThread::FatalHandler FatalHandler();

    const ProgramProfile& profile_;
    MainThreadQueue& queue_;
    DeviceLink& link_;
    ConnectionView& view_;
    const ConnectionTiming timing_;
    StatusChecker checker_;
    FrameIo io_;
    PollExchange exchange_;
    CommandWriter writer_{io_};

    ConnectionState state_ = ConnectionState::Offline;
    bool frozen_ = false;
    bool updateAllowed_ = false;
    bool silent_ = false;
    bool shutdownPending_ = false;
    std::shared_ptr<TExecThread> poll_;
    std::shared_ptr<TFW_UpdateThread> worker_;
    std::vector<std::shared_ptr<WorkerThread>> retired_;
};

}  // namespace linamp
