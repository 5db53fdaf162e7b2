/*
 * Implements the FTDI driver calls over Unix sockets to simulated devices. Opening goes through a
 * fresh scan of the socket directory, an "open" request on the chosen socket, and a heap Session
 * whose pointer is the FtdiHandle until Close deletes it. A Session has two paths: numbered
 * requests and replies on the control connection, one at a time under controlMutex, and the
 * amplifier's bytes on the data socket, read under readMutex. Writes travel as control requests,
 * so only reads touch the data socket. The atomic flags link the threads: cancelled together with
 * the wake eventfd ends waits early, and gone makes later requests fail at once.
 */
#include "link/usb/SimFtdiApi.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "link/usb/SimUsbWire.h"

namespace linamp {
namespace {

using Clock = std::chrono::steady_clock;
namespace wire = simusb;

// A device answers at once unless it hangs; a request it leaves unanswered
// this long counts as a failed transfer.
constexpr int kAnswerMs = 2000;

// Rounds up, so 0.3 ms left gives a 1 ms wait rather than 0, which callers take as out of time. A
// deadline in the past gives 0, never a negative value, which poll would take as wait forever. The
// upper clamp keeps the result inside an int.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// One control connection: numbered requests, replies matched by number, so a
// reply that comes after its request was given up is never taken for the next.
class Channel {
public:
    // Gone is final for the connection. After Timeout or Woken the channel is still usable, since
    // the number of the abandoned request is not used for the next one.
    enum class Outcome { Reply, Timeout, Gone, Woken };

