#pragma once
// A small HTTP/1.1 client for the web view's tests: one request per
// connection, to a numeric loopback address only (nothing is looked up).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace linamp::test {

struct HttpReply {
    int status = 0;
    std::string head;  // the status line and the header lines
    std::string body;
    // A header's value, by its name in any case; empty when absent.
    std::string Header(const std::string& name) const {
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos || colon != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < colon; ++i)
                same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
            if (!same) continue;
            std::size_t at = colon + 1;
            while (at < line.size() && line[at] == ' ') ++at;
            return line.substr(at);
        }
        return {};
    }
};

// A port on 127.0.0.1 that the test itself listens on, so nothing else can
// have it; freed when it goes, whatever the test ended with.
class HeldLoopbackPort {
public:
    HeldLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~HeldLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;
    // 0 when no port could be held.
    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A connected socket to 127.0.0.1 or ::1 (address as written), or -1.
inline int ConnectLoopback(const std::string& address, std::uint16_t port) {
    sockaddr_storage to{};
    socklen_t size = 0;
    int family = AF_INET;
    if (address.find(':') != std::string::npos) {
        family = AF_INET6;
        auto* six = reinterpret_cast<sockaddr_in6*>(&to);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.c_str(), &six->sin6_addr) != 1) return -1;
        size = sizeof *six;
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&to);
        four->sin_family = AF_INET;
        four->sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &four->sin_addr) != 1) return -1;
        size = sizeof *four;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether anything accepts connections there now.
inline bool Accepting(const std::string& address, std::uint16_t port) {
    const int fd = ConnectLoopback(address, port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// One request; nothing when no connection could be made or no whole answer
// came within the patience (the server's, not a timing under test).
inline std::optional<HttpReply> HttpRequest(const std::string& address, std::uint16_t port,
                                            const std::string& method, const std::string& target,
                                            const std::vector<std::string>& headers = {},
                                            const std::string& body = {}) {
    const int fd = ConnectLoopback(address, port);
    if (fd < 0) return std::nullopt;
    const std::string host =
        address.find(':') != std::string::npos ? "[" + address + "]" : address;
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host + ":" +
                          std::to_string(port) + "\r\nConnection: close\r\n";
    for (const std::string& h : headers) request += h + "\r\n";
    if (!body.empty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto end = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return std::nullopt;
    HttpReply reply;
    reply.status = std::stoi(answer.substr(9, 3));
    reply.head = answer.substr(0, end);
    reply.body = answer.substr(end + 4);
    return reply;
}

// The first line of a token file, as the web view wrote it.
inline std::string ReadToken(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    std::getline(in, token);
    return token;
}

// A JSON member's raw value in a flat reading ("true", "17", "\"ON-LINE\"").
inline std::string JsonMember(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    auto at = json.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    while (at < json.size() && json[at] == ' ') ++at;
    if (at < json.size() && json[at] == '"') {
        const auto end = json.find('"', at + 1);
        return json.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    const auto end = json.find_first_of(",}", at);
    return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace linamp::test
