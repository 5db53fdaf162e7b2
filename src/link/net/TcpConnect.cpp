#include "link/net/TcpConnect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace linamp {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = TcpConnectResult::Outcome;

std::string ErrorText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);  // GNU: may return a static string
}

}  // namespace

TcpConnectResult TcpConnect(const NetAddress& address, std::chrono::milliseconds limit,
                            int wakeFd) {
    const auto deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric address first, as it stands: no name service is asked, and
    // AI_ADDRCONFIG, which counts no loopback address, would refuse 127.0.0.1
    // on a host whose other addresses are all IPv6 (and ::1 where all are IPv4).
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(address.port);
    int gai = ::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
    if (gai == EAI_NONAME) {
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        gai = ::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
    }
    if (gai != 0) {
        if (gai == EAI_NONAME || gai == EAI_NODATA || gai == EAI_FAIL)
            return {Outcome::UnknownHost, -1, "unknown host " + address.host};
        if (gai == EAI_AGAIN) return {Outcome::NoAnswer, -1, "the name server does not answer"};
        return {Outcome::Failed, -1, ::gai_strerror(gai)};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);

    TcpConnectResult last{Outcome::NoAnswer, -1, "no answer"};
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                ai->ai_protocol);
        if (fd < 0) {
            last = {Outcome::Failed, -1, ErrorText(errno)};
            continue;
        }
        int error = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            for (;;) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    error = ETIMEDOUT;
                    break;
                }
                pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
                const int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) {
                    error = errno;
                    break;
                }
                if (wakeFd >= 0 && fds[1].revents) {
                    ::close(fd);
                    return {Outcome::Woken, -1, "cancelled"};
                }
                if (r == 0) continue;
                socklen_t len = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
                break;
            }
        }
        if (error == 0) return {Outcome::Connected, fd, {}};
        ::close(fd);
        if (error == ECONNREFUSED)
            last = {Outcome::Refused, -1, "connection refused"};
        else if (error == ETIMEDOUT)
            last = {Outcome::NoAnswer, -1, "no answer"};
        else
            last = {Outcome::Failed, -1, ErrorText(error)};
        if (Clock::now() >= deadline) break;
    }
    return last;
}

std::string ReachText(const TcpConnectResult& result) {
    switch (result.outcome) {
        case Outcome::Connected:
            return "reachable";
        case Outcome::Refused:
            return "refused";
        case Outcome::NoAnswer:
            return "no answer";
        case Outcome::UnknownHost:
            return "unknown host";
        case Outcome::Woken:
            return {};
        case Outcome::Failed:
            return result.error;
    }
    return {};
}

}  // namespace linamp
