#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/MainThreadQueue.h"

namespace linamp {
namespace {

TEST(MainThreadQueue, SynchronizeRunsOnTheMainThreadAndBlocksTheCaller) {
    MainThreadQueue queue;
    const auto main = std::this_thread::get_id();
    std::atomic<int> wakes{0};
    queue.SetWaker([&] { ++wakes; });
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
    queue.WaitUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(wakes.load(), 3);
}

TEST(MainThreadQueue, OnTheMainThreadRunsAtOnceAndRethrowsOnTheWorker) {
    MainThreadQueue queue;
    bool ran = false;
    queue.Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> caught{false}, done{false};
    std::thread worker([&] {
        try {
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

}  // namespace
}  // namespace linamp
