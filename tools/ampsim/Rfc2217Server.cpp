/*
 * Carries the simulated serial line over one TCP connection, splitting the telnet stream into
 * plain bytes for the device and events that set DTR and RTS or purge replies. After Start, the
 * loop calls Watch before each poll and Serve after it, which leads on to Accept, ServeClient and
 * Handle. Device output returns through Send and SendRaw. All of them share client_: while it is
 * negative, output is discarded.
 */
#include "Rfc2217Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace ampsim {

namespace tn = linamp::telnet;

Rfc2217Server::Rfc2217Server(SimDevice& device, const Clock& clock, ServerOptions options,
                             std::string listen, std::ostream& out)
    : ServerLoop(device, clock, options, out), listenAt_(std::move(listen)) {}

Rfc2217Server::~Rfc2217Server() {
    for (int fd : {listen_, client_})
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
    if (!PrepareLoop(error)) return false;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr = host;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof at;
    // getsockname writes the bound address back into at, so after a request for port 0 the code
    // below reports the port the system picked.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        error = "cannot listen on " + listenAt_ + ": " + std::strerror(errno);
        return false;
    }
    port_ = ntohs(at.sin_port);
    out_ << "rfc2217: " << hostText << ":" << port_ << std::endl;
    LoopReady();
    return true;
}

// Serve reads these by position: 0 is the listener, 1 the client. The client entry is added even
// at -1, which poll skips with revents 0, so index 1 always exists.
void Rfc2217Server::Watch(std::vector<pollfd>& fds) {
    fds.push_back({listen_, POLLIN, 0});
    fds.push_back({client_, POLLIN, 0});
}

void Rfc2217Server::Serve(std::span<const pollfd> ready) {
    if (ready[0].revents & POLLIN) Accept();
    // Accept takes no second client, so a ready client is the one polled.
    if (client_ >= 0 && ready[1].revents) ServeClient();
}

void Rfc2217Server::Accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (client_ >= 0) {
        // One terminal at a time, as on a serial port.
        ::close(fd);
        return;
    }
    // Paced replies leave a few bytes at a time; without TCP_NODELAY the kernel could hold small
    // pieces back until earlier ones are acknowledged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    // Nothing of the previous session may leak in: half-parsed telnet input, paced bytes not yet
    // delivered and arrived replies nobody collected.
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
        // When the parser fails, the data and events decoded from this read are discarded along
        // with the client.
        if (!parser_.Feed({buffer, static_cast<std::size_t>(got)}, data, events)) {
            out_ << "rfc2217: " << parser_.Error() << std::endl;
            Drop("dropped the client");
            return;
        }
        // In stream order: a purge drops the replies to what came before it only.
        std::size_t done = 0;
        // Passes on data up to an offset and remembers it in done. With 10 data bytes and an event
        // whose dataBefore is 4, bytes 0 to 3 go to Receive, the event is handled, and the final
        // call passes bytes 4 to 9.
        const auto deliver = [&](std::size_t upTo) {
            if (upTo <= done) return;
            Receive({data.data() + done, upTo - done});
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
        // Binary and suppress-go-ahead are accepted in both directions, the COM port option only
        // when the client offers it: its WILL gets DO, but a DO gets WONT. WONT and DONT get no
        // reply.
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
    // Commands without a case below are answered with the value the client sent, so it sees its
    // setting confirmed although nothing in the device changes.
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

// A data byte of 0xFF is telnet's own escape code, so device bytes pass through AppendData first;
// the replies built in Handle are already in telnet form.
void Rfc2217Server::Send(const std::uint8_t* bytes, std::size_t n) {
    if (client_ < 0) return;  // nobody connected: the bytes go nowhere
    tn::Bytes wire;
    tn::AppendData(wire, {bytes, n});
    SendRaw(wire);
}

}  // namespace ampsim
