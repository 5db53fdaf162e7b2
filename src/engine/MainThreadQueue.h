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

    // Queues fn for the main thread without waiting for it; it runs in order
    // with the hand-offs, on the next Drain or WaitUntil. False (fn dropped)
    // once StopPosts has been called. What fn throws comes out of that Drain.
    bool Post(std::function<void()> fn);
    // The owner is going: posted calls not run yet are dropped, later ones
    // refused, so nothing posted reaches into what is being torn down.
    void StopPosts();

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
    // A hand-off (call set) or a posted job (job set).
    struct Entry {
        Call* call = nullptr;
        std::function<void()> job;
    };
    std::deque<Entry> pending_;
    bool postsStopped_ = false;
    Waker waker_;
};

}  // namespace linamp
