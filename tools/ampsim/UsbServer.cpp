/*
 * Serves one simulated amplifier as a USB serial device to clients on a Unix packet socket and, if
 * configured, on TCP. The base loop polls what Watch lists and passes the results to Serve, which
 * leads requests through Reply and Answer. Control and data travel apart: write requests carry
 * bytes to the amplifier as hex, while its own bytes leave through Send on data_, which is one end
 * of a socket pair or a second TCP connection attached by token. At most one session is open;
 * open_, token_, data_ and the holder flags describe it, and EndSession resets them together.
 */
#include "UsbServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>

#include "link/usb/SimUsbWire.h"

namespace ampsim {
namespace {

namespace wire = linamp::simusb;

// More connections than a terminal and a few listings ever need.
constexpr std::size_t kMaxClients = 16;

// Fails when the path would leave no room for the terminating zero: with the 108 bytes Linux gives
// sun_path, 107 characters fit and 108 do not. The terminator itself comes from zeroing addr
// first, since only the characters are copied.
bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    return true;
}

// True when a simulator listens on path.
bool SomeoneListens(const std::filesystem::path& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket file outlives the process that bound it, so its existence proves nothing.
    // Connecting does: with no listener behind the file the kernel refuses.
    const bool live = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return live;
}

// Sends one packet and, when pass is not negative, a duplicate of that descriptor with it. The
// caller still owns its own copy and has to close it. MSG_NOSIGNAL turns a vanished peer into a
// false result instead of a SIGPIPE, and MSG_DONTWAIT does the same for a full queue.
bool SendPacket(int fd, const std::string& text, int pass = -1) {
    iovec iov{const_cast<char*>(text.data()), text.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // The control buffer is read through cmsghdr pointers, so it needs that type's alignment;
    // CMSG_SPACE includes the padding that CMSG_LEN leaves out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (pass >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &pass, sizeof pass);
    }
    return ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size());
}

// A whole line or nothing: replies are short, and a peer that leaves them
// unread is dropped rather than waited for.
bool SendLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(line.size());
}

// Four random values of eight hex digits each make 32 characters without spaces, so the token
// stays one word in a request.
std::string NewToken() {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

}  // namespace

// The base is initialised before the members, so it sees options while they are still whole; the
// move into options_ comes after. From there on the body has to use options_, not the parameter.
UsbServer::UsbServer(SimDevice& device, const Clock& clock, UsbOptions options, std::ostream& out)
    : ServerLoop(device, clock, options, out), options_(std::move(options)) {
    if (options_.dir.empty()) options_.dir = wire::SimUsbDirectory();
    path_ = options_.dir / options_.serial;
}

// Closes the data connection first, then the clients, then the listeners. StopListening also
// removes the socket file, which closing alone would leave behind.
UsbServer::~UsbServer() {
    EndSession();
    while (!clients_.empty()) DropClient(clients_.size() - 1);
    StopListening();
    if (tcpListen_ >= 0) ::close(tcpListen_);
}

// Checks the texts before touching the file system, because the serial becomes a file name. The
// addresses are printed only once the sockets listen, so a program that waits for these lines can
// connect as soon as it reads them. After a failure, the destructor closes whatever was already
// opened.
bool UsbServer::Start(std::string& error) {
    if (!wire::ValidSerial(options_.serial)) {
        error = "a serial number is 1 to 31 of A-Z a-z 0-9 . _ -";
        return false;
    }
    // The description ends the info reply, and over TCP a reply is one line, so a newline inside
    // it would split that reply in two.
    if (options_.description.empty() || options_.description.size() > 63 ||
        options_.description.find('\n') != std::string::npos) {
        error = "a description is 1 to 63 characters on one line";
        return false;
    }
    if (!PrepareLoop(error)) return false;
    if (!wire::PrepareDirectory(options_.dir, error)) return false;
    if (!Listen(error)) return false;
    if (options_.tcp && !ListenTcp(error)) return false;
    out_ << "usb: " << path_.string() << std::endl;
    if (!tcpAt_.empty()) out_ << "tcp: " << tcpAt_ << std::endl;
    LoopReady();
    return true;
}

