// Winsock before windows.h, and mstcpip after both.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <mstcpip.h>

#include <algorithm>

#include "link/net/Sockets.h"
#include "platform/WholeFile.h"

namespace linamp::net {

namespace {

// SOCKET is unsigned, while Socket uses -1 for none and is tested with >= 0, so handles are
// converted only at the Winsock call.
SOCKET S(Socket socket) {
    return static_cast<SOCKET>(socket);
}

// A connect under way reports WSAEWOULDBLOCK here, so it comes out as WouldBlock, the same word a
// full send buffer gives.
Failure FailureOf(int error) {
    switch (error) {
        case 0:
            return Failure::None;
        case WSAEWOULDBLOCK:
        case WSAEINPROGRESS:
        case WSAEALREADY:
            return Failure::WouldBlock;
        case WSAEINTR:
            return Failure::Interrupted;
        case WSAESHUTDOWN:
        case WSAENOTCONN:
        case WSAECONNABORTED:
            return Failure::Closed;
        case WSAECONNRESET:
        case WSAENETRESET:
            return Failure::Reset;
        case WSAECONNREFUSED:
            return Failure::Refused;
        case WSAETIMEDOUT:
            return Failure::TimedOut;
        default:
            return Failure::Other;
    }
}

// The code is fetched once, straight after the failed call, so that failure and code describe the
// same error.
Io Result(int r) {
    if (r != SOCKET_ERROR) return {r, Failure::None, 0};
    const int error = WSAGetLastError();
    return {0, FailureOf(error), error};
}

bool NonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

bool SocketsReady(std::string* why) {
    // Started once and kept for the process: WSACleanup would pull sockets
    // from under any link still open at exit.
    static const int started = [] {
        // WSAStartup returns its error directly, since WSAGetLastError can't be relied on before
        // it succeeds. The static keeps that result, so a failed start is reported again on later
        // calls and not retried.
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0 && why) *why = ErrorText(started);
    return started == 0;
}

std::optional<Wake> NewWake(std::string& why) {
    if (!SocketsReady(&why)) return std::nullopt;
    // A datagram socket on loopback connected to its own address: a send
    // makes it readable, as writing an eventfd does.
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        why = ErrorText(WSAGetLastError());
        return std::nullopt;
    }
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof self;
    // The order matters: bind with port 0 lets the system pick a port, getsockname reads it back
    // into self, and connect then aims the socket at that very port. Being connected, it also
    // takes datagrams from its own address only. Non-blocking mode is needed by DrainWake, whose
    // loop ends when recv finds nothing.
    if (bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 || !NonBlocking(s)) {
        // Read before closesocket, which may replace the last error.
        why = ErrorText(WSAGetLastError());
        closesocket(s);
        return std::nullopt;
    }
    const auto socket = static_cast<Socket>(s);
    return Wake{socket, socket};
}

// The datagram carries one byte because an empty one would make recv return 0 and end DrainWake's
// loop with later knocks still queued.
void KnockWake(Socket knock) {
    const char one = 1;
    send(S(knock), &one, 1, 0);
}

// Each knock is a datagram of its own, so three knocks take three reads, and a fourth that fails
// ends the loop. A single read would leave the wake readable and the next WaitFor would return
// Woken.
void DrainWake(Socket wait) {
    char sink[64];
    while (recv(S(wait), sink, sizeof sink, 0) > 0) {
    }
}

void CloseWake(const Wake& wake) {
    if (wake.wait >= 0) closesocket(S(wake.wait));
    if (wake.knock >= 0 && wake.knock != wake.wait) closesocket(S(wake.knock));
}

// Waits in rounds of at most an hour, working out the time left afresh each round. A deadline
// already passed gives Timeout without a look at the socket or the wake.
Waited WaitFor(Socket socket, Socket wake, Want want, Clock::time_point deadline) {
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return Waited::Timeout;
        const auto us = std::chrono::ceil<std::chrono::microseconds>(deadline - now).count();
        // The cap keeps the seconds well inside timeval's 32-bit long; a longer wait finds r == 0
        // and goes round again. With 1.5 s left, the split gives 1 s and 500000 us.
        const long long limited = std::min<long long>(us, 3600LL * 1000 * 1000);
        timeval timeout{static_cast<long>(limited / 1000000), static_cast<long>(limited % 1000000)};
        // Built anew each round, because select overwrites the sets with what it found.
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        if (want == Want::Read) FD_SET(S(socket), &readable);
        if (want == Want::Write) FD_SET(S(socket), &writable);
        // A connect that failed shows only here.
        if (want != Want::Nothing) FD_SET(S(socket), &failed);
        if (wake >= 0) FD_SET(S(wake), &readable);
        // Winsock ignores the first argument, which elsewhere is the highest descriptor plus one.
        const int r = select(0, &readable, &writable, &failed, &timeout);
        if (r == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEINTR) continue;
            return Waited::Broken;
        }
        // Tested first, so a wake wins over a socket that became ready in the same round.
        if (wake >= 0 && FD_ISSET(S(wake), &readable)) return Waited::Woken;
        if (r == 0) continue;
        // Readable also covers a peer that closed: RecvSome then returns 0 bytes with
        // Failure::None.
        if (FD_ISSET(S(socket), &readable) || FD_ISSET(S(socket), &writable)) return Waited::Ready;
        if (FD_ISSET(S(socket), &failed)) return Waited::Broken;
    }
}

