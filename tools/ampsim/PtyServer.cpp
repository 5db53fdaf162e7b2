#include "PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

namespace ampsim {

PtyServer::PtyServer(SimDevice& device, const Clock& clock, ServerOptions options,
                     std::ostream& out)
    : device_(device), clock_(clock), options_(std::move(options)), out_(out), console_(device) {
    device_.OnFrame = [this](const WireFrame& f) { log_.Record(f); };
}

PtyServer::~PtyServer() {
    device_.OnFrame = nullptr;
    ClosePty();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool PtyServer::Start(std::string& error) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (!options_.logPath.empty() && !log_.Open(options_.logPath, error)) return false;
    if (!OpenPty(error)) return false;
    out_ << "pty: " << slavePath_ << std::endl;
    if (options_.com != 0) {
        if (!comLink_.Create(options_.com, slavePath_, error)) return false;
        out_ << "com: " << comLink_.Path().string() << std::endl;
    }
    consoleOpen_ = options_.consoleFd >= 0;
    // Paced bytes are due every 87 us; the default 50 us timer slack would blur that.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    return true;
}

bool PtyServer::OpenPty(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        ClosePty();
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        ClosePty();
        return false;
    }
    slavePath_ = name;
    // Holding the slave keeps its settings and spares the master a hang-up
    // every time the terminal disconnects.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ClosePty();
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(slave_, TCSANOW, &tio);
    return true;
}

void PtyServer::ClosePty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

void PtyServer::HangUp() {
    // The line goes dead for the terminal; a fresh one takes its place so the
    // terminal can connect again (through comN, which follows it).
    ClosePty();
    inbox_.Clear();
    std::string error;
    if (!OpenPty(error)) {
        out_ << "error: " << error << std::endl;
        stop_ = true;
        return;
    }
    if (!comLink_.Path().empty() && !comLink_.Retarget(slavePath_, error))
        out_ << "error: " << error << std::endl;
    out_ << "pty: " << slavePath_ << std::endl;  // last: a script may reconnect at once
}

void PtyServer::RequestStop() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }
}

void PtyServer::Run() {
    while (!stop_) {
        pollfd fds[4];
        nfds_t n = 0;
        fds[n++] = {wake_[0], POLLIN, 0};
        fds[n++] = {options_.stopFd, POLLIN, 0};
        fds[n++] = {master_, POLLIN, 0};
        const int consoleIndex = consoleOpen_ ? static_cast<int>(n) : -1;
        if (consoleOpen_) fds[n++] = {options_.consoleFd, POLLIN, 0};

        timespec timeout{};
        timespec* wait = nullptr;
        std::optional<SimTime> due = device_.NextOutputTime();
        if (const auto next = inbox_.NextDue()) due = std::min(due.value_or(*next), *next);
        if (due) {
            const SimTime left = std::max(SimTime{0}, *due - clock_.Now());
            timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
            wait = &timeout;
        }
        if (::ppoll(fds, n, wait, nullptr) < 0 && errno != EINTR) {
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
        if (fds[2].revents & POLLIN) ServeMaster();
        if (consoleIndex >= 0 && (fds[consoleIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            ServeConsole();
        inbox_.Deliver(device_, clock_.Now());
        if (device_.TakeHangUp()) HangUp();
        Flush();
    }
}

void PtyServer::ServeMaster() {
    std::uint8_t buffer[8192];
    for (;;) {
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) break;
        if (!options_.paceInput) {
            device_.Receive({buffer, static_cast<std::size_t>(got)});
            continue;
        }
        inbox_.Add({buffer, static_cast<std::size_t>(got)}, clock_.Now());
    }
}

void PtyServer::ServeConsole() {
    consoleOpen_ = consoleLines_.Read(options_.consoleFd, [this](const std::string& line) {
        out_ << console_.Execute(line) << std::flush;
        if (console_.QuitRequested()) stop_ = true;
        return !stop_;
    });
    if (!consoleOpen_ && !options_.stay) stop_ = true;
}

void PtyServer::Flush() {
    std::uint8_t buffer[4096];
    while (const std::size_t n = device_.TakeOutput(buffer, sizeof buffer)) {
        // Nobody reading and the pty buffer full: the bytes are lost, as on a wire.
        [[maybe_unused]] auto written = ::write(master_, buffer, n);
    }
}

}  // namespace ampsim
