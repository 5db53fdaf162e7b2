#include "Rfc2217Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>

namespace ampsim {

namespace tn = linamp::telnet;

Rfc2217Server::Rfc2217Server(SimDevice& device, const Clock& clock, ServerOptions options,
                             std::string listen, std::ostream& out)
    : device_(device),
      clock_(clock),
      options_(std::move(options)),
      listenAt_(std::move(listen)),
      out_(out),
      console_(device) {
    device_.OnFrame = [this](const WireFrame& f) { log_.Record(f); };
}

Rfc2217Server::~Rfc2217Server() {
    device_.OnFrame = nullptr;
    for (int fd : {listen_, client_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

bool Rfc2217Server::Start(std::string& error) {
    const auto colon = listenAt_.rfind(':');
    const std::string hostText = colon == std::string::npos ? "" : listenAt_.substr(0, colon);
    const std::string portText = colon == std::string::npos ? "" : listenAt_.substr(colon + 1);
    char* end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    in_addr host{};
    if (portText.empty() || *end || port < 0 || port > 65535 ||
        ::inet_pton(AF_INET, hostText.c_str(), &host) != 1) {
        error = "--rfc2217 needs IPV4ADDRESS:PORT, e.g. 127.0.0.1:0 (0: any free port)";
        return false;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (!options_.logPath.empty() && !log_.Open(options_.logPath, error)) return false;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr = host;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof at;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        error = "cannot listen on " + listenAt_ + ": " + std::strerror(errno);
        return false;
    }
    port_ = ntohs(at.sin_port);
    out_ << "rfc2217: " << hostText << ":" << port_ << std::endl;
    consoleOpen_ = options_.consoleFd >= 0;
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    return true;
}

void Rfc2217Server::RequestStop() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }
}

void Rfc2217Server::Run() {
    while (!stop_) {
        pollfd fds[5];
        nfds_t n = 0;
        fds[n++] = {wake_[0], POLLIN, 0};
        fds[n++] = {options_.stopFd, POLLIN, 0};
        fds[n++] = {listen_, POLLIN, 0};
        const int clientIndex = client_ >= 0 ? static_cast<int>(n) : -1;
        if (client_ >= 0) fds[n++] = {client_, POLLIN, 0};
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
        if (fds[2].revents & POLLIN) Accept();
        if (clientIndex >= 0 && client_ >= 0 && fds[clientIndex].revents) ServeClient();
        if (consoleIndex >= 0 && (fds[consoleIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            ServeConsole();
        inbox_.Deliver(device_, clock_.Now());
        if (device_.TakeHangUp()) Drop("hung up");
        Flush();
    }
}

void Rfc2217Server::Accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (client_ >= 0) {
        // One terminal at a time, as on a serial port.
        ::close(fd);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    parser_.Reset();
    inbox_.Clear();
    device_.DiscardArrived();
    out_ << "rfc2217: connected" << std::endl;
}

void Rfc2217Server::Drop(const char* why) {
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    inbox_.Clear();
    device_.SetDtr(false);
    device_.SetRts(false);
    out_ << "rfc2217: " << why << std::endl;
}

void Rfc2217Server::ServeClient() {
    std::uint8_t buffer[8192];
    for (;;) {
        const ssize_t got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            Drop("disconnected");
            return;
        }
        if (got < 0) return;
        tn::Bytes data;
        std::vector<tn::Event> events;
        if (!parser_.Feed({buffer, static_cast<std::size_t>(got)}, data, events)) {
            out_ << "rfc2217: " << parser_.Error() << std::endl;
            Drop("dropped the client");
            return;
        }
        // In stream order: a purge drops the replies to what came before it only.
        std::size_t done = 0;
        const auto deliver = [&](std::size_t upTo) {
            if (upTo <= done) return;
            const std::span<const std::uint8_t> part(data.data() + done, upTo - done);
            if (options_.paceInput)
                inbox_.Add(part, clock_.Now());
            else
                device_.Receive(part);
            done = upTo;
        };
        for (const auto& e : events) {
            deliver(e.dataBefore);
            Handle(e);
            if (client_ < 0) return;
        }
        deliver(data.size());
    }
}

void Rfc2217Server::Handle(const tn::Event& event) {
    if (event.kind == tn::Event::Kind::Negotiation) {
        const std::uint8_t option = event.option;
        const bool ours = option == tn::kBinary || option == tn::kSuppressGoAhead;
        switch (event.verb) {
            case tn::WILL:
                SendRaw(
                    tn::Negotiation(ours || option == tn::kComPort ? tn::DO : tn::DONT, option));
                break;
            case tn::DO:
                SendRaw(tn::Negotiation(ours ? tn::WILL : tn::WONT, option));
                break;
            default:
                break;
        }
        return;
    }
    if (event.option != tn::kComPort || event.payload.empty()) return;
    const std::uint8_t command = event.payload[0];
    const tn::Bytes value(event.payload.begin() + 1, event.payload.end());
    tn::Bytes answer = value;
    switch (command) {
        case tn::kSetControl:
            if (value.size() == 1) {
                switch (value[0]) {
                    case tn::kDtrOn:
                        device_.SetDtr(true);
                        break;
                    case tn::kDtrOff:
                        device_.SetDtr(false);
                        break;
                    case tn::kRtsOn:
                        device_.SetRts(true);
                        break;
                    case tn::kRtsOff:
                        device_.SetRts(false);
                        break;
                    default:
                        break;
                }
            }
            break;
        case tn::kPurgeData:
            if (value.size() == 1 && (value[0] == tn::kPurgeReceive || value[0] == tn::kPurgeBoth))
                device_.DiscardArrived();
            break;
        case tn::kSignature:
            answer.assign({'a', 'm', 'p', 's', 'i', 'm'});
            break;
        default:
            break;
    }
    SendRaw(tn::ComPort(command + tn::kServerOffset, answer));
}

void Rfc2217Server::SendRaw(const tn::Bytes& bytes) {
    if (client_ < 0) return;
    // Loopback takes far more than a reply; a client that reads nothing loses bytes, as on a wire.
    [[maybe_unused]] auto sent =
        ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Rfc2217Server::ServeConsole() {
    consoleOpen_ = consoleLines_.Read(options_.consoleFd, [this](const std::string& line) {
        out_ << console_.Execute(line) << std::flush;
        if (console_.QuitRequested()) stop_ = true;
        return !stop_;
    });
    if (!consoleOpen_ && !options_.stay) stop_ = true;
}

void Rfc2217Server::Flush() {
    std::uint8_t buffer[4096];
    while (const std::size_t n = device_.TakeOutput(buffer, sizeof buffer)) {
        if (client_ < 0) continue;  // nobody connected: the bytes go nowhere
        tn::Bytes wire;
        tn::AppendData(wire, {buffer, n});
        SendRaw(wire);
    }
}

}  // namespace ampsim
