#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/TExecThread.h"
#include "engine/TFW_UpdateThread.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;

// Records the cycle's steps; the main thread is the test thread.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> steps;
    void Add(std::string s) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(s));
    }
    std::vector<std::string> Steps() {
        std::lock_guard lock(mutex);
        return steps;
    }
};

TEST(TExecThread, CycleRunsQueryThenBothHandOffsOnTheMainThread) {
    MainThreadQueue queue;
    Recorder rec;
    const auto main = std::this_thread::get_id();
    std::atomic<int> cycles{0};
    auto thread = TExecThread::Create(
        queue,
        [&](TExecThread&) {
            EXPECT_NE(std::this_thread::get_id(), main);
            rec.Add("query");
        },
        [&](TExecThread&) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            rec.Add("success");
        },
        [&](TExecThread& t, const PollFault&) {
            EXPECT_EQ(std::this_thread::get_id(), main);
            rec.Add("fault");
            if (++cycles == 3) t.Terminate();
        },
        1ms);
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    const std::vector<std::string> expected{"query", "success", "fault", "query", "success",
                                            "fault", "query", "success", "fault"};
    EXPECT_EQ(rec.Steps(), expected);
}

TEST(TExecThread, StopRequestedMidCycleFinishesTheCycle) {
    MainThreadQueue queue;
    Recorder rec;
    std::atomic<bool> inQuery{false}, release{false};
    auto thread = TExecThread::Create(
        queue,
        [&](TExecThread&) {
            rec.Add("query");
            inQuery = true;
            while (!release) std::this_thread::sleep_for(1ms);
        },
        [&](TExecThread&) { rec.Add("success"); },
        [&](TExecThread&, const PollFault&) { rec.Add("fault"); }, 1ms);
    while (!inQuery) std::this_thread::sleep_for(1ms);
    thread->Terminate();
    release = true;
    thread->WaitFor();  // serves the two hand-offs of the last cycle
    EXPECT_EQ(rec.Steps(), (std::vector<std::string>{"query", "success", "fault"}));
}

TEST(TExecThread, StopWithoutWaitFromTheFaultHandOffEndsTheThread) {
    MainThreadQueue queue;
    std::shared_ptr<TExecThread> poll, retired;
    std::atomic<int> queries{0};
    poll = TExecThread::Create(
        queue, [&](TExecThread&) { ++queries; }, {},
        [&](TExecThread& t, const PollFault&) {
            // The link-failure path: the thread is blocked in this very hand-off,
            // so it is asked to stop and kept, never waited for here.
            t.Terminate();
            retired = std::move(poll);
        },
        10s);  // a pause the stop request must cut short
    queue.WaitUntil([&] { return retired && retired->Finished(); });
    retired->Join();
    EXPECT_EQ(queries.load(), 1);
}

TEST(TExecThread, HoldFinishesTheCycleAndWaitsForResumeOrStop) {
    MainThreadQueue queue;
    std::atomic<int> queries{0};
    std::atomic<bool> holdNow{false};
    auto thread = TExecThread::Create(
        queue, [&](TExecThread&) { ++queries; },
        [&](TExecThread& t) {
            if (holdNow.exchange(false)) t.Hold();
        },
        {}, 1ms);
    holdNow = true;
    queue.WaitUntil([&] { return thread->Held(); });
    const int atHold = queries.load();
    for (int i = 0; i < 20; ++i) {
        queue.Drain();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(queries.load(), atHold);  // no new cycle while held

    thread->Resume();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (queries.load() == atHold && std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(queries.load(), atHold);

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
    worker->WaitFor();
    EXPECT_EQ(worker->ProgressText, "x");
    EXPECT_TRUE(worker->FatalException() != nullptr);
}

}  // namespace
}  // namespace linamp