    // Takes ownership of fd and closes it on destruction; copying is deleted so that it is closed
    // once.
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel() { ::close(fd_); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Connects to a device socket; nullopt when nothing listens there.
    static std::unique_ptr<Channel> Connect(const std::filesystem::path& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path needs room for its terminating zero, which the zeroed addr supplies. With the
        // 108 byte sun_path of Linux, 107 characters pass and 108 are refused instead of cut to
        // another name.
        if (path.native().size() >= sizeof addr.sun_path) return nullptr;
        std::memcpy(addr.sun_path, path.c_str(), path.native().size());
        // SOCK_SEQPACKET keeps packet borders, so one send is one request and one receive is one
        // reply. Non-blocking mode leaves the waiting to poll, where the deadline and the wake
        // descriptor apply.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return nullptr;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<Channel>(fd);
    }

    // reply: the text after the number. passed: a socket the reply carries.
    // wake: readable ends the wait (Woken); a reply that comes after it is
    // dropped by its number.
    Outcome Ask(const std::string& request, std::string& reply, int timeoutMs,
                int* passed = nullptr, int wake = -1) {
        // One deadline covers sending and receiving together, however many times the loops go
        // round.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The number is used up even if the request is never sent; a gap does no harm, as replies
        // are only compared with the current number. Not locked here: Session::Ask holds
        // controlMutex around the call.
        const std::string number = std::to_string(++seq_);
        const std::string packet = number + " " + request;
        for (;;) {
            // A packet goes out whole or not at all, so there is no partial send to continue.
            // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that would
            // end the process.
            if (::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) >= 0) break;
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return Outcome::Gone;
            // The send buffer is full: wait for room, then try the same packet again. poll skips a
            // negative descriptor, so with wake at -1 the second entry never reports anything.
            pollfd p[2] = {{fd_, POLLOUT, 0}, {wake, POLLIN, 0}};
            const int ready = ::poll(p, 2, MsLeft(deadline));
            if (ready == 0) return Outcome::Timeout;
            if (ready > 0 && p[1].revents != 0) return Outcome::Woken;
        }
        // Goes round until the reply with our number arrives; stale packets are read and dropped
        // on the way without extending the deadline.
        for (;;) {
            pollfd both[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
            const int ready = ::poll(both, 2, MsLeft(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return Outcome::Timeout;
            // Checked before the socket is read, so a cancel wins even when the reply is already
            // there. That reply stays queued and the next Ask drops it.
            if (ready > 0 && both[1].revents != 0) return Outcome::Woken;
            const pollfd& p = both[0];
            char text[wire::kMaxPacket];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            iovec iov{text, sizeof text};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            // MSG_CMSG_CLOEXEC keeps a passed socket from leaking into child processes.
            // MSG_DONTWAIT returns to poll if nothing is there after all, so the deadline still
            // holds.
            const ssize_t n = ::recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // An empty packet reads like the end of the connection; only a hang-up is one.
            if (n < 0 || (n == 0 && (p.revents & (POLLHUP | POLLERR)) != 0)) return Outcome::Gone;
            int fd = -1;
            // Passed descriptors belong to this process as soon as recvmsg returns, even if the
            // packet is then dropped, so they are collected before the text is judged.
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
                // More than one descriptor can fit: on 64-bit Linux CMSG_SPACE(4) is 24 bytes, of
                // which 16 are header, leaving room for two ints. The first is kept and the others
                // closed.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int got = -1;
                    std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
                    if (fd < 0) fd = got; else ::close(got);
                }
            }
            const std::string_view line(text, static_cast<std::size_t>(n));
            // The space after the number matters: for request 12 the reply "123 ok" starts with
            // "12" but has '3' in that place, so it is not ours. A truncated packet is dropped
            // too, as its text or descriptors are incomplete.
            const bool ours = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                              line.size() > number.size() && line.starts_with(number) &&
                              line[number.size()] == ' ';
            // A descriptor nobody takes is closed here; otherwise the caller owns *passed, which
            // is -1 when the reply carried none.
            if (!ours || passed == nullptr) {
                if (fd >= 0) ::close(fd);
                if (!ours) continue;  // a late or mangled reply
            } else {
                *passed = fd;
            }
            reply.assign(line.substr(number.size() + 1));
            return Outcome::Reply;
        }
    }

private:
    int fd_;
    std::uint32_t seq_ = 0;
};

// State behind one FtdiHandle. Destroying it closes the data socket and the eventfd, then the
// control connection through its Channel, which lets the device go.
struct Session {
    std::unique_ptr<Channel> control;
    // Held for the whole exchange, since Channel::Ask is not made for two callers: one could read
    // and drop the other's reply.
    std::mutex controlMutex;
    int data = -1;  // the amplifier's bytes
    int wake = -1;  // eventfd: a cancel ends a wait on `data`
    // Held by Read through its whole wait and by Purge while it drains, so the two never take
    // bytes from the data socket at the same time.
    std::mutex readMutex;
    std::atomic<std::uint32_t> readMs{300};
    std::atomic<std::uint32_t> writeMs{300};
    std::atomic<bool> cancelled{false};
    // Set once and never cleared; a new open is needed afterwards.
    std::atomic<bool> gone{false};
    std::atomic<bool> unanswered{false};  // a request's answer never came
    std::atomic<int> waiting{0};          // transfers parked in a wait now
    std::string serial;                   // set at open, read only after

    ~Session() {
        if (data >= 0) ::close(data);
        if (wake >= 0) ::close(wake);
    }

