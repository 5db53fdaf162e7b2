#include "engine/ConnectionController.h"

#include <algorithm>

#include "protocol/PanelCommand.h"

namespace linamp {

namespace {

std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

}  // namespace

ConnectionController::ConnectionController(const ProgramProfile& profile, MainThreadQueue& queue,
                                           DeviceLink& link, ConnectionView& view,
                                           ConnectionTiming timing)
    : profile_(profile),
      queue_(queue),
      link_(link),
      view_(view),
      timing_(timing),
      checker_(profile),
      io_(link, checker_),
      exchange_(io_) {}

ConnectionController::~ConnectionController() {
    state_ = ConnectionState::Closing;
    StopAll();
    ReapRetired(true);
    link_.Close();
}

bool ConnectionController::IsOnline() const {
    return state_ == ConnectionState::Online || state_ == ConnectionState::Pulsing ||
           state_ == ConnectionState::Updating;
}

std::size_t ConnectionController::LiveThreads() const {
    std::size_t n = retired_.size();
    if (poll_) ++n;
    if (worker_) ++n;
    return n;
}

bool ConnectionController::ThreadsEnded() const {
    const auto ended = [](const auto& t) { return !t || t->Finished(); };
    return ended(poll_) && ended(worker_) && std::all_of(retired_.begin(), retired_.end(), ended);
}

ActionStates ConnectionController::Actions() const {
    return ActionStatesFor(profile_, state_, Polling(), frozen_, updateAllowed_, silent_);
}

void ConnectionController::SetState(ConnectionState state) {
    const bool updateOver = state_ == ConnectionState::Updating && state != state_;
    state_ = state;
    view_.StateChanged();
    if (updateOver) UpdateOver();
}

void ConnectionController::UpdateOver() {
    if (!shutdownPending_) return;
    shutdownPending_ = false;
    view_.ShutdownDue();
}

WorkerThread::FatalHandler ConnectionController::FatalHandler() {
    return [this](WorkerThread& thread, std::exception_ptr error) { OnUnexpected(thread, error); };
}

void ConnectionController::StartWorker(TFW_UpdateThread::Method work,
                                       TFW_UpdateThread::Method progress) {
    if (const auto last = worker_) last->Join();  // the last job has ended; reclaim its thread
    worker_ =
        TFW_UpdateThread::Create(queue_, std::move(work), std::move(progress), FatalHandler());
}

void ConnectionController::ReapRetired(bool all) {
    // A copy: hand-offs served while joining may change the list.
    const auto retired = retired_;
    for (const auto& t : retired) {
        if (!all && !t->Finished()) continue;
        t->Join();
        std::erase(retired_, t);
    }
}

// ---- connect ---------------------------------------------------------------

bool ConnectionController::Connect(bool hasTarget, std::function<bool()> abortRequested,
                                   OpenFailure noTarget) {
    if (state_ != ConnectionState::Offline) return false;
    ReapRetired(false);
    frozen_ = false;
    updateAllowed_ = false;
    silent_ = false;
    SetState(ConnectionState::Connecting);
    StartWorker([this, hasTarget, abort = std::move(abortRequested),
                 noTarget = std::move(noTarget)](TFW_UpdateThread& t) {
        ConnectLink(t, hasTarget, noTarget, abort);
    });
    return true;
}

void ConnectionController::ConnectLink(TFW_UpdateThread& sender, bool hasTarget,
                                       const OpenFailure& noTarget,
                                       const std::function<bool()>& abortRequested) {
    // No device configured: status 1 at once, without the attempts.
    LinkStatus st = status::InvalidHandle;
    OpenFailure why = hasTarget ? OpenFailure{} : noTarget;
    for (int attempt = 0; hasTarget && attempt < kConnectAttempts; ++attempt) {
        st = link_.Open();
        why = st == status::Ok ? OpenFailure{} : link_.LastOpenFailure();
        PostStep(sender, ConnectStep::Attempt, why);
        if (st == status::Ok) break;
        // No later attempt could do better: the box says why at once.
        if (why.lasting) break;
        // A stop request (the window closing) aborts like the wait window does.
        if (sender.Terminated() || (abortRequested && abortRequested()) ||
            !sender.SleepFor(timing_.connectPause)) {
            st = status::Aborted;
            break;
        }
    }
    PostStep(sender, ConnectStep::Halt);
    try {
        checker_.Check(st, Site::ConnectOpen);
        link_.Configure(checker_);
        // Here, before polling starts: the amplifier hears 101 before the first query.
        io_.SendCommand(cmd::NormalOperation);
        PostStep(sender, ConnectStep::Online);
    } catch (const FT_Exception& e) {
        PostStep(sender, ConnectStep::Failed);
        sender.Synchronize([this, message = std::string(e.what()), why] {
            if (state_ != ConnectionState::Closing) view_.ShowLinkError(message, why);
        });
    }
}

void ConnectionController::PostStep(TFW_UpdateThread& sender, ConnectStep step, OpenFailure why) {
    sender.Synchronize([this, step, why = std::move(why)] { OnConnectProgress(step, why); });
}

void ConnectionController::OnConnectProgress(ConnectStep step, const OpenFailure& why) {
    // A closing window shows nothing more; the link is closed after the join.
    if (state_ == ConnectionState::Closing) return;
    switch (step) {
        case ConnectStep::Online:
            frozen_ = false;
            updateAllowed_ = false;
            silent_ = false;
            state_ = ConnectionState::Online;
            view_.ConnectProgress(step);
            StartPolling();
            view_.StateChanged();
            break;
        case ConnectStep::Failed:
            state_ = ConnectionState::Offline;
            view_.ConnectProgress(step);
            view_.StateChanged();
            break;
        case ConnectStep::Attempt:
        case ConnectStep::Halt:
            view_.ConnectProgress(step);
            if (why.Known()) view_.ShowAttemptFailure(why);
            break;
    }
}

void ConnectionController::Send(std::uint8_t code) {
    if (!link_.IsOpen()) return;
    writer_.Post(code);
}

void ConnectionController::SendKey(std::uint8_t code) {
    if (!link_.IsOpen()) return;
    writer_.PostKey(code);
}

// ---- polling ---------------------------------------------------------------

void ConnectionController::StartPolling() {
    ReapRetired(false);
    poll_ = TExecThread::Create(
        queue_, [this](TExecThread&) { return exchange_.tmrQueryTimer(); },
        [this](TExecThread&, const PollResult& result) { OnQueryResult(result); },
        [this](TExecThread& t, const PollResult& result) { OnQueryFault(t, result); },
        timing_.pollPause, FatalHandler());
}

void ConnectionController::StopPollingAndWait() {
    const IoCancel cancel(link_);
    StopPollThread();
}

void ConnectionController::StopPollThread() {
    frozen_ = false;
    if (!poll_) return;
    // Cleared first: a link-fault hand-off served while we wait finds no
    // current thread and leaves the ending to us.
    const std::shared_ptr<TExecThread> thread = std::move(poll_);
    // The stop request before the resume, so a held thread never runs one
    // more exchange.
    thread->Terminate();
    thread->Resume();
    thread->Join();
}

void ConnectionController::OnQueryResult(const PollResult& result) {
    if (result.outcome != PollResult::Outcome::Answered) return;
    if (state_ == ConnectionState::Closing) return;  // the window is going: draw nothing more
    view_.ShowQueryResult(result.frame);
    SetPollOutcome(false, FirmwareUpdateAllowed(result.frame.StatusByte));
}

void ConnectionController::SetPollOutcome(bool silent, bool updateAllowed) {
    // Every cycle passes here: the actions are refreshed only when one flips.
    if (silent == silent_ && updateAllowed == updateAllowed_) return;
    silent_ = silent;
    updateAllowed_ = updateAllowed;
    view_.StateChanged();
}

void ConnectionController::OnQueryFault(TExecThread& thread, const PollResult& result) {
    if (state_ == ConnectionState::Closing) return;
    if (result.outcome == PollResult::Outcome::Silent) {
        view_.ShowSilence();
        SetPollOutcome(true, false);
    }
    if (result.outcome != PollResult::Outcome::LinkFailed) return;
    // A thread that was stopped meanwhile is somebody else's to end.
    if (poll_.get() != &thread) return;
    // The thread is blocked in this very hand-off: ask it to stop, never wait.
    thread.Terminate();
    retired_.push_back(std::move(poll_));
    GoOffline();
    view_.ShowLinkLost(result.fault.text, result.fault.why);
}

bool ConnectionController::SetFrozen(bool frozen) {
    if (state_ != ConnectionState::Online || !poll_) return false;
    frozen_ = frozen;
    if (frozen)
        poll_->Hold();
    else
        poll_->Resume();
    view_.StateChanged();
    return true;
}

// ---- disconnect, ON, update, shutdown ---------------------------------------

void ConnectionController::StopAll(const WorkerThread* running) {
    const IoCancel cancel(link_);  // held until every thread has ended
    writer_.Drop();
    writer_.WaitIdle();
    StopPollThread();
    // Local copies: a hand-off served while joining may reset the members.
    if (const auto worker = worker_) {
        if (worker.get() == running) {
            worker->Terminate();
            retired_.push_back(worker);
        } else {
            worker->StopAndJoin();
        }
        if (worker_ == worker) worker_.reset();
    }
    for (const auto& t : retired_) t->Terminate();
}

void ConnectionController::GoOffline() {
    {
        // Keys posted before the loss go nowhere; a write in progress is
        // cut, so the link is never closed under it.
        const IoCancel cancel(link_);
        writer_.Drop();
        writer_.WaitIdle();
    }
    link_.Close();
    frozen_ = false;
    updateAllowed_ = false;
    silent_ = false;
    SetState(ConnectionState::Offline);
    view_.ShowOffline();
}

bool ConnectionController::Disconnect() {
    if (state_ != ConnectionState::Online && state_ != ConnectionState::Pulsing) return false;
    StopAll();
    GoOffline();
    return true;
}

bool ConnectionController::PowerOn() {
    if (state_ != ConnectionState::Online) return false;
    StopPollingAndWait();
    // The wait served hand-offs: a link lost meanwhile has gone offline.
    if (state_ != ConnectionState::Online) return false;
    SetState(ConnectionState::Pulsing);
    StartWorker([this](TFW_UpdateThread& t) { PowerOnPulse(t); });
    return true;
}

void ConnectionController::PowerOnPulse(TFW_UpdateThread& sender) {
    PulseLines(sender);
    sender.Synchronize([this, &sender] { FinishWorkerJob(sender); });
}

void ConnectionController::PulseLines(TFW_UpdateThread& sender) {
    (void)link_.ClearDtr();
    (void)link_.SetRts();
    sender.SleepFor(timing_.pulseLength);
    // Lines back to rest even when the pulse was cut short.
    (void)link_.SetDtr();
    (void)link_.ClearRts();
}

void ConnectionController::FinishWorkerJob(TFW_UpdateThread& sender) {
    // Polling restarts only for a job nobody stopped, and only once.
    if (sender.Terminated()) return;
    if (state_ != ConnectionState::Pulsing && state_ != ConnectionState::Updating) return;
    const bool updateOver = state_ == ConnectionState::Updating;
    state_ = ConnectionState::Online;
    if (!poll_) StartPolling();
    view_.StateChanged();
    if (updateOver) UpdateOver();
}

bool ConnectionController::StopPolling() {
    if (state_ != ConnectionState::Online) return false;
    StopPollingAndWait();
    view_.StateChanged();
    return state_ == ConnectionState::Online;
}

bool ConnectionController::BeginUpdate(TFW_UpdateThread::Method work,
                                       TFW_UpdateThread::Method progress) {
    if (state_ != ConnectionState::Online) return false;
    StopPollingAndWait();
    if (state_ != ConnectionState::Online) return false;
    SetState(ConnectionState::Updating);
    StartWorker(
        [this, work = std::move(work)](TFW_UpdateThread& t) {
            // The 100 that asked for the update goes out before the transfer.
            writer_.WaitIdle();
            if (work) work(t);
            t.Synchronize([this, &t] { FinishWorkerJob(t); });
        },
        std::move(progress));
    return true;
}

bool ConnectionController::Shutdown() {
    if (state_ == ConnectionState::Updating) {
        shutdownPending_ = true;
        return false;
    }
    shutdownPending_ = false;
    if (state_ == ConnectionState::Closing) return true;
    SetState(ConnectionState::Closing);
    StopAll();
    ReapRetired(true);
    link_.Close();
    return true;
}

void ConnectionController::OnUnexpected(WorkerThread& thread, std::exception_ptr error) {
    if (state_ == ConnectionState::Closing) return;
    const std::string message = Describe(error);
    if (poll_.get() == &thread) {
        thread.Terminate();
        retired_.push_back(std::move(poll_));
    }
    StopAll(&thread);
    GoOffline();
    view_.ShowUnexpected(message);
}

}  // namespace linamp
