#include "ui/qt/SignalExit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <utility>

namespace linamp {
namespace {

// Read by the handler, so it must be lock-free to be async-signal-safe.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnExitSignal(int) {
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

SignalExit::SignalExit() {
    int fds[2];
    // Without the pipe the signals keep their default action: the program
    // still ends, only without saving.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    g_writeFd.store(writeFd_);

    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (old.sa_handler == SIG_IGN) continue;
        if (::sigaction(sig, &action, &old) == 0) previous_.push_back({sig, old});
    }

    retry_.setInterval(250);
    QObject::connect(&retry_, &QTimer::timeout, [this] { Attempt(); });
}

SignalExit::~SignalExit() {
    // Handlers first: none of ours may run once the pipe is gone.
    for (const Previous& p : previous_) ::sigaction(p.signal, &p.action, nullptr);
    g_writeFd.store(-1);
    notifier_.reset();
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
}

void SignalExit::Start(std::function<bool()> tryEnd) {
    if (readFd_ < 0 || notifier_) return;
    tryEnd_ = std::move(tryEnd);
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnSignalled(); });
}

void SignalExit::OnSignalled() {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    Attempt();
}

void SignalExit::Attempt() {
    // Started before the attempt, so the retries also run inside any box the
    // attempt itself opens.
    retry_.start();
    if (tryEnd_())
        retry_.stop();
    else if (!retry_.isActive())
        retry_.start();
}

}  // namespace linamp