    // Sends a request of an open session; the reply text after "ok" in values.
    // cutShort: set when the answer was not waited for (its time ran out, or,
    // with cancellable, a cancel came); the status is then IoError.
    LinkStatus Ask(const std::string& request, std::string* values = nullptr,
                   int timeoutMs = kAnswerMs, bool* cutShort = nullptr, bool cancellable = false) {
        // Fails at once on a lost device, without waiting for the mutex or the timeout.
        if (gone) return status::IoError;
        std::string reply;
        Channel::Outcome outcome;
        {
            std::lock_guard lock(controlMutex);
            // Counted only after the lock is held, so a write still queued behind another request
            // does not show up in CallsWaiting.
            if (cancellable) ++waiting;
            // Without cancellable the wake descriptor is left out, so a cancel does not cut
            // configuration requests short; they run until their answer or timeout.
            outcome = control->Ask(request, reply, timeoutMs, nullptr, cancellable ? wake : -1);
            if (cancellable) --waiting;
        }
        if (outcome == Channel::Outcome::Gone) {
            gone = true;
            return status::IoError;
        }
        if (outcome == Channel::Outcome::Timeout || outcome == Channel::Outcome::Woken) {
            // Only a request without cutShort marks the device as silent. A write passes cutShort
            // because its time may be nearly used up when it asks, so running out there says
            // nothing about the device.
            if (outcome == Channel::Outcome::Timeout && !cutShort) unanswered = true;
            if (cutShort) *cutShort = true;
            return status::IoError;
        }
        if (reply == "ok" || reply.starts_with("ok ")) {
            // "ok 12" gives "12" and a bare "ok" gives an empty string; 3 is the length of "ok ".
            if (values) *values = reply.size() > 3 ? reply.substr(3) : std::string();
            return status::Ok;
        }
        if (reply == "busy") return status::DeviceNotOpened;
        // The device refused what we sent: a value out of range.
        return status::InvalidParameter;
    }
};

Session* SessionOf(FtdiHandle handle) {
    return static_cast<Session*>(handle);
}

// Turns a null handle into InvalidHandle before the call runs. Any other handle is taken as a live
// Session, so it must come from an open and not yet be closed.
template <class Call>
LinkStatus OnSession(FtdiHandle handle, Call&& call) {
    Session* s = SessionOf(handle);
    return s == nullptr ? status::InvalidHandle : call(*s);
}

}  // namespace

SimFtdiApi::SimFtdiApi(std::filesystem::path dir)
    : dir_(dir.empty() ? wire::SimUsbDirectory() : std::move(dir)) {}

// Asks each socket in turn over a connection that is closed before the next, so scanning holds no
// device. A silent device delays the scan by up to kAnswerMs. A folder that cannot be read gives
// an empty list, as the error goes to ec.
std::vector<SimFtdiApi::Device> SimFtdiApi::Scan() const {
    std::vector<Device> devices;
    std::error_code ec;
    std::vector<std::filesystem::path> sockets;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
        if (entry.is_socket(ec)) sockets.push_back(entry.path());
    // Directory order is arbitrary; sorting gives an index the same meaning from scan to scan
    // while the same devices are served.
    std::sort(sockets.begin(), sockets.end());
    for (const auto& path : sockets) {
        auto channel = Channel::Connect(path);
        if (!channel) continue;  // left behind by a simulator that was killed
        std::string reply;
        if (channel->Ask("info", reply, kAnswerMs) != Channel::Outcome::Reply) continue;
        // With four words at most, the last keeps its spaces: "ok 0 A1 Test unit" yields the
        // description "Test unit". The description may be missing, the other three may not.
        const auto words = wire::Words(reply, 4);
        if (words.size() < 3 || words[0] != "ok" || !wire::ValidSerial(words[2])) continue;
        const auto flags = wire::Number(words[1]);
        if (!flags) continue;
        devices.push_back({path.filename().string(), *flags, std::string(words[2]),
                           words.size() > 3 ? std::string(words[3]) : std::string()});
    }
    return devices;
}

// Stores the reason for LastOpenFailure and hands the status back, so a caller can return both in
// one statement. An empty reason with Ok wipes the previous failure.
LinkStatus SimFtdiApi::Refuse(LinkStatus status, OpenFailure why) {
    std::lock_guard lock(failureMutex_);
    lastFailure_ = std::move(why);
    return status;
}

OpenFailure SimFtdiApi::LastOpenFailure() const {
    std::lock_guard lock(failureMutex_);
    return lastFailure_;
}

int SimFtdiApi::CallsWaiting(FtdiHandle handle) const {
    const Session* s = SessionOf(handle);
    return s == nullptr ? 0 : s->waiting.load();
}

OpenFailure SimFtdiApi::LossReason(FtdiHandle handle) const {
    const Session* s = SessionOf(handle);
    if (s == nullptr) return {};
    const std::string device = "the simulated device " + s->serial;
    // A closed connection is the more definite finding, so it is reported ahead of an unanswered
    // request when both flags are set.
    if (s->gone)
        return {device + " went away (its simulator closed the connection)",
                "start ampsim --usb " + s->serial + " again, then connect again"};
    if (s->unanswered) return {device + " stopped answering requests", ""};
    return {};
}

std::string SimFtdiApi::Served(const std::vector<Device>& devices) const {
    std::string list;
    for (const Device& d : devices) list += (list.empty() ? "" : ", ") + d.serial;
    return list;
}

// On success the caller owns the Session through handle and must give it back with Close. The
// control connection used for "open" moves into the Session, because the device is held only as
// long as that connection lives.
LinkStatus SimFtdiApi::OpenDevice(const Device& device, FtdiHandle& handle) {
    const std::string gone = "the simulated device " + device.serial + " went away";
    auto channel = Channel::Connect(dir_ / device.socket);
    if (!channel) return Refuse(status::DeviceNotFound, {gone, ""});
    std::string reply;
    int data = -1;
    const auto outcome = channel->Ask("open", reply, kAnswerMs, &data);
    if (outcome == Channel::Outcome::Gone) return Refuse(status::DeviceNotFound, {gone, ""});
    // "ok" without a data socket is no use, so both are required.
    if (outcome == Channel::Outcome::Reply && reply == "ok" && data >= 0) {
        auto session = std::make_unique<Session>();
        session->control = std::move(channel);
        session->data = data;
        session->serial = device.serial;
        session->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Returning here destroys the Session, which closes the data socket and frees the device.
        if (session->wake < 0) return status::InsufficientResources;
        handle = session.release();
        return Refuse(status::Ok, {});
    }
    // A socket that came with any other reply is still ours to close. After a timeout reply is
    // empty, so the general message below is used.
    if (data >= 0) ::close(data);
    if (reply == "busy")
        return Refuse(status::DeviceNotOpened,
                      {"the simulated device " + device.serial + " is held by another program",
                       "close that program, then connect again"});
    return Refuse(status::DeviceNotOpened,
                  {"the simulated device " + device.serial + " could not be opened", ""});
}

// Scans again, so the index counts the devices present now, not those of the last
// CreateDeviceInfoList.
LinkStatus SimFtdiApi::OpenByIndex(std::uint32_t index, FtdiHandle& handle) {
    handle = nullptr;
    const std::vector<Device> devices = Scan();
    if (index >= devices.size())
        return Refuse(status::DeviceNotFound,
                      {"no simulated FTDI device is served in " + dir_.string(),
                       "start one with ampsim --usb SERIAL"});
    return OpenDevice(devices[index], handle);
}

LinkStatus SimFtdiApi::OpenBySerial(const std::string& serial, FtdiHandle& handle) {
    handle = nullptr;
    if (serial.empty()) return status::InvalidParameter;
    const std::vector<Device> devices = Scan();
    for (const Device& d : devices)
        if (d.serial == serial) return OpenDevice(d, handle);
    return Refuse(status::DeviceNotFound,
                  {"no simulated FTDI device has the ID string '" + serial + "' (served: " +
                       (devices.empty() ? std::string("none") : Served(devices)) + ")",
                   "start ampsim --usb " + serial + ", or acquire the ID again"});
}

LinkStatus SimFtdiApi::SetResetPipeRetryCount(FtdiHandle handle, std::uint32_t) {
    // Nothing like it on a socket; the step counts as done.
    return OnSession(handle, [](Session&) { return status::Ok; });
}

LinkStatus SimFtdiApi::ResetDevice(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) { return s.Ask("reset"); });
}

