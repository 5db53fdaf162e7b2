/*
 * Carries functions from other threads to the main thread through one mutex-guarded deque, which
 * blocking hand-offs and posted jobs share in arrival order. A single condition variable signals
 * both ways: a new entry wakes WaitUntil, a finished call wakes its blocked caller, and each
 * waiter rechecks its own predicate.
 */
#include "engine/MainThreadQueue.h"

namespace linamp {

MainThreadQueue::MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

void MainThreadQueue::SetWaker(Waker waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

void MainThreadQueue::Synchronize(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    // Lives on the blocked caller's stack while the queue holds just a pointer to it; the wait
    // below keeps it alive until done is set.
    Call call{&fn, false, nullptr};
    Waker waker;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({&call, {}});
        // Copied under the lock but called after it is released, so a waker may call back into the
        // queue without deadlocking.
        waker = waker_;
    }
    changed_.notify_all();
    if (waker) waker();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return call.done; });
    if (call.error) std::rethrow_exception(call.error);
}

bool MainThreadQueue::Post(std::function<void()> fn) {
    Waker waker;
    {
        std::lock_guard lock(mutex_);
        if (postsStopped_) return false;
        pending_.push_back({nullptr, std::move(fn)});
        waker = waker_;
    }
    changed_.notify_all();
    if (waker) waker();
    return true;
}

void MainThreadQueue::StopPosts() {
    // Destroyed outside the lock: a job's captures may post or wait in turn.
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        postsStopped_ = true;
        std::deque<Entry> kept;
        // Hand-offs are kept in order: their callers block until done is set, so dropping one
        // would leave its thread waiting forever.
        for (Entry& e : pending_) (e.call ? kept : dropped).push_back(std::move(e));
        pending_.swap(kept);
    }
}

std::size_t MainThreadQueue::Drain() {
    std::size_t ran = 0;
    for (;;) {
        Call* call = nullptr;
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) break;
            call = pending_.front().call;
            job = std::move(pending_.front().job);
            pending_.pop_front();
        }
        if (!call) {
            ++ran;
            // The entry is already popped, so if the job throws out of Drain, the rest stay queued
            // for the next one.
            job();
            continue;
        }
        std::exception_ptr error;
        try {
            (*call->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            call->error = error;
            // The caller may return once it sees done, destroying the Call, so nothing touches
            // call after this block.
            call->done = true;
        }
        changed_.notify_all();
        ++ran;
    }
    return ran;
}

void MainThreadQueue::WaitUntil(const std::function<bool()>& done) {
    for (;;) {
        Drain();
        std::unique_lock lock(mutex_);
        if (done()) return;
        changed_.wait(lock, [&] { return !pending_.empty() || done(); });
    }
}

void MainThreadQueue::Notify(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    if (change) change();
    changed_.notify_all();
}

}  // namespace linamp
