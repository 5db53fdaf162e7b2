/*
 * Drives a server from a single thread: each pass polls, takes in socket and console input, feeds
 * the device and sends what it has to say. PrepareLoop must come before Run, and LoopReady after
 * it, or the console stays unread. Stopping goes through stop_, which Run checks before and after
 * polling.
 */
#include "ServerLoop.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

namespace ampsim {

ServerLoop::ServerLoop(SimDevice& device, const Clock& clock, const LoopOptions& options,
                       std::ostream& out)
    : device_(device), clock_(clock), out_(out), console_(device), loop_(options) {
    device_.OnFrame = [this](const WireFrame& f) { log_.Record(f); };
}

ServerLoop::~ServerLoop() {
    device_.OnFrame = nullptr;
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool ServerLoop::PrepareLoop(std::string& error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    return loop_.logPath.empty() || log_.Open(loop_.logPath, error);
}

void ServerLoop::LoopReady() {
    consoleOpen_ = loop_.consoleFd >= 0;
    // Paced bytes are due every 87 us; the default 50 us timer slack would blur that.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
}

// The flag is set before the byte is written, so a woken loop finds it. A stop arriving just
// before ppoll leaves the byte in the pipe, and ppoll returns at once.
void ServerLoop::RequestStop() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }
}

void ServerLoop::Run() {
    constexpr std::size_t kOwn = 3;  // wake pipe, stop signals, console
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({loop_.stopFd, POLLIN, 0});
        fds.push_back({consoleOpen_ ? loop_.consoleFd : -1, POLLIN, 0});
        Watch(fds);

        timespec timeout{};
        timespec* wait = nullptr;
        std::optional<SimTime> due = device_.NextOutputTime();
        if (const auto next = inbox_.NextDue()) due = std::min(due.value_or(*next), *next);
        if (due) {
            // Times are in nanoseconds: 1500000000 left becomes 1 s and 500000000 ns. Overdue
            // times are raised to 0, since ppoll rejects a negative timeout and that error would
            // end the loop.
            const SimTime left = std::max(SimTime{0}, *due - clock_.Now());
            timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
            wait = &timeout;
        }
        if (::ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) {
            out_ << "error: poll: " << std::strerror(errno) << std::endl;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char drain[16];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) stop_ = true;
        if (stop_) break;
        Serve(std::span<const pollfd>(fds).subspan(kOwn));
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) ServeConsole();
        // Delivery precedes Flush so that replies already due leave in this same pass.
        inbox_.Deliver(device_, clock_.Now());
        if (device_.TakeHangUp()) HangUp();
        Flush();
    }
}

void ServerLoop::Receive(std::span<const std::uint8_t> bytes) {
    if (loop_.paceInput)
        inbox_.Add(bytes, clock_.Now());
    else
        device_.Receive(bytes);
}

void ServerLoop::ServeConsole() {
    consoleOpen_ = consoleLines_.Read(loop_.consoleFd, [this](const std::string& line) {
        out_ << ConsoleAnswer(line) << std::flush;
        if (console_.QuitRequested()) stop_ = true;
        return !stop_;
    });
    // At the end of input the console is polled as -1 from now on; otherwise its hang-up would
    // wake every pass.
    if (!consoleOpen_ && !loop_.stay) stop_ = true;
}

void ServerLoop::Flush() {
    // Bytes not yet due stay queued in the device, and NextOutputTime sets the next timeout for
    // them.
    std::uint8_t buffer[4096];
    while (const std::size_t n = device_.TakeOutput(buffer, sizeof buffer)) Send(buffer, n);
}

}  // namespace ampsim