LinkStatus SimFtdiApi::SetBaudRate(FtdiHandle handle, std::uint32_t baud) {
    return OnSession(handle, [&](Session& s) {
        // A refused rate gets its own status, while other failures such as IoError pass through
        // unchanged.
        constexpr LinkStatus kInvalidBaudRate = 7;
        const LinkStatus st = s.Ask("baud " + std::to_string(baud));
        return st == status::InvalidParameter ? kInvalidBaudRate : st;
    });
}

LinkStatus SimFtdiApi::SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                              std::uint8_t stopBits, std::uint8_t parity) {
    return OnSession(handle, [&](Session& s) {
        return s.Ask("data " + std::to_string(wordLength) + " " + std::to_string(stopBits) + " " +
                     std::to_string(parity));
    });
}

LinkStatus SimFtdiApi::SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                                      std::uint8_t xoff) {
    return OnSession(handle, [&](Session& s) {
        return s.Ask("flow " + std::to_string(mode) + " " + std::to_string(xon) + " " +
                     std::to_string(xoff));
    });
}

// Nothing is sent; the limits live in the Session. Read and Write load theirs once at the start,
// so a change applies from the next transfer.
LinkStatus SimFtdiApi::SetTimeouts(FtdiHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    return OnSession(handle, [&](Session& s) {
        s.readMs = readMs;
        s.writeMs = writeMs;
        return s.gone ? status::IoError : status::Ok;
    });
}

