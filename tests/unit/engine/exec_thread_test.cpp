/*
 * Drives TExecThread and TFW_UpdateThread through a MainThreadQueue, with the test thread playing
 * the main thread. Work runs on the created thread, and its hand-offs run on the test thread while
 * that sits in WaitFor or WaitUntil, so a test has to enter one of these for a cycle to get on.
 * State touched from both sides is atomic, locked, or changed inside the queue's Notify. The
 * callbacks capture locals by reference, so each test brings its thread to an end before it
 * returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "LinkProbe.h"
#include "engine/TExecThread.h"
#include "engine/TFW_UpdateThread.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;

// Records the cycle's steps; the main thread is the test thread.
struct Recorder {
    // Queries are recorded on the poll thread and hand-offs on the test thread, so both reach the
    // vector.
    std::mutex mutex;
    std::vector<std::string> steps;
    void Add(std::string s) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(s));
    }
    // Returns a copy taken under the lock, so the caller can compare it without holding anything.
    std::vector<std::string> Steps() {
        std::lock_guard lock(mutex);
        return steps;
    }
};

// A result that says which cycle made it.
PollResult Cycle(int n) {
    // The number goes into the status byte, the whole buffer and the fault text, so parts of two
    // cycles mixed together would disagree. It has to fit a byte: above 255 the text and the
    // status byte would differ.
    PollResult result;
    result.outcome = PollResult::Outcome::Answered;
    result.frame.StatusByte = static_cast<std::uint8_t>(n);
    result.frame.ReceiveBuffer.fill(static_cast<std::uint8_t>(n));
    result.fault.text = std::to_string(n);
    return result;
}

// Turns a result into one comparable string: an intact second cycle gives "success 2". A buffer
// byte that differs from the status byte adds " torn", and a fault text from another cycle adds "
// stray fault", so one list comparison checks order and content together.
std::string Seen(const char* step, const PollResult& r) {
    const bool whole = std::all_of(r.frame.ReceiveBuffer.begin(), r.frame.ReceiveBuffer.end(),
                                   [&](std::uint8_t b) { return b == r.frame.StatusByte; });
    return std::string(step) + " " + std::to_string(r.frame.StatusByte) + (whole ? "" : " torn") +
           (r.fault.text == std::to_string(r.frame.StatusByte) ? "" : " stray fault");
}

TEST(TExecThread, EachCycleHandsItsOwnResultToBothHandOffsOnTheMainThread) {
    MainThreadQueue queue;
    Recorder rec;
    const auto main = std::this_thread::get_id();
    int made = 0;  // the poll thread's alone
    std::atomic<int> cycles{0};
    auto thread = TExecThread::Create(
        queue,
        [&](TExecThread&) {
            EXPECT_NE(std::this_thread::get_id(), main);
            rec.Add("query");
            return Cycle(++made);
        },
        [&](TExecThread&, const PollResult& r) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            rec.Add(Seen("success", r));
        },
        [&](TExecThread& t, const PollResult& r) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            rec.Add(Seen("fault", r));
            // The stop comes from the last hand-off of the third cycle, so the expected list ends
            // on a whole cycle.
            if (++cycles == 3) t.Terminate();
        },
        1ms);
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    const std::vector<std::string> expected{"query", "success 1", "fault 1",
                                            "query", "success 2", "fault 2",
                                            "query", "success 3", "fault 3"};
    EXPECT_EQ(rec.Steps(), expected);
}

TEST(TExecThread, StopRequestedMidCycleFinishesTheCycle) {
    MainThreadQueue queue;
    Recorder rec;
    bool inQuery = false;  // under the queue's lock
    // Keeps the query blocked until the stop has been requested, which makes the stop land in
    // mid-cycle on every run.
    std::promise<void> release;
    auto thread = TExecThread::Create(
        queue,
        [&, released = release.get_future().share()](TExecThread&) {
            rec.Add("query");
            queue.Notify([&] { inQuery = true; });
            released.wait();
            return PollResult{};
        },
        [&](TExecThread&, const PollResult&) { rec.Add("success"); },
        [&](TExecThread&, const PollResult&) { rec.Add("fault"); }, 1ms);
    queue.WaitUntil([&] { return inQuery; });
    // The stop must come before the release. The other way round, the cycle could end and a second
    // query start before the stop was seen.
    thread->Terminate();
    release.set_value();
    thread->WaitFor();  // serves the two hand-offs of the last cycle
    EXPECT_EQ(rec.Steps(), (std::vector<std::string>{"query", "success", "fault"}));
}

TEST(TExecThread, StopWithoutWaitFromTheFaultHandOffEndsTheThread) {
    MainThreadQueue queue;
    // The hand-off moves the thread from poll to retired, so the object stays owned while its own
    // callback is still running. Both pointers are used on the test thread alone.
    std::shared_ptr<TExecThread> poll, retired;
    std::atomic<int> queries{0};
    poll = TExecThread::Create(
        queue,
        [&](TExecThread&) {
            ++queries;
            return PollResult{};
        },
        {},
        [&](TExecThread& t, const PollResult&) {
            // The link-failure path: the thread is blocked in this very hand-off,
            // so it is asked to stop and kept, never waited for here.
            t.Terminate();
            retired = std::move(poll);
        },
        10s);  // a pause the stop request must cut short
    // retired is null until the hand-off has run, hence the test before the call to Finished.
    queue.WaitUntil([&] { return retired && retired->Finished(); });
    retired->Join();
    // A single query shows that the stop ended the loop before another cycle.
    EXPECT_EQ(queries.load(), 1);
}

TEST(TExecThread, HoldFinishesTheCycleAndWaitsForResumeOrStop) {
    MainThreadQueue queue;
    int queries = 0;  // under the queue's lock
    // Reads the counter inside Notify, under the same lock as the poll thread's increment.
    const auto count = [&] {
        int n = 0;
        queue.Notify([&] { n = queries; });
        return n;
    };
    std::atomic<bool> holdNow{false};
    auto thread = TExecThread::Create(
        queue,
        [&](TExecThread&) {
            queue.Notify([&] { ++queries; });
            return PollResult{};
        },
        [&](TExecThread& t, const PollResult&) {
            // exchange clears the request as it reads it, so the cycles after Resume do not hold
            // the thread again.
            if (holdNow.exchange(false)) t.Hold();
        },
        {}, 1ms);
    holdNow = true;
    queue.WaitUntil([&] { return thread->Held(); });
    // Cycles may have run before the hold was requested, so the count is sampled here and not
    // assumed to be 1.
    const int atHold = count();
    // Held already answers true once the hold is requested; Resting follows when the thread has
    // finished its cycle and stands still. The count is compared after that, when a surplus query
    // would have shown.
    ASSERT_TRUE(test::Within(test::kWaitPatience, [&] { return thread->Resting(); }));
    EXPECT_EQ(count(), atHold) << "a held thread began another exchange";

    thread->Resume();
    queue.WaitUntil([&] { return queries > atHold; });
    EXPECT_FALSE(thread->Resting());

    thread->Hold();
    thread->Terminate();  // a stop ends a held thread without another cycle
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
}

TEST(TFW_UpdateThread, PostProgressHandsEachTextToTheMainThreadInOrder) {
    MainThreadQueue queue;
    std::vector<std::string> seen;
    auto worker = TFW_UpdateThread::Create(
        queue,
        [](TFW_UpdateThread& t) {
            t.PostProgress("RUN");
            t.PostProgress("HALT");
            // ProgressText is a single field that each post overwrites. Three different texts in
            // the list mean that every hand-off ran before the next post replaced the text.
            t.PostProgress("DONE");
        },
        [&](TFW_UpdateThread& t) { seen.push_back(t.ProgressText); });
    worker->WaitFor();
    EXPECT_EQ(seen, (std::vector<std::string>{"RUN", "HALT", "DONE"}));
}

TEST(TFW_UpdateThread, ExceptionEndsTheRunQuietly) {
    MainThreadQueue queue;
    auto worker = TFW_UpdateThread::Create(queue, [](TFW_UpdateThread& t) {
        t.PostProgress("x");  // no progress hand-off: only stored
        throw std::logic_error("escaped");
    });
    // WaitFor returns normally although the body threw; the exception is kept for FatalException,
    // and the text posted before it survives.
    worker->WaitFor();
    EXPECT_EQ(worker->ProgressText, "x");
    EXPECT_TRUE(worker->FatalException() != nullptr);
}

}  // namespace
}  // namespace linamp
