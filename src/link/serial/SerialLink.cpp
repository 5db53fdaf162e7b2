#include "link/serial/SerialLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "link/DeviceAccess.h"
#include "link/serial/ComPorts.h"
#include "link/serial/PortProbe.h"

namespace linamp {

using namespace std::chrono_literals;

namespace {

constexpr auto kByteGap = 200ms;
// One byte at 115200 baud, 8N1: ten bits.
constexpr auto kByteTime = std::chrono::microseconds(87);
constexpr auto kMaxSettle = 20ms;
constexpr auto kQuietLimit = 1000ms;

std::string ErrorText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);  // GNU: may return a static string
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void SetRawLine(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With O_NONBLOCK this makes an empty read EAGAIN, so 0 can only mean a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

SerialLink::SerialLink(std::function<void(const std::string&)> note, ModemLineCall lines)
    : note_(std::move(note)),
      lines_(lines ? std::move(lines) : [](int fd, unsigned long request, int bits) {
          return ::ioctl(fd, request, &bits);
      }) {
    if (!note_)
        note_ = [](const std::string& text) { std::cerr << "Linamp_232: " << text << std::endl; };
}

void SerialLink::Note(const std::string& cause) {
    // The connect tries 100 times: one line per cause is enough.
    if (cause == lastNote_) return;
    lastNote_ = cause;
    if (!cause.empty()) note_(cause);
}

LinkStatus SerialLink::Refuse(OpenFailure why) {
    Note(OneLine(why));
    lastFailure_ = std::move(why);
    return status::InvalidHandle;
}

OpenFailure SerialLink::LastOpenFailure() const {
    std::lock_guard life(lifecycleMutex_);
    return lastFailure_;
}

SerialLink::~SerialLink() {
    Close();
}

LinkStatus SerialLink::Open() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();

    const int n = comPort_;
    if (n == 0) {
        lastFailure_ = NoPortChosen();
        return status::InvalidHandle;
    }
    const auto path = ComDevicePath(n);
    if (!path) {
        // Lasting: no device comes to a number outside every mapping by itself.
        const std::string com = "com" + std::to_string(n);
        return Refuse({"COM" + std::to_string(n) + " has no device",
                       "a link named " + com + " in " + PortsDirectory() + " gives it one", true});
    }
    const std::string inUseMend = "close that program, then connect again";

    // Before opening: the open alone would take the modem lines from under
    // a program that has the port and takes no lock, and two readers would
    // split the replies.
    if (const auto holder = FindDeviceHolder(*path))
        return Refuse({*path + ": in use by " + HolderText(*holder), inUseMend});

    FdCloser fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return Refuse(OpenFailureFor(*path, errno));
    // flock also keeps out a second opener with privileges that TIOCEXCL lets through.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return Refuse({*path + ": in use by another program, which holds it exclusively",
                       inUseMend});
    // Terminal programs that never open exclusively still announce the port.
    // Without a writable lock directory the port is used unannounced.
    if (lock_.Acquire(*path) == UucpLock::Result::HeldByOther) {
        const auto holder = lock_.Holder(*path);
        const std::string by =
            holder ? HolderText({*holder, ProcessName(*holder)}) : std::string("another program");
        return Refuse(
            {*path + ": in use by " + by + " (its lock file " + lock_.PathFor(*path) + ")",
             inUseMend});
    }
    // Last of the checks: a pty keeps TIOCEXCL after our close while its
    // master lives, and would refuse everyone after a refusal of ours.
    if (::ioctl(fd.get(), TIOCEXCL) != 0) {
        const int error = errno;
        lock_.Release();
        return Refuse(OpenFailureFor(*path, error));
    }

    ::tcflush(fd.get(), TCIOFLUSH);
    SetRawLine(fd.get());
    // A pseudo-terminal has no modem lines (ENOTTY); nothing depends on the result.
    lines_(fd.get(), TIOCMBIC, TIOCM_DTR | TIOCM_RTS);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        ::ioctl(fd.get(), TIOCNXCL);
        lock_.Release();
        return Refuse(OpenFailureFor(*path, error));
    }
    Note({});
    lastFailure_ = {};
    loss_.Clear();

    device_ = *path;
    lease_.SetWake(wake[0], wake[1]);
    lease_.Publish(fd.release());
    return status::Ok;
}

void SerialLink::Close() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();
}