LinkStatus SimFtdiApi::SetDtr(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) { return s.Ask("dtr 1"); });
}
LinkStatus SimFtdiApi::ClrDtr(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) { return s.Ask("dtr 0"); });
}
LinkStatus SimFtdiApi::SetRts(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) { return s.Ask("rts 1"); });
}
LinkStatus SimFtdiApi::ClrRts(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) { return s.Ask("rts 0"); });
}

// Bit 1 of the mask is the device's work alone; bit 0 also needs the bytes already in our socket
// thrown away. The request must come first, or bytes sent by the device after the drain would
// survive the purge.
LinkStatus SimFtdiApi::Purge(FtdiHandle handle, std::uint32_t mask) {
    return OnSession(handle, [&](Session& s) {
        const LinkStatus st = s.Ask("purge " + std::to_string(mask & 3));
        if (st != status::Ok || (mask & 1) == 0) return st;
        // The device wrote what it had sent before it answered: all of it is
        // in our socket now.
        std::lock_guard lock(s.readMutex);
        // Drains until the socket would block. A return of 0 is the end of the stream, meaning the
        // device has vanished.
        std::uint8_t drain[4096];
        for (;;) {
            const ssize_t n = ::recv(s.data, drain, sizeof drain, MSG_DONTWAIT);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                s.gone = true;
                return status::IoError;
            }
            return status::Ok;
        }
    });
}

// Returns Ok with got below n when time runs out or a cancel comes, so callers must look at got.
// Bytes already waiting are taken before the deadline is checked, so a timeout of 0 still collects
// them.
LinkStatus SimFtdiApi::Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                            std::uint32_t& got) {
    got = 0;
    return OnSession(handle, [&](Session& s) {
        std::lock_guard lock(s.readMutex);
        const auto deadline = Clock::now() + std::chrono::milliseconds(s.readMs.load());
        while (got < n && !s.cancelled) {
            const ssize_t r = ::recv(s.data, buffer + got, n - got, MSG_DONTWAIT);
            if (r > 0) {
                got += static_cast<std::uint32_t>(r);
                continue;
            }
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                s.gone = true;  // the device vanished
                return status::IoError;
            }
            const int left = MsLeft(deadline);
            if (left == 0) break;
            // Waits for data or a cancel. The result of poll is not needed: the loop tests the
            // flag, the socket and the time again.
            pollfd p[2] = {{s.data, POLLIN, 0}, {s.wake, POLLIN, 0}};
            ++s.waiting;
            ::poll(p, 2, left);
            --s.waiting;
        }
        return status::Ok;
    });
}

