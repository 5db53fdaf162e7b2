/*
 * Turns a host and port into a connected stream socket under one deadline, and puts the outcome
 * into words. The lookup gives a list of addresses, which are tried one after another with
 * non-blocking connects. Each failed attempt overwrites the failure before it, so the caller gets
 * the first success, a cancellation, or the last failure seen.
 */
#include "link/net/TcpConnect.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <memory>

namespace linamp {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = TcpConnectResult::Outcome;
using net::Failure;

}  // namespace

TcpConnectResult TcpConnect(const NetAddress& address, std::chrono::milliseconds limit,
                            net::Socket wakeFd) {
    // Taken before the lookup, whose time therefore counts: with a limit of 3000 ms and a lookup
    // of 1000 ms, all addresses together have 2000 ms left.
    const auto deadline = Clock::now() + limit;
    std::string why;
    if (!net::SocketsReady(&why)) return {Outcome::Failed, net::kNoSocket, why};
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
    // The answer for a host that is no numeric address; any other error skips the second lookup.
    if (gai == EAI_NONAME) {
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        gai = ::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
    }
    if (gai != 0) {
        switch (net::LookupFailure(gai)) {
            case net::Lookup::Unknown:
                return {Outcome::UnknownHost, net::kNoSocket, "unknown host " + address.host};
            case net::Lookup::NoAnswer:
                return {Outcome::NoAnswer, net::kNoSocket, "the name server does not answer"};
            case net::Lookup::Other:
                break;
        }
        return {Outcome::Failed, net::kNoSocket, net::LookupErrorText(gai)};
    }
    // Only a successful lookup fills the list, so it is owned from here on and freed on every
    // return below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);

    TcpConnectResult last{Outcome::NoAnswer, net::kNoSocket, "no answer"};
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        net::Io io;
        const net::Socket fd = net::OpenStream(ai->ai_family, io);
        if (fd == net::kNoSocket) {
            last = {Outcome::Failed, net::kNoSocket, net::ErrorText(io.code)};
            continue;
        }
        io = net::StartConnect(fd, ai->ai_addr, ai->ai_addrlen);
        if (io.failure == Failure::WouldBlock) {
            switch (net::WaitFor(fd, wakeFd, net::Want::Write, deadline)) {
                case net::Waited::Woken:
                    net::CloseStream(fd);
                    return {Outcome::Woken, net::kNoSocket, "cancelled"};
                case net::Waited::Timeout:
                    // Given the form of the system's own timeout, so both end as NoAnswer below.
                    io = {0, Failure::TimedOut, 0};
                    break;
                case net::Waited::Ready:
                case net::Waited::Broken:
                    // A socket that became ready may just as well have failed to connect; its
                    // pending result tells which.
                    io = net::ConnectResult(fd);
                    break;
            }
        }
        // The one way out that leaves the socket open.
        if (io.failure == Failure::None) return {Outcome::Connected, fd, {}};
        net::CloseStream(fd);
        if (io.failure == Failure::Refused)
            last = {Outcome::Refused, net::kNoSocket, "connection refused"};
        else if (io.failure == Failure::TimedOut)
            last = {Outcome::NoAnswer, net::kNoSocket, "no answer"};
        else
            last = {Outcome::Failed, net::kNoSocket, net::ErrorText(io.code)};
        // Checked after the attempt, so the first address is tried even if the lookup used up the
        // limit.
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
            // A cancelled connect says nothing about the host, hence no word.
            return {};
        case Outcome::Failed:
            return result.error;
    }
    return {};
}

}  // namespace linamp
