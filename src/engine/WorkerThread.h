#pragma once
// Base of the two thread classes: starts running when created and is owned by
// whoever created it, who joins it. A stop request also cuts the thread's own
// sleeps short, and an exception that escapes the run is handed to the main
// thread instead of vanishing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/MainThreadQueue.h"
#include "platform/WakeableSleep.h"

namespace linamp {

class WorkerThread {
public:
    // Runs on the main thread (through a hand-off) when the run ended with
    // an exception; the thread is still alive and ends right after it.
    using FatalHandler = std::function<void(WorkerThread&, std::exception_ptr)>;

    explicit WorkerThread(MainThreadQueue& queue) : queue_(queue) {}
    // Owners join before they let go; this is the safety net.
    virtual ~WorkerThread() { StopAndJoin(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Stop request: looked at by the run between steps, and ends a sleep.
    void Terminate() {
        terminated_.store(true);
        sleep_.Wake();
        OnTerminate();
    }
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }

    // Main thread: returns once the run has ended, serving hand-offs meanwhile.
    void WaitFor() {
        queue_.WaitUntil([this] { return finished_.load(); });
    }
    // Main thread: WaitFor, then reclaim the thread.
    void Join() {
        if (!thread_.joinable()) return;
        WaitFor();
        // A hand-off served during the wait may have joined it already.
        if (thread_.joinable()) thread_.join();
    }
    // Main thread: stop request, then Join. Never from the thread itself.
    void StopAndJoin() {
        if (!thread_.joinable()) return;
        Terminate();
        Join();
    }

    // Runs fn on the main thread and waits until it has returned.
    void Synchronize(const std::function<void()>& fn) { queue_.Synchronize(fn); }

    // Sleeps for d unless a stop is requested; false when stopped.
    bool SleepFor(std::chrono::milliseconds d) { return sleep_.For(d); }

    // An exception that escaped the run.
    std::exception_ptr FatalException() const { return fatal_; }

protected:
    // Starts the run on its own thread.
    void Launch(FatalHandler onFatal) {
        thread_ = std::thread([this, onFatal = std::move(onFatal)] {
            try {
                Execute();
            } catch (...) {
                fatal_ = std::current_exception();
            }
            if (fatal_ && onFatal) {
                try {
                    queue_.Synchronize([&] { onFatal(*this, fatal_); });
                } catch (...) {
                    // The report itself failed; the thread still ends.
                }
            }
            queue_.Notify([&] { finished_.store(true); });
        });
    }

    virtual void Execute() = 0;
    virtual void OnTerminate() {}

    MainThreadQueue& queue_;

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatal_;
    WakeableSleep sleep_;
    std::thread thread_;
};

}  // namespace linamp