// Binds the device's socket and leaves listen_ at -1 on failure, which later tells StopListening
// that there is nothing of ours to remove. Vanish calls this again to bring the device back.
bool UsbServer::Listen(std::string& error) {
    sockaddr_un addr;
    if (!FillAddress(path_, addr)) {
        error = "socket path too long: " + path_.string();
        return false;
    }
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link counts as something that is no socket and
    // stays untouched.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path_.string() + " exists and is no socket; left alone";
            return false;
        }
        if (SomeoneListens(path_)) {
            error = "a device with serial " + options_.serial + " is served already at " +
                    path_.string();
            return false;
        }
        ::unlink(path_.c_str());  // left by a simulator that was killed
    }
    listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0) {
        // The message is built before the close below, which could change errno.
        error = "cannot listen on " + path_.string() + ": " + std::strerror(errno);
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
        return false;
    }
    // Remembers which file was created here, so that StopListening can tell it from a later one of
    // the same name.
    if (::lstat(path_.c_str(), &st) == 0) {
        socketDev_ = st.st_dev;
        socketIno_ = st.st_ino;
    }
    return true;
}

bool UsbServer::ListenTcp(std::string& error) {
    const linamp::simusb::TcpAddress& at = *options_.tcp;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    std::memcpy(&addr.sin_addr, at.ip, sizeof at.ip);
    addr.sin_port = htons(at.port);
    socklen_t len = sizeof addr;
    tcpListen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // Without this a restart on the same port could fail while old connections are still in
    // TIME_WAIT.
    if (tcpListen_ >= 0) ::setsockopt(tcpListen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (tcpListen_ < 0 ||
        ::bind(tcpListen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(tcpListen_, 8) != 0 ||
        ::getsockname(tcpListen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = "cannot listen on " + at.Host() + ":" + std::to_string(at.port) + ": " +
                std::strerror(errno);
        return false;
    }
    tcpAt_ = at.Host() + ":" + std::to_string(ntohs(addr.sin_port));
    return true;
}

// Does nothing when Listen failed, so a simulator refused because its serial is already served
// leaves the other one's socket file in place.
void UsbServer::StopListening() {
    if (listen_ < 0) return;
    ::close(listen_);
    listen_ = -1;
    // Only our own socket: another simulator may have taken the name since.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_)
        ::unlink(path_.c_str());
}

// The TCP listener stays open throughout, which is what keeps its port the same.
void UsbServer::Vanish() {
    // Pulled from the bus: every connection breaks and the socket goes away.
    // The device comes back at once as a fresh one, like a pty after a hang-up;
    // over TCP at the same port.
    EndSession();
    while (!clients_.empty()) DropClient(clients_.size() - 1);
    StopListening();
    inbox_.Clear();
    device_.DiscardArrived();
    std::string error;
    // The name can have been taken in the meantime. The device then cannot return, so the loop is
    // stopped.
    if (!Listen(error)) {
        out_ << "error: " << error << std::endl;
        Stop();
        return;
    }
    out_ << "usb: " << path_.string() << std::endl;
}

// The order is a contract with Serve: the Unix listener at 0, the TCP listener at 1, client i at 2
// + i. A listener that is -1 still gets its slot, since poll ignores negative descriptors and
// reports no events for them.
void UsbServer::Watch(std::vector<pollfd>& fds) {
    fds.push_back({listen_, POLLIN, 0});
    fds.push_back({tcpListen_, POLLIN, 0});
    for (const Client& c : clients_) fds.push_back({c.fd, POLLIN | POLLRDHUP, 0});
}

// Clients come before the listeners because Accept appends to clients_, and a new client has no
// entry in ready.
void UsbServer::Serve(std::span<const pollfd> ready) {
    // Newest first, so dropping one leaves the indexes below it valid.
    for (std::size_t i = clients_.size(); i-- > 0;)
        if (ready[2 + i].revents != 0) ServeClient(i, ready[2 + i].revents);
    if (ready[0].revents & POLLIN) Accept(listen_, false);
    if (ready[1].revents & POLLIN) Accept(tcpListen_, true);
}

void UsbServer::Accept(int listener, bool stream) {
    // The listeners do not block, so the loop takes every waiting connection and ends when accept4
    // has no more to give. One above the limit is closed at once instead of being left waiting in
    // the queue.
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (clients_.size() >= kMaxClients) {
            ::close(fd);
            continue;
        }
        if (stream) {
            // Requests and replies are single small lines: Nagle would only delay them.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        Client client;
        client.fd = fd;
        client.stream = stream;
        clients_.push_back(std::move(client));
    }
}

// Closing the connection that opened the device also closes the device. Every index above the
// dropped one moves down by one.
void UsbServer::DropClient(std::size_t index) {
    if (clients_[index].holder) EndSession();
    ::close(clients_[index].fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Calling this without a session is harmless. Clearing the token keeps a late attach from joining
// a session that is over.
void UsbServer::EndSession() {
    for (Client& c : clients_) c.holder = false;
    if (data_ >= 0) ::close(data_);
    data_ = -1;
    open_ = false;
    token_.clear();
}

// Handles one request from a Unix client; TCP clients go to ServeStream, because a stream has no
// packet borders.
void UsbServer::ServeClient(std::size_t index, short revents) {
    if (clients_[index].stream) {
        ServeStream(index);
        return;
    }
    char text[wire::kMaxPacket];
    iovec iov{text, sizeof text};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // No room for passed descriptors: the kernel closes any a peer sends.
    const ssize_t n = ::recvmsg(clients_[index].fd, &msg, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // An empty packet reads like the end of the connection; only a hang-up is one.
    if (n < 0 || (n == 0 && (revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0)) {
        DropClient(index);
        return;
    }
    // Answer sets this to the client's end of the data socket pair when an open succeeds. The
    // packet carries a duplicate, so our copy is closed after sending whether or not that worked;
    // a copy kept here would hide the client's hang-up from the other end.
    int pass = -1;
    const std::string_view request(text, static_cast<std::size_t>(n));
    const std::string reply =
        Reply(clients_[index], request, (msg.msg_flags & MSG_TRUNC) != 0, pass);
    const bool sent = SendPacket(clients_[index].fd, reply, pass);
    if (pass >= 0) ::close(pass);
    const auto words = wire::Words(request, 2);
    // A cycled device loses its connection too, but only after the reply has gone out: "7 cycle"
    // is answered "7 ok" and then dropped.
    const bool cycled = reply.ends_with(" ok") && words.size() > 1 && words[1] == "cycle";
    // A peer that does not take its replies is dropped rather than waited for.
    if (!sent || cycled) DropClient(index);
}

// One read can bring part of a request or several at once, so the framer collects the bytes and
// the loop answers each complete line. Whenever a client is dropped or moved, the method returns
// at once, because client then refers to an erased element.
void UsbServer::ServeStream(std::size_t index) {
    char bytes[4096];
    const ssize_t n = ::recv(clients_[index].fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        DropClient(index);
        return;
    }
    Client& client = clients_[index];
    client.in.Add(bytes, static_cast<std::size_t>(n));
    while (const auto packet = client.in.Next()) {
        const auto words = wire::Words(*packet, 3);
        // The data connection of the session opened with this token: it
        // leaves the clients and takes the amplifier's bytes from now on.
        if (words.size() == 3 && words[1] == "attach" && wire::Number(words[0])) {
            // One data connection per session: data_ is still -1 after a TCP open and set after
            // the first attach. The connection that opened the device cannot become its own data
            // connection.
            const bool ok =
                open_ && data_ < 0 && !client.holder && !token_.empty() && words[2] == token_;
            const std::string reply =
                std::string(words[0]) +
                (ok ? " ok" : " error no session waits for that token on this device");
            if (!SendLine(client.fd, reply) || !ok) {
                DropClient(index);
                return;
            }
            // The descriptor changes owner here: data_ holds it now, and erasing the client below
            // does not close it. EndSession does that later.
            data_ = client.fd;
            ::shutdown(data_, SHUT_RD);
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        int pass = -1;
        const std::string reply = Reply(client, *packet, false, pass);
        const bool cycled = reply.ends_with(" ok") && words.size() > 1 && words[1] == "cycle";
        if (!SendLine(client.fd, reply) || cycled) {
            DropClient(index);
            return;
        }
    }
    // Where the next request begins is no longer known, so the connection ends after this message,
    // which has no number to repeat.
    if (client.in.Overflowed()) {
        SendLine(client.fd,
                 "? error request longer than " + std::to_string(wire::kMaxPacket) + " bytes");
        DropClient(index);
    }
}

// Puts the request's number in front of the answer so that the client can match them: "12 purge 3"
// gives "12 ok". The number is checked before the truncation, since a packet cut at its end still
// begins with it.
std::string UsbServer::Reply(Client& client, std::string_view packet, bool truncated, int& pass) {
    const auto words = wire::Words(packet, 2);
    const auto number = words.empty() ? std::nullopt : wire::Number(words[0]);
    if (!number) return "? error a request starts with its number";
    if (truncated)
        return std::string(words[0]) + " error request longer than " +
               std::to_string(wire::kMaxPacket) + " bytes";
    return std::string(words[0]) + " " +
           Answer(client, words.size() > 1 ? words[1] : std::string_view(), pass);
}

// Carries out one request without its number. Splitting into up to five words leaves room for one
// more than the longest request uses, so "data 8 0 0 9" counts four arguments and is refused as
// unknown.
std::string UsbServer::Answer(Client& client, std::string_view request, int& pass) {
    const auto words = wire::Words(request, 5);
    const std::string_view verb = words.empty() ? std::string_view() : words[0];
    const std::size_t args = words.empty() ? 0 : words.size() - 1;
    // Index 1 is the first argument, as words[0] is the verb. A missing argument gives the same
    // empty result as a bad number.
    auto arg = [&](std::size_t i, std::uint32_t max) {
        return i <= args ? wire::Number(words[i], max) : std::nullopt;
    };
    if (verb == "info" && args == 0) {
        const bool held = elsewhere_ || open_;
        return "ok " + std::to_string(held ? 1 : 0) + " " + options_.serial + " " +
               options_.description;
    }
    if (verb == "open" && args == 0) {
        if (elsewhere_ || open_) return "busy";
        // A descriptor cannot be passed over TCP, so the client gets a token instead and attaches
        // a second connection with it. Until then data_ stays -1 and the amplifier's bytes are
        // lost.
        if (client.stream) {
            open_ = true;
            token_ = NewToken();
            client.holder = true;
            return "ok " + token_;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return std::string("error ") + std::strerror(errno);
        ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
        data_ = pair[0];
        pass = pair[1];
        open_ = true;
        client.holder = true;
        return "ok";
    }
    static constexpr std::pair<std::string_view, std::size_t> kSessionVerbs[] = {
        {"write", 1}, {"purge", 1}, {"dtr", 1},  {"rts", 1},  {"reset", 0},
        {"baud", 1},  {"data", 3},  {"flow", 3}, {"cycle", 0}};
    // Verb and argument count are checked before the holder, so a misspelt request is called
    // unknown even on a connection without the session.
    bool known = false;
    for (const auto& [name, count] : kSessionVerbs) known |= verb == name && args == count;
    if (!known) return "error unknown request";
    if (!client.holder) return "error the device is not open on this connection";

    if (verb == "write" && args == 1) {
        const auto bytes = wire::FromHex(words[1]);
        if (!bytes) return "error write takes hex digits in pairs";
        Receive(*bytes);
        // The count is of decoded bytes, not digits: "write 555501" is answered "ok 3".
        return "ok " + std::to_string(bytes->size());
    }
    if (verb == "purge" && args == 1) {
        const auto mask = arg(1, 3);
        if (!mask) return "error purge takes a mask 0-3";
        // Bit 1 drops what the amplifier has sent, bit 2 what it has still to take in. Mask 3 does
        // both and mask 0 nothing.
        if (*mask & 1) device_.DiscardArrived();
        if (*mask & 2) inbox_.Clear();
        return "ok";
    }
    if ((verb == "dtr" || verb == "rts") && args == 1) {
        const auto on = arg(1, 1);
        if (!on) return "error takes 0 or 1";
        if (verb == "dtr")
            device_.SetDtr(*on != 0);
        else
            device_.SetRts(*on != 0);
        return "ok";
    }
    if (verb == "reset" && args == 0) {
        inbox_.Clear();
        device_.DiscardArrived();
        return "ok";
    }
    if (verb == "baud" && args == 1) {
        const auto baud = arg(1, 3000000);
        if (!baud || *baud < 300) return "error baud rate out of range";
        baud_ = *baud;
        return "ok";
    }
    if (verb == "data" && args == 3) {
        const auto bits = arg(1, 8), stop = arg(2, 2), parity = arg(3, 4);
        // The upper limits are in the arg calls; what is left to refuse here is fewer than 7 bits
        // and stop value 1. The parity limit of 4 also keeps the index into kParity valid.
        if (!bits || *bits < 7 || !stop || *stop == 1 || !parity)
            return "error data takes bits 7-8, stop 0 or 2, parity 0-4";
        bits_ = *bits;
        stopBits_ = *stop;
        parity_ = *parity;
        return "ok";
    }
    if (verb == "flow" && args == 3) {
        const auto mode = arg(1, 0xFFFF);
        if (!mode || (*mode != 0 && *mode != 0x100 && *mode != 0x200 && *mode != 0x400) ||
            !arg(2, 255) || !arg(3, 255))
            return "error flow takes a mode 0, 256, 512 or 1024 and two characters";
        flow_ = *mode;
        return "ok";
    }
    if (verb == "cycle" && args == 0) {
        // This clears client.holder as well. The caller recognises the " ok" reply to a cycle and
        // drops the connection after sending it.
        EndSession();
        inbox_.Clear();
        return "ok";
    }
    return "error unknown request";
}

// Sets handled even for a misused command, so that its error is shown instead of the line going on
// to the general console.
std::string UsbServer::UsbCommand(std::string_view line, bool& handled) {
    const auto words = wire::Words(line, 3);
    handled = !words.empty() && (words[0] == "usb" || words[0] == "elsewhere");
    if (!handled) return {};
    if (words[0] == "elsewhere") {
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
            return "error: elsewhere on|off\n";
        elsewhere_ = words[1] == "on";
        return "ok\n";
    }
    if (words.size() != 1) return "error: usb takes no argument\n";
    std::string s = "usb: " + path_.string() + "\n";
    if (!tcpAt_.empty()) s += "tcp: " + tcpAt_ + "\n";
    s += "serial: " + options_.serial + "\ndescription: " + options_.description + "\n";
    s += std::string("open: ") + (open_ ? "yes" : "no") + (elsewhere_ ? " (held elsewhere)" : "") +
         "\n";
    static constexpr const char* kParity[] = {"N", "O", "E", "M", "S"};
    // Stop value 0 prints as 1 and value 2 as 2, so the starting settings read "9600 8N1" and
    // "data 7 2 2" turns the format into "7E2".
    s += "line: " + std::to_string(baud_) + " " + std::to_string(bits_) + kParity[parity_] +
         (stopBits_ == 0 ? "1" : "2") + (flow_ == 0 ? "" : " flow " + std::to_string(flow_)) + "\n";
    s += "connections: " + std::to_string(clients_.size()) + "\n";
    return s;
}

// The device's own commands are tried first and other lines go to the shared console, whose help
// text is extended here.
std::string UsbServer::ConsoleAnswer(const std::string& line) {
    bool handled = false;
    std::string answer = UsbCommand(line, handled);
    if (handled) return answer;
    answer = console_.Execute(line);
    if (line == "help" || line == "?")
        answer +=
            "  usb                     the USB device: socket, serial, open, line\n"
            "  elsewhere on|off        another program holds the device (open is "
            "refused)\n";
    return answer;
}

void UsbServer::Send(const std::uint8_t* bytes, std::size_t n) {
    // Nobody has the device open, or nobody reads: the bytes are lost, as on a wire.
    if (data_ >= 0) [[maybe_unused]]
        auto sent = ::send(data_, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace ampsim
