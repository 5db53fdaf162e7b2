/*
 * Turns Linux socket calls into the shared Failure and Waited words, so that callers need not look
 * at errno values. The transfer and connect calls here don't wait: they report WouldBlock, and the
 * caller then sits in WaitFor, which watches the socket together with an eventfd. A knock on that
 * eventfd ends the wait, and it stays readable until DrainWake, so a wait begun before the drain
 * returns Woken at once.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "link/net/Sockets.h"

namespace linamp::net {

namespace {

Failure FailureOf(int error) {
    switch (error) {
        case 0:
            return Failure::None;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Guarded because two equal case labels would not compile where both names have one value.
        case EWOULDBLOCK:
#endif
        case EINPROGRESS:
            return Failure::WouldBlock;
        case EINTR:
            return Failure::Interrupted;
        case EPIPE:
            return Failure::Closed;
        case ECONNRESET:
            return Failure::Reset;
        case ECONNREFUSED:
            return Failure::Refused;
        case ETIMEDOUT:
            return Failure::TimedOut;
        default:
            return Failure::Other;
    }
}

Io Result(ssize_t r) {
    if (r >= 0) return {r, Failure::None, 0};
    return {0, FailureOf(errno), errno};
}

}  // namespace

bool SocketsReady(std::string*) {
    return true;
}

std::optional<Wake> NewWake(std::string& why) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        why = ErrorText(errno);
        return std::nullopt;
    }
    return Wake{fd, fd};
}

// Knocks add up in the eventfd's counter. The write can be refused only when the counter is full,
// and then the descriptor is readable already, so the result is ignored.
void KnockWake(Socket knock) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(knock, &one, sizeof one);
}

// One read resets the counter to zero, however many knocks it holds; with none pending the
// non-blocking read just fails.
void DrainWake(Socket wait) {
    std::uint64_t sink = 0;
    [[maybe_unused]] const ssize_t n = ::read(wait, &sink, sizeof sink);
}

void CloseWake(const Wake& wake) {
    if (wake.wait >= 0) ::close(wake.wait);
    // NewWake puts one descriptor in both fields, and closing it twice could hit a descriptor
    // opened in between.
    if (wake.knock >= 0 && wake.knock != wake.wait) ::close(wake.knock);
}

Waited WaitFor(Socket socket, Socket wake, Want want, Clock::time_point deadline) {
    const short events = want == Want::Read ? POLLIN : want == Want::Write ? POLLOUT : 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return Waited::Timeout;
        // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make poll return at once and spin
        // until the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
        const int r =
            ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Waited::Broken;
        }
        // Looked at before the socket, so a wake wins over data that arrived with it.
        if (wake >= 0 && fds[1].revents != 0) return Waited::Woken;
        if (r == 0) continue;
        // A hang-up with bytes still unread counts as Ready, letting the reader take them first.
        // With Want::Nothing no event is asked for, so a hang-up is Broken.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return (fds[0].revents & events) ? Waited::Ready : Waited::Broken;
        return Waited::Ready;
    }
}

Io SendSome(Socket socket, const std::uint8_t* bytes, std::size_t n) {
    return Result(::send(socket, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT));
}

Io RecvSome(Socket socket, std::uint8_t* buffer, std::size_t n) {
    return Result(::recv(socket, buffer, n, MSG_DONTWAIT));
}

std::string ErrorText(int code) {
    char buffer[128];
    return ::strerror_r(code, buffer, sizeof buffer);  // GNU: may return a static string
}

Socket OpenStream(int family, Io& failure) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) failure = {0, FailureOf(errno), errno};
    return fd < 0 ? kNoSocket : fd;
}

Io StartConnect(Socket socket, const sockaddr* address, std::size_t length) {
    if (::connect(socket, address, static_cast<socklen_t>(length)) == 0) return {};
    return {0, FailureOf(errno), errno};
}

// Reading SO_ERROR also clears it, so the reason for a failed connect can be had only once.
Io ConnectResult(Socket socket) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    return {0, FailureOf(error), error};
}

void TuneStream(Socket socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // A silent peer is given up after about 10 + 3 * 5 = 25 s.
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void CloseStream(Socket socket) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

Lookup LookupFailure(int gaiError) {
    if (gaiError == EAI_NONAME || gaiError == EAI_NODATA || gaiError == EAI_FAIL)
        return Lookup::Unknown;
    return gaiError == EAI_AGAIN ? Lookup::NoAnswer : Lookup::Other;
}

std::string LookupErrorText(int gaiError) {
    return ::gai_strerror(gaiError);
}

}  // namespace linamp::net
