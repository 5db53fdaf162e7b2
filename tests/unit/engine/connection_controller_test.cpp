/*
 * Drives the connection state machine over a scripted link, with the test's own thread standing in
 * for the window's main thread. The poll thread and the workers hand their results to a queue, and
 * these reach the recording view only while the test drains that queue, so waiting for a state
 * means serving the queue meanwhile. Tests then compare the state, the running threads and the
 * allowed actions with the event log and with the link's log of calls. Stopping calls such as
 * Disconnect and Shutdown are checked right after they return, with no serving in between.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "LinkProbe.h"
#include "ScriptedLink.h"
#include "engine/ConnectionController.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using S = ConnectionState;

// Records what the window would show; every call must come on the main thread.
struct RecordingView : ConnectionView {
    explicit RecordingView(MainThreadQueue& q) : queue(q) {}
    void Note(const std::string& what) {
        // Runs on whichever thread made the call, so a view call made straight from a worker fails
        // here under the event's own name.
        EXPECT_TRUE(queue.IsMainThread()) << what;
        events.push_back(what);
    }
    // The steps under the words the worker used to hand over.
    void ConnectProgress(ConnectStep step) override {
        // Indexed by the enumerator's value: the words must stay in the order of ConnectStep, and
        // a new step needs a word here.
        static const char* const kWords[] = {"RUN", "HALT", "DONE", "EXCEPT"};
        Note(kWords[static_cast<int>(step)]);
    }
    void ShowAttemptFailure(const OpenFailure& why) override { Note("why: " + why.reason); }
    // The message goes into the log and the reason into lastWhy, because the log holds plain
    // strings and tests compare the whole OpenFailure.
    void ShowLinkError(const std::string& m, const OpenFailure& why) override {
        Note("link error: " + m);
        lastWhy = why;
    }
    void ShowQueryResult(const ScreenFrame& f) override {
        Note("frame");
        lastStatus = f.StatusByte;
    }
    void ShowSilence() override { Note("silence"); }
    void ShowOffline() override { Note("offline"); }
    void ShowLinkLost(const std::string& m, const OpenFailure&) override {
        Note("link lost: " + m);
    }
    void ShowUnexpected(const std::string& m) override { Note("unexpected: " + m); }
    // Left out of the log on purpose of order: tests read events.back() as the last thing shown,
    // and a state change noted here would take that place.
    void StateChanged() override {}
    void ShutdownDue() override { Note("shutdown due"); }

    // Matches whole entries, not parts: "why: no device" does not count an entry with more text
    // after it.
    int Count(const std::string& what) const {
        return static_cast<int>(std::count(events.begin(), events.end(), what));
    }

    MainThreadQueue& queue;
    std::vector<std::string> events;
    std::uint8_t lastStatus = 0;
    OpenFailure lastWhy;
};

// The controller is declared last, so it is destroyed first: its threads still use the queue, the
// link, the view and the atomic flags while it ends them.
struct ControllerFixture {
    explicit ControllerFixture(const ProgramProfile& p = UsbProfile())
        : profile(p), view(queue), controller(p, queue, link, view, {2ms, 200ms, 5ms}) {
        // The simulated amplifier: only the query frame gets a reply, and only while answer is
        // set. Other frames are logged by the link and stay unanswered. It runs on the thread that
        // writes, which is why the flags it reads are atomic.
        link.OnWrite = [this](const Bytes& frame) {
            if (frame == Bytes(kQueryFrame.begin(), kQueryFrame.end()) && answer)
                link.Feed(BuildResponseFrame(status, Bytes(360, 0x21)));
        };
    }

    // Serves hand-offs as the event loop would, until pred holds.
    bool Serve(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before anything is drained, so one that already holds returns at
        // once and leaves queued hand-offs where they are.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Without this a thread waiting in a hand-off would never go on, and the condition
            // would run into the time limit.
            queue.Drain();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool ConnectOnline() {
        // Waits for the worker's end too, since it outlives the hand-off that sets Online. The
        // frame count runs from the start of the fixture, so on a second connect an earlier frame
        // already satisfies it.
        return controller.Connect(true, {}) && Serve([&] {
                   return controller.State() == S::Online && view.Count("frame") > 0 &&
                          !controller.WorkerRunning();
               });
    }

    // The row's three facts: state, which threads exist, action states.
    void Expect(S state, bool polling, bool worker, const char* row) {
        // Compared as names so that a failure prints words and not enumerator numbers.
        EXPECT_EQ(StateName(controller.State()), std::string(StateName(state))) << row;
        EXPECT_EQ(controller.Polling(), polling) << row;
        EXPECT_EQ(controller.WorkerRunning(), worker) << row;
        // The expected actions come from the same function the table test covers, fed with the
        // controller's own flags. This checks that the controller passes its current state on, not
        // the table itself.
        EXPECT_EQ(controller.Actions(),
                  ActionStatesFor(profile, state, polling, controller.Frozen(),
                                  controller.UpdateAllowed(), controller.Silent()))
            << row;
    }

    const ProgramProfile& profile;
    MainThreadQueue queue;
    test::ScriptedLink link;
    RecordingView view;
    std::atomic<bool> answer{true};
    std::atomic<std::uint8_t> status{0xF8};
    std::atomic<bool> explode{false};
    ConnectionController controller;
};

TEST(ConnectionController, ConnectPollSilenceLinkLossOffline) {
    ControllerFixture f;
    f.Expect(S::Offline, false, false, "start");
    EXPECT_FALSE(f.controller.Actions().close);

    ASSERT_TRUE(f.ConnectOnline());
    f.Expect(S::Online, true, false, "online");
    EXPECT_TRUE(f.controller.Actions().loadUpdate) << "0xF8 allows an update";
    // The first frame on the link comes from the connect, ahead of any poll query: its code 0x65
    // is 101 in decimal.
    EXPECT_EQ(f.link.Writes().front(), (Bytes{0x55, 0x55, 0x55, 0x01, 0x65, 0x65}));

    // The queries still go out but nothing comes back. Missing replies are silence, not a link
    // loss: the state stays Online, polling goes on, and one answer clears the flag.
    f.answer = false;
    ASSERT_TRUE(f.Serve([&] { return f.view.Count("silence") > 0; }));
    f.Expect(S::Online, true, false, "silent cycle");
    EXPECT_TRUE(f.controller.Silent());
    EXPECT_FALSE(f.controller.Actions().loadUpdate);
    EXPECT_FALSE(f.controller.Actions().keys);
    EXPECT_TRUE(f.controller.Actions().on);
    f.answer = true;
    ASSERT_TRUE(f.Serve([&] { return !f.controller.Silent(); }));
    f.Expect(S::Online, true, false, "answered again");
    EXPECT_TRUE(f.controller.Actions().keys);

    // A read that fails with an error, unlike one that brings nothing, ends the connection without
    // any call from the test.
    f.link.FailReads(status::IoError);
    ASSERT_TRUE(f.Serve([&] { return f.controller.State() == S::Offline; }));
    f.Expect(S::Offline, false, false, "link loss");
    // The message is the last event, so the view has already been told it is offline when the
    // message appears.
    EXPECT_EQ(f.view.events.back(), "link lost: FATAL ERROR ON USB LINK...  #[1141]");
    EXPECT_EQ(f.view.Count("offline"), 1);
    EXPECT_FALSE(f.link.IsOpen());
    const auto calls = f.link.Calls();
    EXPECT_EQ(calls[calls.size() - 2].op, "CyclePort");
    // A USB port reset may take a while: never on the main thread.
    EXPECT_NE(calls[calls.size() - 2].thread, std::this_thread::get_id());
    EXPECT_EQ(calls.back().op, "Close");
}

TEST(ConnectionController, ConnectAbortedFromTheWaitWindow) {
    ControllerFixture f;
    // Each attempt fails, so the worker keeps trying until the callback tells it to stop. The
    // callback's flag is atomic because the test sets it while the worker is running.
    f.link.SetOpenStatus(status::DeviceNotFound);
    std::atomic<bool> abort{false};
    ASSERT_TRUE(f.controller.Connect(true, [&] { return abort.load(); }));
    f.Expect(S::Connecting, false, true, "connecting");
    EXPECT_FALSE(f.controller.Connect(true, {})) << "one connect at a time";
    ASSERT_TRUE(f.Serve([&] { return f.view.Count("RUN") >= 2; }));
    abort = true;
    ASSERT_TRUE(f.Serve([&] { return !f.controller.WorkerRunning(); }));
    f.Expect(S::Offline, false, false, "aborted");
    EXPECT_EQ(f.view.events.back(), "link error: PROCESS ABORTED...  #[1022]");
    // Fewer attempts than the limit show that the abort ended the loop, not the attempts running
    // out.
    EXPECT_LT(f.view.Count("RUN"), kConnectAttempts);
}

TEST(ConnectionController, EachFailedAttemptHandsItsReasonOverAtOnceAndTheBoxGetsTheLast) {
    ControllerFixture f;
    f.link.SetOpenStatus(status::DeviceNotOpened, {"node: held by PID 7 (minicom)", "close it"});
    // Recorded as the hand-off runs: the worker waits in it, so the count is
    // the number of attempts made when the reason reached the window.
    std::vector<int> opensAtReason;
    struct CountingView : RecordingView {
        using RecordingView::RecordingView;
        std::function<void()> onWhy;
        void ShowAttemptFailure(const OpenFailure& why) override {
            RecordingView::ShowAttemptFailure(why);
            onWhy();
        }
    };
    CountingView view(f.queue);
    view.onWhy = [&] {
        // Counts the Open calls logged so far. A reason handed over only at the end of the connect
        // would give the final count each time instead of 1, 2, 3, 4.
        int opens = 0;
        for (const auto& c : f.link.Calls()) opens += c.op == "Open";
        opensAtReason.push_back(opens);
    };
    // A second controller on the fixture's queue and link, because the fixture's own one is tied
    // to the plain view. That one stays idle here, so the link has one user.
    ConnectionController controller(f.profile, f.queue, f.link, view, {2ms, 200ms, 5ms});
    std::atomic<int> attempts{0};
    // The expected values fit one call after each failed attempt: calls 1 and 2 change nothing,
    // call 3 switches the reason, attempt 4 fails with "no device", and call 4 returns true and
    // aborts.
    ASSERT_TRUE(controller.Connect(true, [&] {
        // The last attempt tells something else: the box must carry that one.
        if (++attempts == 3) f.link.SetOpenStatus(status::DeviceNotFound, {"no device", ""});
        return attempts > 3;
    }));
    ASSERT_TRUE(f.Serve([&] { return !controller.WorkerRunning(); }));
    EXPECT_EQ(opensAtReason, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_GE(view.events.size(), 3u);
    EXPECT_EQ(view.events[0], "RUN");
    EXPECT_EQ(view.events[1], "why: node: held by PID 7 (minicom)");
    EXPECT_EQ(view.Count("why: no device"), 1);
    EXPECT_EQ(view.events.back(), "link error: PROCESS ABORTED...  #[1022]");
    EXPECT_EQ(view.lastWhy, (OpenFailure{"no device", ""}));

    // No device configured: no attempt, and the box says why.
    view.events.clear();
    // Connect still returns true without a device: the refusal arrives as a link error through the
    // worker, carrying the reason given here.
    ASSERT_TRUE(controller.Connect(false, {}, {"no COM port is chosen", "choose one"}));
    ASSERT_TRUE(f.Serve([&] { return !controller.WorkerRunning(); }));
    EXPECT_EQ(view.Count("RUN"), 0);
    EXPECT_EQ(view.events.back(), "link error: CAN'T OPEN USB LINK...  #[1022]");
    EXPECT_EQ(view.lastWhy, (OpenFailure{"no COM port is chosen", "choose one"}));

    // A success tells nothing.
    view.events.clear();
    f.link.SetOpenStatus(status::Ok);
    ASSERT_TRUE(controller.Connect(true, {}));
    ASSERT_TRUE(f.Serve([&] { return controller.State() == S::Online; }));
    // The link reported failures earlier in this test, so this also shows that no old reason is
    // brought up again by a connect that works.
    for (const auto& e : view.events) EXPECT_FALSE(e.starts_with("why")) << e;
}

TEST(ConnectionController, OnThenDisconnectThenConnect) {
    ControllerFixture f(SerialProfile());
    ASSERT_TRUE(f.ConnectOnline());
    ASSERT_TRUE(f.controller.PowerOn());
    f.Expect(S::Pulsing, false, true, "pulsing");
    EXPECT_FALSE(f.controller.Actions().on) << "a second pulse can't start";
    EXPECT_FALSE(f.controller.Actions().open);

    // Disconnect within the pulse: the pulse is cut short, nothing polls again.
    ASSERT_TRUE(f.controller.Disconnect());
    // Checked without serving the queue first: Disconnect itself has to end the pulse worker
    // before it returns.
    f.Expect(S::Offline, false, false, "disconnect during the pulse");
    EXPECT_FALSE(f.link.IsOpen());

    // Connect acts at once.
    ASSERT_TRUE(f.ConnectOnline());
    f.Expect(S::Online, true, false, "connected again");
    std::vector<std::string> lines;
    for (const auto& c : f.link.Calls())
        if (c.op.ends_with("Dtr") || c.op.ends_with("Rts")) lines.push_back(c.op);
    // The second pair is there although the pulse was cut short: the lines go back to their
    // resting levels before the link closes. One list of four also means that there was one pulse.
    EXPECT_EQ(lines, (std::vector<std::string>{"ClearDtr", "SetRts", "SetDtr", "ClearRts"}));
}

TEST(ConnectionController, OnPulseEndsWithANewPollThread) {
    ControllerFixture f;
    ASSERT_TRUE(f.ConnectOnline());
    // Kept as a copy, so that it still names the old thread when it is compared after the pulse.
    const auto before = f.controller.PollThread();
    ASSERT_TRUE(f.controller.PowerOn());
    EXPECT_TRUE(before->Finished()) << "polling was stopped before the pulse";
    // The worker ends right after the hand-off that brought the state back.
    ASSERT_TRUE(f.Serve(
        [&] { return f.controller.State() == S::Online && !f.controller.WorkerRunning(); }));
    f.Expect(S::Online, true, false, "after the pulse");
    EXPECT_NE(f.controller.PollThread(), before);
}

TEST(ConnectionController, ShutdownFromEveryBusyState) {
    struct Case {
        const char* name;
        // Returns void because the ASSERT macros need it. A failed one leaves only the lambda, and
        // the loop below still goes on to Shutdown.
        std::function<void(ControllerFixture&)> reach;
    };
    const Case cases[] = {
        {"during connect",
         [](ControllerFixture& f) {
             f.link.SetOpenStatus(status::DeviceNotFound);
             f.controller.Connect(true, {});
             ASSERT_TRUE(f.Serve([&] { return f.view.Count("RUN") > 0; }));
         }},
        {"during the pulse",
         [](ControllerFixture& f) {
             ASSERT_TRUE(f.ConnectOnline());
             f.controller.PowerOn();
         }},
        {"right after a link loss",
         [](ControllerFixture& f) {
             ASSERT_TRUE(f.ConnectOnline());
             f.link.FailReads(status::IoError);
             ASSERT_TRUE(f.Serve([&] { return f.controller.State() == S::Offline; }));
         }},
        {"while frozen",
         [](ControllerFixture& f) {
             ASSERT_TRUE(f.ConnectOnline());
             // A frozen display keeps its poll thread, which holds instead of ending, so Shutdown
             // has a thread to stop here as well.
             f.controller.SetFrozen(true);
         }},
        {"during a stalled read",
         [](ControllerFixture& f) {
             ASSERT_TRUE(f.ConnectOnline());
             f.link.HoldReads(true);
             ASSERT_TRUE(f.Serve([&] { return f.link.ReadWaiting(); }));
         }},
    };
    for (const auto& c : cases) {
        ControllerFixture f;
        c.reach(f);
        // Remembers where the log stood, so that only events added by Shutdown are searched; some
        // cases log failures on their way to the state.
        const auto boxes = f.view.events.size();
        // The queue is not served around this call. A thread that is waiting for the main thread
        // has to be released by Shutdown itself, or both would wait for each other.
        ASSERT_TRUE(f.controller.Shutdown()) << c.name;
        f.Expect(S::Closing, false, false, c.name);
        EXPECT_EQ(f.controller.LiveThreads(), 0u) << c.name;
        EXPECT_FALSE(f.link.IsOpen()) << c.name;
        for (auto e = f.view.events.begin() + boxes; e != f.view.events.end(); ++e)
            EXPECT_EQ(e->find("error"), std::string::npos) << c.name << ": " << *e;
    }
}

TEST(ConnectionController, DisconnectCancelsAStalledReadAndClosesAfterIt) {
    ControllerFixture f(SerialProfile());
    ASSERT_TRUE(f.ConnectOnline());
    f.link.HoldReads(true);  // a reply that stops part-way and never goes on
    // Makes sure the poll thread is really inside the read. Otherwise Disconnect could catch it
    // between two cycles, and the cancel would not be tested.
    ASSERT_TRUE(f.Serve([&] { return f.link.ReadWaiting(); }));
    ASSERT_TRUE(f.controller.Disconnect());
    f.Expect(S::Offline, false, false, "disconnected");
    const auto calls = f.link.Calls();
    EXPECT_EQ(calls.back().op, "Close");
    EXPECT_EQ(calls[calls.size() - 2].op, "Read") << "closed under a running exchange";
    EXPECT_EQ(f.view.Count("offline"), 1);
    EXPECT_FALSE(f.link.IoCancelled()) << "the next connect must be able to read";
    // A read cut by the user's own Disconnect must not be reported as a lost link.
    for (const auto& e : f.view.events) EXPECT_EQ(e.find("link lost"), std::string::npos);
}

TEST(ConnectionController, HeldThreadStoppedRunsNoFurtherExchange) {
    ControllerFixture f;
    ASSERT_TRUE(f.ConnectOnline());
    ASSERT_TRUE(f.controller.SetFrozen(true));
    EXPECT_TRUE(f.controller.Actions().save);
    // The cycle under way ends; the thread holds.
    ASSERT_TRUE(f.Serve([&] {
        const auto& poll = f.controller.PollThread();
        return poll && poll->Resting();
    }));
    // Taken only once the thread rests, since a cycle still under way could add a query of its
    // own. The equal count afterwards shows that waking the thread to stop it does not start
    // another cycle.
    const auto queries = f.link.Writes().size();
    ASSERT_TRUE(f.controller.Disconnect());
    EXPECT_EQ(f.link.Writes().size(), queries);
    EXPECT_FALSE(f.controller.Frozen());
    EXPECT_FALSE(f.controller.Actions().save) << "no still image to save while offline";
}

TEST(ConnectionController, UnexpectedExceptionsGiveOneReportAndTheOfflineState) {
    struct Case {
        const char* name;
        std::function<void(ControllerFixture&)> arm;
    };
    const Case cases[] = {
        {"poll thread",
         [](ControllerFixture& f) {
             // The hook goes in before the connect, while no thread is using the link, and stays
             // quiet until explode is set. That way the connect succeeds and the exception hits
             // the poll thread.
             f.link.OnDriverRead = [&f] {
                 if (f.explode) throw std::runtime_error("driver exploded");
             };
             ASSERT_TRUE(f.ConnectOnline());
             f.explode = true;
         }},
        {"connect worker",
         [](ControllerFixture& f) {
             // Replaces the fixture's replies before any thread starts, so the first frame the
             // connect writes throws inside the worker.
             f.link.OnWrite = [](const Bytes&) { throw std::runtime_error("driver exploded"); };
             f.controller.Connect(true, {});  // the 101 frame goes out in DONE
         }},
        {"update worker",
         [](ControllerFixture& f) {
             ASSERT_TRUE(f.ConnectOnline());
             f.controller.BeginUpdate(
                 [](TFW_UpdateThread&) { throw std::runtime_error("driver exploded"); });
         }},
    };
    for (const auto& c : cases) {
        ControllerFixture f;
        c.arm(f);
        ASSERT_TRUE(f.Serve([&] { return f.view.Count("unexpected: driver exploded") == 1; }))
            << c.name;
        ASSERT_TRUE(f.Serve([&] { return !f.controller.WorkerRunning(); })) << c.name;
        f.Expect(S::Offline, false, false, c.name);
        EXPECT_FALSE(f.link.IsOpen()) << c.name;
        // Every thread has ended: none is left to report again.
        ASSERT_TRUE(f.Serve([&] { return f.controller.ThreadsEnded(); })) << c.name;
        // Delivers whatever the ended threads may have left in the queue, so that a second report
        // would be counted on the next line.
        f.queue.Drain();
        EXPECT_EQ(f.view.Count("unexpected: driver exploded"), 1) << c.name;
    }
}

TEST(ConnectionController, EndingWhileTheUpdateWorkerWaitsInAReadCancelsIt) {
    // The window's last resort (its destructor): the update worker, blocked in
    // a read, must be cut loose by the cancel and joined.
    MainThreadQueue queue;
    test::ScriptedLink link;
    RecordingView view(queue);
    // Held by pointer so the test can destroy it at a chosen moment, while the queue, link and
    // view are still alive.
    auto controller = std::make_unique<ConnectionController>(UsbProfile(), queue, link, view,
                                                             ConnectionTiming{2ms, 200ms, 5ms});
    link.OnWrite = [&](const Bytes&) { link.Feed(BuildResponseFrame(0xF8, Bytes(360, 0x21))); };
    ASSERT_TRUE(controller->Connect(true, {}));
    while (controller->State() != S::Online) queue.Drain();
    // The hold may catch the poll thread first. BeginUpdate stops polling, so the waiting read
    // looked for below is the update worker's.
    link.HoldReads(true);
    std::atomic<LinkStatus> readStatus{-1};
    ASSERT_TRUE(controller->BeginUpdate([&](TFW_UpdateThread&) {
        std::uint8_t ack[6];
        std::uint32_t got = 0;
        readStatus = link.Read(ack, sizeof ack, got);
    }));
    ASSERT_TRUE(test::Within(test::kWaitPatience, [&] { return link.ReadWaiting(); }));
    controller.reset();
    // Read straight after the reset with no further wait, so the destructor must have joined the
    // worker. The status shows that the read was cancelled and not let go with data.
    EXPECT_EQ(readStatus.load(), status::Cancelled);
    EXPECT_FALSE(link.IsOpen());
}

TEST(ConnectionController, UpdateStopsPollingAndReturnsOnline) {
    ControllerFixture f(SerialProfile());
    ASSERT_TRUE(f.ConnectOnline());
    // Keeps the update running until the test sets it. The future is shared because the work is
    // handed over as a copyable function, and a plain future can't be copied.
    std::promise<void> finish;
    ASSERT_TRUE(f.controller.BeginUpdate(
        [done = finish.get_future().share()](TFW_UpdateThread&) { done.wait(); }));
    f.Expect(S::Updating, false, true, "updating");
    EXPECT_FALSE(f.controller.Shutdown()) << "closing waits for the update";
    // Asking again while the update runs changes nothing: a single "shutdown due" is expected at
    // the end.
    EXPECT_FALSE(f.controller.Shutdown());
    EXPECT_TRUE(f.controller.ShutdownPending());
    finish.set_value();
    ASSERT_TRUE(f.Serve(
        [&] { return f.controller.State() == S::Online && !f.controller.WorkerRunning(); }));
    f.Expect(S::Online, true, false, "after the update");
    // The close asked for meanwhile is the view's to carry out, once.
    EXPECT_EQ(f.view.Count("shutdown due"), 1);
    // The pending request ends with the notice to the view. The controller is back online and
    // closes only when Shutdown is called again, which now succeeds.
    EXPECT_FALSE(f.controller.ShutdownPending());
    ASSERT_TRUE(f.controller.Shutdown());
    f.Expect(S::Closing, false, false, "closed");
}

// A firmware update stops polling before it starts and ends with the pulse;
// the actions stay locked until its work has returned.
TEST(ConnectionController, UpdatePulsesAtItsEndAndStaysUpdatingUntilItsWorkReturns) {
    ControllerFixture f(SerialProfile());
    ASSERT_TRUE(f.ConnectOnline());
    ASSERT_TRUE(f.controller.StopPolling());
    // StopPolling ends the thread but not the connection, so the state stays Online with neither
    // thread running.
    f.Expect(S::Online, false, false, "polling stopped, still online");
    // Starts at a value the test does not expect, so a hand-off that never ran would show up.
    S afterPulse = S::Offline;
    ASSERT_TRUE(f.controller.BeginUpdate([&](TFW_UpdateThread& t) {
        // The pulse runs on the update's own worker, and the state is then read on the main thread
        // through Synchronize, before the work returns.
        f.controller.PulseLines(t);
        t.Synchronize([&] { afterPulse = f.controller.State(); });
    }));
    ASSERT_TRUE(f.Serve(
        [&] { return f.controller.State() == S::Online && !f.controller.WorkerRunning(); }));
    // After PowerOn the end of the pulse brings Online back. Inside an update it must not, or the
    // actions would unlock while the work is still running.
    EXPECT_EQ(afterPulse, S::Updating);
    f.Expect(S::Online, true, false, "after the update");
    std::vector<std::string> lines;
    for (const auto& c : f.link.Calls())
        if (c.op.find("Dtr") != std::string::npos || c.op.find("Rts") != std::string::npos)
            lines.push_back(c.op);
    EXPECT_EQ(lines, (std::vector<std::string>{"ClearDtr", "SetRts", "SetDtr", "ClearRts"}));
}

}  // namespace
}  // namespace linamp