// Winsock takes an int length, so one call moves at most 1 MiB; for 3 MiB the caller must go on
// from the returned n. Not blocking rests on the mode OpenStream set, as no flag here asks for it.
Io SendSome(Socket socket, const std::uint8_t* bytes, std::size_t n) {
    const int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
    return Result(send(S(socket), reinterpret_cast<const char*>(bytes), chunk, 0));
}

Io RecvSome(Socket socket, std::uint8_t* buffer, std::size_t n) {
    const int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
    return Result(recv(S(socket), reinterpret_cast<char*>(buffer), chunk, 0));
}

// Trims the system's sentence so it can stand inside a longer message: "Access is denied." with
// its line end becomes "access is denied". If nothing remains, the number is given, as in "error
// 10061". Only a leading A to Z is lowered, so other scripts stay as they are.
std::string ErrorText(int code) {
    std::string out = WindowsErrorText(static_cast<unsigned long>(code));
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) return "error " + std::to_string(code);
    if (out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

Socket OpenStream(int family, Io& failure) {
    std::string why;
    if (!SocketsReady(&why)) {
        failure = {0, Failure::Other, WSANOTINITIALISED};
        return kNoSocket;
    }
    const SOCKET s =
        WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET || !NonBlocking(s)) {
        // Taken before closesocket, which could overwrite it; it serves both a refused socket and
        // a failed switch to non-blocking.
        const int error = WSAGetLastError();
        if (s != INVALID_SOCKET) closesocket(s);
        failure = {0, FailureOf(error), error};
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

// Connect returns 0 on success, so Result gives n = 0 with Failure::None for a connection made at
// once.
Io StartConnect(Socket socket, const sockaddr* address, std::size_t length) {
    return Result(connect(S(socket), address, static_cast<int>(length)));
}

// Meant for after WaitFor has ended: until the connect is decided, SO_ERROR is 0 and would read as
// success.
Io ConnectResult(Socket socket) {
    int error = 0;
    int len = sizeof error;
    if (getsockopt(S(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        error = WSAGetLastError();
    return {0, FailureOf(error), error};
}

void TuneStream(Socket socket) {
    const BOOL on = TRUE;
    setsockopt(S(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // One call switches keep-alive on and sets both times; its result is ignored, so a refusal
    // leaves the connection usable.
    tcp_keepalive keep{1, 10000, 5000};  // idle and interval in ms
    DWORD returned = 0;
    WSAIoctl(S(socket), SIO_KEEPALIVE_VALS, &keep, sizeof keep, nullptr, 0, &returned, nullptr,
             nullptr);
}

void CloseStream(Socket socket) {
    shutdown(S(socket), SD_BOTH);
    closesocket(S(socket));
}

Lookup LookupFailure(int gaiError) {
    if (gaiError == EAI_NONAME || gaiError == EAI_NODATA || gaiError == EAI_FAIL)
        return Lookup::Unknown;
    return gaiError == EAI_AGAIN ? Lookup::NoAnswer : Lookup::Other;
}

// Winsock's EAI_ values are ordinary WSA error codes, so the system's text for them comes from
// ErrorText.
std::string LookupErrorText(int gaiError) {
    return ErrorText(gaiError);
}

}  // namespace linamp::net
