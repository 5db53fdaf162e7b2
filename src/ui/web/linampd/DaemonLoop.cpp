/*
 * Lets the main thread sleep in poll on two descriptors and run queued work when it wakes. A
 * hand-off reaches it through the queue's waker, which writes to an eventfd; an end signal through
 * OnEndSignal, which writes the signal's number to a pipe. Wait empties both and then drains the
 * queue on the calling thread. The constructor installs waker and handlers, the destructor takes
 * them back before it closes the descriptors they write to.
 */
#include "ui/web/linampd/DaemonLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <cstring>

namespace linamp {
namespace {

// Read by the handler, so lock-free to be async-signal-safe.
std::atomic<int> g_signalWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The handler can interrupt code that is about to read errno, so errno is put back after the
// write.
extern "C" void OnEndSignal(int sig) {
    const int savedErrno = errno;
    const int fd = g_signalWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(sig);
        // A full pipe already holds a request.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct DaemonLoop::Previous {
    struct sigaction actions[std::size(kSignals)];
    struct sigaction pipe;
};

DaemonLoop::DaemonLoop(MainThreadQueue& queue) : queue_(queue) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int fds[2];
    if (wakeFd_ < 0 || ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("linampd: no event descriptor: ") +
                                 std::strerror(errno));
    signalRead_ = fds[0];
    signalWrite_ = fds[1];
    // Stored before the handlers are installed, so the first signal already finds the pipe.
    g_signalWrite.store(signalWrite_);

    previous_ = new Previous{};
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous_->actions[i]);
    // A browser that goes away mid-answer is an error on its socket, not the end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous_->pipe);

    const int wake = wakeFd_;
    queue_.SetWaker([wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    });
}

DaemonLoop::~DaemonLoop() {
    queue_.SetWaker({});
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_->actions[i], nullptr);
    ::sigaction(SIGPIPE, &previous_->pipe, nullptr);
    delete previous_;
    g_signalWrite.store(-1);
    ::close(signalRead_);
    ::close(signalWrite_);
    ::close(wakeFd_);
}

bool DaemonLoop::Wait(std::optional<Clock::time_point> until) {
    int timeout = -1;
    if (until) {
        // The cast cuts fractions: 2.7 ms left gives 2, and one more makes 3. A time 120 s away is
        // capped at 60000 ms, so Wait can return true before until and the caller must check its
        // clock.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
        // Rounded up: woken a little early, the caller would only wait again.
        timeout = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {signalRead_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    // After EINTR the descriptors are not looked at in this call; the signal's byte stays in the
    // pipe and makes the next poll return at once.
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error(std::string("linampd: poll: ") + std::strerror(errno));
    // One read sets the eventfd's counter to zero however many hand-offs were posted. It comes
    // before Drain, so a post arriving later wakes the next poll.
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        unsigned char sig = 0;
        while (::read(signalRead_, &sig, 1) == 1) endSignal_ = sig;
        ended_ = true;
    }
    // Runs after a timeout or an end signal too, so work already queued is done before false is
    // returned.
    queue_.Drain();
    return !ended_;
}

}  // namespace linamp
