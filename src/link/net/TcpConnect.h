#pragma once
// A TCP connection made within a time limit, cut short by a wake descriptor.

#include <chrono>
#include <string>

#include "link/net/NetAddress.h"
#include "link/net/Sockets.h"

namespace linamp {

struct TcpConnectResult {
    enum class Outcome { Connected, UnknownHost, Refused, NoAnswer, Woken, Failed };
    Outcome outcome = Outcome::Failed;
    net::Socket fd = net::kNoSocket;  // Connected: non-blocking, not inherited; the caller owns it
    std::string error;                // what the system said, for the operator
};

// Tries each address the host resolves to until one connects or `limit` has
// passed. wakeFd: readable means give up (-1: none). The name lookup itself
// is not cut short.
TcpConnectResult TcpConnect(const NetAddress& address, std::chrono::milliseconds limit,
                            net::Socket wakeFd = net::kNoSocket);

// The COM port dialog's word for a connect: "reachable", "refused",
// "no answer", "unknown host", or the system's text.
std::string ReachText(const TcpConnectResult& result);

}  // namespace linamp