void SerialLink::CloseLocked() {
    const auto [fd, wakeRead, wakeWrite] = lease_.Withdraw();
    if (fd < 0) return;

    // The lines at rest, whatever the pulse left and whether or not the
    // line hangs up on close.
    lines_(fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    ::close(wakeRead);
    ::close(wakeWrite);
    lock_.Release();
}

void SerialLink::SetLockDirectory(std::string directory) {
    std::lock_guard life(lifecycleMutex_);
    lock_.SetDirectory(std::move(directory));
}

bool SerialLink::IsOpen() const {
    return lease_.Published();
}

void SerialLink::WakeIo() {
    lease_.Knock();
}

void SerialLink::ClearWake() {
    lease_.ClearKnocks();
}

LinkStatus SerialLink::WokenStatus() const {
    return IoCancelled() ? status::Cancelled : status::InvalidHandle;
}

// Only while the port is lent, so device_ is the open port's.
LinkStatus SerialLink::Lost(const std::string& cause) {
    loss_.Keep(SerialPortLost(device_ + ": " + cause));
    return status::IoError;
}

LinkStatus SerialLink::LostBy(int error) {
    switch (error) {
        // A pseudo-terminal whose other side closed, a USB adapter pulled.
        case EIO:
            return Lost("the line hung up (input/output error)");
        case ENXIO:
        case ENODEV:
            return Lost("the device is gone");
        default: {
            std::string text = ErrorText(error);
            if (!text.empty())
                text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            return Lost(text);
        }
    }
}

LinkStatus SerialLink::LostOn(short revents) {
    if (revents & POLLHUP) return Lost("the line hung up");
    if (revents & POLLNVAL) return Lost("the port was closed under the call");
    return Lost("the device reported an error");
}

OpenFailure SerialLink::LossReason() const {
    return loss_.Get();
}

LinkStatus SerialLink::Purge(PurgeMask mask) {
    return lease_.With([mask](const DescriptorLease::Descriptors& d) {
        if (d.fd < 0) return status::InvalidHandle;
        const bool rx = mask & PurgeRx;
        const bool tx = mask & PurgeTx;
        if (rx || tx) ::tcflush(d.fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH);
        return status::Ok;
    });
}

LinkStatus SerialLink::SetDtr() {
    return ModemLines(TIOCMBIS, TIOCM_DTR);
}
LinkStatus SerialLink::ClearDtr() {
    return ModemLines(TIOCMBIC, TIOCM_DTR);
}
LinkStatus SerialLink::SetRts() {
    return ModemLines(TIOCMBIS, TIOCM_RTS);
}
LinkStatus SerialLink::ClearRts() {
    return ModemLines(TIOCMBIC, TIOCM_RTS);
}

LinkStatus SerialLink::ModemLines(unsigned long request, int bits) {
    return lease_.With([&](const DescriptorLease::Descriptors& d) {
        if (d.fd < 0) return status::InvalidHandle;
        return lines_(d.fd, request, bits) == 0 ? status::Ok : status::IoError;
    });
}

SerialLink::Clock::time_point SerialLink::DeadlineFor(Clock::time_point start, std::uint32_t k) {
    return start + 1000ms + std::chrono::milliseconds(100) * k;
}

int SerialLink::WaitFor(int fd, int wakeFd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, static_cast<int>(std::min<long long>(ms, INT_MAX)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return POLLERR;
        }
        if (fds[1].revents != 0) return -1;
        if (r > 0) return fds[0].revents;
    }
}

LinkStatus SerialLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    const auto callEnd = DeadlineFor(Clock::now(), n);
    Clock::time_point gapEnd = Clock::time_point::max();

    while (got < n) {
        const ssize_t r = ::read(use.fd(), buffer + got, n - got);
        if (r > 0) {
            got += static_cast<std::uint32_t>(r);
            const auto now = Clock::now();
            gapEnd = now + kByteGap;
            if (got < n) {
                // Give the rest its wire time before reading again: a wake-up
                // per chunk instead of one per byte. Only a close or a hang-up
                // cuts the wait short; the read below then reports it.
                const auto rest = std::min<Clock::duration>((n - got) * kByteTime, kMaxSettle);
                if (WaitFor(use.fd(), use.wakeFd(), 0, std::min({now + rest, callEnd, gapEnd})) < 0)
                    return WokenStatus();
            }
            continue;
        }
        if (r == 0) return Lost("the line hung up");  // a hung-up terminal reads as end of file
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return LostBy(errno);

        const Waiting waiting(*this, Waiting::Read);
        const int revents = WaitFor(use.fd(), use.wakeFd(), POLLIN, std::min(callEnd, gapEnd));
        if (revents < 0) return WokenStatus();
        if (revents == 0) return status::Ok;
        if (!(revents & POLLIN)) return LostOn(revents);
    }
    return status::Ok;
}

LinkStatus SerialLink::DropUntilQuiet(std::chrono::milliseconds quiet) {
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    const auto giveUp = Clock::now() + kQuietLimit;
    for (;;) {
        ::tcflush(use.fd(), TCIFLUSH);
        const auto now = Clock::now();
        if (now >= giveUp) return status::Ok;  // a line that never goes quiet: purged, go on
        const int revents = WaitFor(use.fd(), use.wakeFd(), POLLIN, std::min(now + quiet, giveUp));
        if (revents < 0) return WokenStatus();
        if (revents == 0) return status::Ok;
        if (!(revents & POLLIN)) return LostOn(revents);
    }
}

LinkStatus SerialLink::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    written = 0;
    // Held for the whole frame so that frames from two threads never interleave.
    std::lock_guard frame(writeMutex_);
    if (IoCancelled()) return status::Cancelled;
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    const auto callEnd = DeadlineFor(Clock::now(), n);

    while (written < n) {
        const ssize_t r = ::write(use.fd(), bytes + written, n - written);
        if (r > 0) {
            written += static_cast<std::uint32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return LostBy(errno);

        const Waiting waiting(*this, Waiting::Write);
        const int revents = WaitFor(use.fd(), use.wakeFd(), POLLOUT, callEnd);
        if (revents < 0) return WokenStatus();
        if (revents == 0) return status::Ok;  // gave up: the rest was never taken
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) return LostOn(revents);
    }
    return status::Ok;
}

}  // namespace linamp
