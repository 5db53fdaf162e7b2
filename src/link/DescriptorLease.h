#pragma once
// A link's descriptor, lent to each call that blocks on it. Close takes it
// back: the calls are knocked awake, and the owner gets the descriptor to
// close only once every call has let go, so no call ever works on a closed
// descriptor or on a number the system gave out again.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace linamp {

class DescriptorLease {
public:
#ifdef _WIN32
    // A SOCKET: the wake is a socket too, so one select watches both.
    using Descriptor = std::intptr_t;
#else
    using Descriptor = int;
#endif
    struct Descriptors {
        Descriptor fd = -1;
        Descriptor wake = -1;   // what a waiting call polls besides fd
        Descriptor knock = -1;  // written to make wake readable: a pipe's other end, or wake itself
    };

    // One call's hold; empty when nothing is lent. Withdraw waits for it.
    class Use {
    public:
        explicit Use(DescriptorLease& lease);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        explicit operator bool() const { return held_.fd >= 0; }
        Descriptor fd() const { return held_.fd; }
        Descriptor wakeFd() const { return held_.wake; }

    private:
        DescriptorLease& lease_;
        Descriptors held_;
    };

    // The wake-up ahead of the descriptor: a connect under way can be
    // knocked awake before there is anything to lend.
    void SetWake(Descriptor wake, Descriptor knock);
    // Lent from now on.
    void Publish(Descriptor fd);
    // Wakes whatever waits on the wake descriptor (a pipe or an eventfd; on
    // Windows a loopback datagram socket connected to itself).
    void Knock();
    // Reads the knocks back, so that waits wait again.
    void ClearKnocks();
    // Takes everything back: knocks the calls awake, waits until every Use
    // has ended, and hands the descriptors to the caller to close.
    Descriptors Withdraw();

    // f(descriptors) under the lease's lock: a short call that Withdraw
    // must not close the descriptor under.
    template <class F>
    decltype(auto) With(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(fds_);
    }
    bool Published() const;
    // How many calls hold the descriptor now: what a test waits on to know
    // a call is under way.
    int Lent() const;

private:
    void KnockLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable returned_;
    Descriptors fds_;
    int users_ = 0;
};

}  // namespace linamp
