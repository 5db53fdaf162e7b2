#pragma once
// The few socket calls the network link makes, over BSD sockets and poll on
// Linux and Winsock and select on Windows, with the answers in one vocabulary
// so that the Telnet link, the connect and the reach probe are one copy.
// A wait watches its socket and a wake descriptor: an eventfd on Linux, a
// loopback datagram socket that sends to itself on Windows (select takes
// sockets only); either is knocked by DescriptorLease::Knock or KnockWake.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/DescriptorLease.h"

struct sockaddr;

namespace linamp::net {

using Socket = DescriptorLease::Descriptor;
inline constexpr Socket kNoSocket = -1;
using Clock = std::chrono::steady_clock;

// Once per process before the first socket (Winsock's start-up); false, with
// the system's words in why, when the system has no sockets for us.
bool SocketsReady(std::string* why = nullptr);

struct Wake {
    Socket wait = kNoSocket;   // watched by a waiting call
    Socket knock = kNoSocket;  // written to wake it: the same descriptor on both systems
};
// Non-blocking and not inherited by children; nothing when the system refuses (why says).
std::optional<Wake> NewWake(std::string& why);
void KnockWake(Socket knock);
void DrainWake(Socket wait);
void CloseWake(const Wake& wake);

enum class Want { Read, Write, Nothing };
enum class Waited { Ready, Timeout, Woken, Broken };
// Until the socket is ready for `want` (Nothing: only the wake or the
// deadline end it), the wake is readable, or the deadline. Broken: the socket
// hung up or failed; the next call on it says how.
Waited WaitFor(Socket socket, Socket wake, Want want, Clock::time_point deadline);

// What a failed call meant, beside the system's own code for the operator.
enum class Failure { None, WouldBlock, Interrupted, Closed, Reset, Refused, TimedOut, Other };
struct Io {
    std::ptrdiff_t n = 0;  // bytes moved; 0 with Failure::None from RecvSome: the peer closed
    Failure failure = Failure::None;
    int code = 0;  // errno or WSAGetLastError()
};
// Never blocks, never raises SIGPIPE.
Io SendSome(Socket socket, const std::uint8_t* bytes, std::size_t n);
Io RecvSome(Socket socket, std::uint8_t* buffer, std::size_t n);
std::string ErrorText(int code);

// A non-blocking stream socket for `family`, or kNoSocket (failure says why).
Socket OpenStream(int family, Io& failure);
// Starts a non-blocking connect: Failure::None connected at once,
// WouldBlock under way (wait for Want::Write, then ConnectResult).
Io StartConnect(Socket socket, const sockaddr* address, std::size_t length);
Io ConnectResult(Socket socket);
// Every request out at once; a peer that vanished without a word is noticed
// within half a minute instead of hours.
void TuneStream(Socket socket);
// Shuts both ways and closes.
void CloseStream(Socket socket);

// A name lookup's error (getaddrinfo) in the words above: UnknownHost,
// the name service silent, or the system's text.
enum class Lookup { Unknown, NoAnswer, Other };
Lookup LookupFailure(int gaiError);
std::string LookupErrorText(int gaiError);

}  // namespace linamp::net
