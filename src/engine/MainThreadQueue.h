#pragma once
// The hand-off between worker threads and the main thread.
//
// Synchronize(fn) from a worker queues fn, wakes the main thread and blocks
// until fn has run there; the queue's lock orders memory like a hand-off must.
// The main thread runs queued calls with Drain() (from its event loop, woken
// by the waker) or inside WaitUntil(), which serves hand-offs while it waits,
// so a main thread waiting for a worker never deadlocks with it and never
// spins a nested event loop.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace linamp {

class MainThreadQueue {
public:
    using Waker = std::function<void()>;

    // The constructing thread is the main thread.
    MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Called (from any thread) whenever a call is queued; the GUI posts a
    // queued Drain into its event loop here.
    void SetWaker(Waker waker);

    // Runs fn on the main thread and waits for it; rethrows what fn threw.
    // On the main thread itself fn runs at once.
    void Synchronize(const std::function<void()>& fn);

    // Main thread: runs every queued call; returns how many ran.
    std::size_t Drain();

    // Main thread: serves hand-offs until done() is true. done() is evaluated
    // under the queue's lock; whoever makes it true does so through Notify.
    void WaitUntil(const std::function<bool()>& done);
    // Applies change under the queue's lock and wakes a waiting main thread.
    void Notify(const std::function<void()>& change = {});

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

private:
    struct Call {
        const std::function<void()>* fn;
        bool done = false;
        std::exception_ptr error;
    };

    const std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call*> pending_;
    Waker waker_;
};

}  // namespace linamp