// The flag is set before the eventfd is written, so a Read woken by it finds the flag and leaves
// its loop. The cancel stays in force for later transfers until it is cleared.
void SimFtdiApi::SetIoCancelled(FtdiHandle handle, bool cancelled) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return;
    s->cancelled = cancelled;
    std::uint64_t one = 1;
    if (cancelled) {
        [[maybe_unused]] auto n = ::write(s->wake, &one, sizeof one);
    } else {
        // One read resets the counter to 0 however many cancels were added up. With none pending
        // the non-blocking read fails at once.
        [[maybe_unused]] auto n = ::read(s->wake, &one, sizeof one);
    }
}

LinkStatus SimFtdiApi::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) {
    written = 0;
    return OnSession(handle, [&](Session& s) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(s.writeMs.load());
        // Out of time or cancelled: what went out so far, status 0, as the
        // driver says it. A chunk whose answer a cancel cut may still reach
        // the device; it is not counted.
        while (written < n && !s.cancelled) {
            // kMaxWrite is (16384 - 64) / 2 = 8160 bytes, so 20000 bytes go as 8160, 8160 and
            // 3680. The 64 spare bytes hold the number and the verb.
            const std::uint32_t chunk =
                std::min<std::uint32_t>(n - written, static_cast<std::uint32_t>(wire::kMaxWrite));
            std::string values;
            // The chunks share one deadline: each may wait only for what the earlier ones left.
            const int left = MsLeft(deadline);
            if (left == 0) return status::Ok;
            bool cutShort = false;
            const LinkStatus st = s.Ask("write " + wire::Hex({bytes + written, chunk}), &values,
                                        left, &cutShort, true);
            if (cutShort) return status::Ok;
            if (st != status::Ok) return st;
            // A count above the chunk is rejected, which keeps written from passing n. A smaller
            // count ends the write as a short one.
            const auto count = wire::Number(values, chunk);
            if (!count) return status::IoError;
            written += *count;
            if (*count < chunk) break;
        }
        return status::Ok;
    });
}

// The handle is dead afterwards and no new call may start on it; UsbLink ensures this by closing
// only when the last user of its session is done.
LinkStatus SimFtdiApi::Close(FtdiHandle handle) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    // A read in progress on another thread ends now, then the session goes.
    SetIoCancelled(handle, true);
    {
        // Taking both locks waits for the transfer or request in progress. The block releases them
        // before the delete, since a mutex must not be destroyed while locked.
        std::lock_guard read(s->readMutex);
        std::lock_guard control(s->controlMutex);
    }
    delete s;
    return status::Ok;
}

LinkStatus SimFtdiApi::CyclePort(FtdiHandle handle) {
    return OnSession(handle, [](Session& s) {
        const LinkStatus st = s.Ask("cycle");
        // Set after the request, because Ask refuses to send once gone is true. A connection that
        // drops before the answer counts as success, while a refusal is passed on.
        s.gone = true;  // the device comes back as a new one: this handle is done
        return st == status::IoError ? status::Ok : st;
    });
}

// Scans before taking the lock, so a slow device does not block GetDeviceInfoDetail. The result is
// a snapshot that the detail call indexes until the next list is made.
LinkStatus SimFtdiApi::CreateDeviceInfoList(std::uint32_t& count) {
    std::vector<Device> devices = Scan();
    std::lock_guard lock(listMutex_);
    list_ = std::move(devices);
    count = static_cast<std::uint32_t>(list_.size());
    return status::Ok;
}

LinkStatus SimFtdiApi::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                           std::string& serial) {
    std::lock_guard lock(listMutex_);
    if (index >= list_.size()) return status::DeviceNotFound;
    flags = list_[index].flags;
    serial = list_[index].serial;
    return status::Ok;
}

}  // namespace linamp
