#pragma once
// Base of the two thread classes: starts running when created, keeps itself
// alive until its run has ended (free-on-terminate), and can be waited for on
// the main thread while hand-offs keep being served.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "core/MainThreadQueue.h"

namespace linamp {

class WorkerThread {
public:
    explicit WorkerThread(MainThreadQueue& queue) : queue_(queue) {}
    virtual ~WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void Terminate() {
        terminated_.store(true);
        OnTerminate();
    }
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }

    // Main thread: returns once the run has ended, serving hand-offs meanwhile.
    void WaitFor() {
        queue_.WaitUntil([this] { return finished_.load(); });
    }

    // Runs fn on the main thread and waits until it has returned.
    void Synchronize(const std::function<void()>& fn) { queue_.Synchronize(fn); }

    // An exception that escaped the run (the thread ends quietly with it).
    std::exception_ptr FatalException() const { return fatal_; }

protected:
    // Starts the run on its own thread; the thread holds self until it ends.
    static void Launch(std::shared_ptr<WorkerThread> self) {
        std::thread([self]() mutable {
            try {
                self->Execute();
            } catch (...) {
                self->fatal_ = std::current_exception();
            }
            self->queue_.Notify([&] { self->finished_.store(true); });
        }).detach();
    }

    virtual void Execute() = 0;
    virtual void OnTerminate() {}

    MainThreadQueue& queue_;

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatal_;
};

}  // namespace linamp
