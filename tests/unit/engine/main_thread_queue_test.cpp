/*
 * Checks how other threads reach the main thread through MainThreadQueue, with the test thread as
 * the main one. Synchronize blocks its caller until the call has run, Post queues a call and
 * returns, and Notify changes a flag that a WaitUntil predicate reads. Queued calls run when the
 * test thread enters WaitUntil or Drain, so it has to serve the queue before it joins a worker
 * that synchronizes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/MainThreadQueue.h"

namespace linamp {
namespace {

TEST(MainThreadQueue, SynchronizeRunsOnTheMainThreadAndBlocksTheCaller) {
    MainThreadQueue queue;
    const auto main = std::this_thread::get_id();
    std::atomic<int> wakes{0};
    queue.SetWaker([&] { ++wakes; });
    // Needs no lock: the test thread appends while the worker is blocked in Synchronize, and the
    // worker reads the size after that call has returned.
    std::vector<int> order;
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            queue.Synchronize([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), main);
                order.push_back(i);
            });
            // The call has run before Synchronize returns.
            EXPECT_EQ(static_cast<int>(order.size()), i + 1);
        }
        queue.Notify([&] { workerDone = true; });
    });
    // Joining first would hang, because the worker's Synchronize calls wait for this thread to run
    // them.
    queue.WaitUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // One wake for each of the three synchronized calls; the closing Notify adds none.
    EXPECT_EQ(wakes.load(), 3);
}

TEST(MainThreadQueue, OnTheMainThreadRunsAtOnceAndRethrowsOnTheWorker) {
    MainThreadQueue queue;
    bool ran = false;
    // Nobody else would serve the queue here, so a call that was queued and waited for would block
    // forever. It runs in place instead.
    queue.Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> caught{false}, done{false};
    std::thread worker([&] {
        try {
            // The exception is raised on the main thread, inside WaitUntil, and comes out of
            // Synchronize on the worker, where the catch below takes it.
            queue.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        queue.Notify([&] { done = true; });
    });
    queue.WaitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(MainThreadQueue, PostQueuesWithoutWaitingInOrderWithHandOffs) {
    MainThreadQueue queue;
    const auto main = std::this_thread::get_id();
    std::atomic<int> wakes{0};
    queue.SetWaker([&] { ++wakes; });
    std::vector<std::string> order;
    // Posted on the main thread itself: queued, not run inside Post.
    EXPECT_TRUE(queue.Post([&] { order.push_back("main"); }));
    EXPECT_TRUE(order.empty());

    // The poster never waits: it ends while the main thread runs nothing.
    std::thread poster([&] {
        for (const char* name : {"a", "b"})
            queue.Post([&, name] {
                EXPECT_EQ(std::this_thread::get_id(), main);
                order.push_back(name);
            });
    });
    // Nothing serves the queue during this join, so it returns only because Post does not wait.
    poster.join();
    EXPECT_TRUE(order.empty());

    std::atomic<bool> done{false};
    std::thread worker([&] {
        queue.Synchronize([&] { order.push_back("sync"); });
        queue.Post([&] { order.push_back("c"); });
        queue.Notify([&] { done = true; });
    });
    queue.WaitUntil([&] { return done.load(); });
    worker.join();
    // The flag can be seen while "c" is still queued, so what remains is run before the order is
    // compared.
    queue.Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"main", "a", "b", "sync", "c"}));
    // The posts "main", "a", "b" and "c" and the synchronized call make five wakes; Notify makes
    // none.
    EXPECT_EQ(wakes.load(), 5);
}

TEST(MainThreadQueue, StopPostsDropsWhatWaitsAndRefusesMoreButServesHandOffs) {
    MainThreadQueue queue;
    int ran = 0;
    auto captured = std::make_shared<int>(0);
    queue.Post([&ran, captured] { ++ran; });
    // One owner is the local variable, the other the capture inside the queued call.
    EXPECT_EQ(captured.use_count(), 2);
    queue.StopPosts();
    EXPECT_EQ(captured.use_count(), 1);  // dropped, and its captures with it
    EXPECT_FALSE(queue.Post([&] { ++ran; }));

    std::atomic<bool> handedOff{false}, done{false};
    std::thread worker([&] {
        // StopPosts refuses posts alone. Were hand-offs refused or ignored too, a worker blocked
        // here might never finish.
        queue.Synchronize([&] { handedOff = true; });
        EXPECT_FALSE(queue.Post([&] { ++ran; }));
        queue.Notify([&] { done = true; });
    });
    queue.WaitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(queue.Drain(), 0u);
    EXPECT_TRUE(handedOff);
    // Covers all three counting posts: the first was dropped while queued, the other two were
    // refused, one on each thread.
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace linamp
