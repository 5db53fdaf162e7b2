// The simulated FTDI device's socket from both ends: ampsim --usb against a
// peer that sends rubbish, and SimFtdiApi against a "device" that answers it;
// and the same device over TCP (--tcp), the Windows stand-in driver's way in.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LinkProbe.h"
#include "SimProcess.h"
#include "link/usb/SimFtdiApi.h"

namespace {

using namespace linamp;
using linamp::test::SimProcess;
namespace fs = std::filesystem;

// Creates the folder under which the simulator puts its usb socket and points XDG_RUNTIME_DIR at
// it. The variable is set in the test's own process and inherited by a simulator started
// afterwards, so call this before constructing the SimProcess. The caller removes the folder at
// the end.
fs::path FreshRuntimeDir() {
    // Together with the process id this gives two calls in one run different names, so a socket
    // left by one test can't turn up in another's folder.
    static int counter = 0;
    const fs::path dir = fs::temp_directory_path() / ("ampsim_usb_" + std::to_string(::getpid()) +
                                                      "_" + std::to_string(counter++));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

// Opens a client connection to the device's local socket. SOCK_SEQPACKET keeps message boundaries,
// so one send is one request and one recv is one reply, with no terminator needed. The caller owns
// the descriptor and closes it, which also gives the device up if it was opened on that
// connection.
int Connect(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies one byte less than the array holds; the zeroed struct supplies the terminator.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    // With a five-second limit on recv, a simulator that stays silent fails the test instead of
    // hanging it.
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

// Sends one packet and waits for one reply. "<closed>" stands for a hang-up, a receive error and
// the timeout alike. MSG_NOSIGNAL turns a write to a vanished peer into a failed send, where
// SIGPIPE would end the test program.
std::string Ask(int fd, const std::string& packet) {
    EXPECT_EQ(::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(packet.size()));
    char reply[1024];
    const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string("<closed>");
}

TEST(AmpsimUsbDevice, RubbishGetsAClearErrorAndTheDeviceServesOn) {
    const fs::path dir = FreshRuntimeDir();
    SimProcess sim({"--usb", "AMP5"});
    ASSERT_EQ(sim.LineStartingWith("usb: "), "usb: " + (dir / "Kavro/ftdi/AMP5").string());
    const int fd = Connect(dir / "Kavro/ftdi/AMP5");
    struct Case {
        std::string packet;
        std::string reply;
    };
    // The order matters, as the cases share one connection: the write in request 1 is refused
    // because nothing is open yet, request 5 opens the device, and the later ones reach the checks
    // behind that. A reply repeats the request's number, or "?" if none could be read. Request 4
    // gives its length, 8, so that the zero byte and the 0xff after it are sent too. Request 12
    // carries twelve hex digits, hence "ok 6", and the 1 in reply 13 says the device is now open.
    const Case cases[] = {
        {"", "? error a request starts with its number"},
        {"hello", "? error a request starts with its number"},
        {"99999999999 info", "? error a request starts with its number"},
        {"1 write 5555", "1 error the device is not open on this connection"},
        {"2 frobnicate", "2 error unknown request"},
        {"3 info extra", "3 error unknown request"},
        {std::string("4 info\0\xff", 8), "4 error unknown request"},
        {"5 open", "5 ok"},
        {"6 write 55Z", "6 error write takes hex digits in pairs"},
        {"7 baud 12", "7 error baud rate out of range"},
        {"8 data 9 0 0", "8 error data takes bits 7-8, stop 0 or 2, parity 0-4"},
        {"9 purge 7", "9 error purge takes a mask 0-3"},
        {"10 dtr -1", "10 error takes 0 or 1"},
        {"11 " + std::string(20000, 'x'), "11 error request longer than 16384 bytes"},
        {"12 write 555555018080", "12 ok 6"},
        {"13 info", "13 ok 1 AMP5 ORVANT linear amplifier"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(fd, c.packet), c.reply) << c.packet.substr(0, 40);

    // A second client finds it held; once the first goes, it is free again.
    const int other = Connect(dir / "Kavro/ftdi/AMP5");
    EXPECT_EQ(Ask(other, "1 open"), "1 busy");
    ::close(fd);
    // Asks the simulator's console for its own view of the device, between the first client's
    // close and the second one's new attempt.
    sim.Say("usb");
    EXPECT_EQ(sim.LineStartingWith("open: "), "open: no");
    EXPECT_EQ(Ask(other, "2 open"), "2 ok");
    ::close(other);
    fs::remove_all(dir);
}

TEST(AmpsimUsbDevice, CancelCutsAWriteTheStoppedDeviceNeverAnswers) {
    const fs::path dir = FreshRuntimeDir();
    SimProcess sim({"--usb", "AMP7"});
    ASSERT_EQ(sim.LineStartingWith("usb: "), "usb: " + (dir / "Kavro/ftdi/AMP7").string());
    SimFtdiApi api(dir / "Kavro/ftdi");
    FtdiHandle h = nullptr;
    ASSERT_EQ(api.OpenByIndex(0, h), status::Ok);
    // The 60000 ms timeout lies far beyond the 20 s the test waits below, so a write that ends in
    // time was ended by the cancel and not by its own timeout.
    ASSERT_EQ(api.SetTimeouts(h, 1200, 60000), status::Ok);

    // Stopped, the device takes the write's request and never answers it.
    sim.Signal(SIGSTOP);
    // The write blocks, so it runs on a second thread while this one cancels it. Starting written
    // at 99 shows that the 0 checked later was stored by the call.
    auto writer = std::async(std::launch::async, [&] {
        const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x3C, 0x3C};
        std::uint32_t written = 99;
        const LinkStatus st = api.Write(h, frame, 6, written);
        return std::make_pair(st, written);
    });
    // Cancels once the write is really waiting for its answer; a cancel set earlier would test a
    // write that had not begun to wait.
    ASSERT_TRUE(
        linamp::test::Within(linamp::test::kWaitPatience, [&] { return api.CallsWaiting(h) > 0; }));
    api.SetIoCancelled(h, true);
    // Keeps the outcome and resumes the simulator before asserting on it. A failed ASSERT leaves
    // the test at once, and the destructor of the future then waits for the writer thread, which
    // may need the device running again to finish.
    const auto ended = writer.wait_for(std::chrono::seconds(20));
    sim.Signal(SIGCONT);
    ASSERT_EQ(ended, std::future_status::ready) << "the write waited for its answer";
    const auto [st, written] = writer.get();
    EXPECT_EQ(st, status::Ok) << "as the driver says it: what went out, status 0";
    EXPECT_EQ(written, 0u);
    api.SetIoCancelled(h, false);
    api.Close(h);
    fs::remove_all(dir);
}

TEST(AmpsimUsbDevice, ASecondSimulatorWithTheSameSerialIsRefused) {
    const fs::path dir = FreshRuntimeDir();
    SimProcess first({"--usb", "AMP5"});
    // Waiting for the announcement makes sure the first simulator holds the serial before the
    // second one tries it. A serial in use ends with exit code 1, one that can't serve as a name
    // with 2.
    ASSERT_FALSE(first.LineStartingWith("usb: ").empty());
    SimProcess second({"--usb", "AMP5"});
    EXPECT_EQ(second.Wait(), 1);
    SimProcess bad({"--usb", "../AMP5"});
    EXPECT_EQ(bad.Wait(), 2);
    fs::remove_all(dir);
}

// A device that answers every request with one fixed packet.
class RudeDevice {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns; it queues until accept takes it. Clients are served one after
    // another, each until it hangs up.
    RudeDevice(const fs::path& path, std::string answer) : answer_(std::move(answer)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::listen(listen_, 4);
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listen_, nullptr, nullptr);
                if (fd < 0 || stop_) break;
                char request[64];
                // The request's content is ignored. One longer than the buffer is cut and not
                // split on this socket type, so it still gets a single answer.
                while (::recv(fd, request, sizeof request, 0) > 0)
                    ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }
    ~RudeDevice() {
        // The flag is set first so that the thread, woken from accept by the shutdown, sees it and
        // leaves. The descriptor is closed after the join, when the thread no longer uses it. A
        // client still connected would keep the thread in recv and the join waiting, so clients
        // must be gone by now.
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }

private:
    std::string answer_;
    int listen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SimFtdiApiAgainstARudeDevice, NoDeviceIsMadeOfAnswersItCannotRead) {
    const std::string answers[] = {
        "1 ok",                 // no flags, no serial
        "1 ok x AMP5 desc",     // flags not a number
        "1 ok 0 ../../x desc",  // a serial that is no name
        "2 ok 0 AMP5 desc",     // someone else's reply
        std::string(3000, '\xff'),
    };
    for (const std::string& answer : answers) {
        const fs::path dir = fs::temp_directory_path() / ("rude_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        {
            RudeDevice device(dir / "AMP5", answer);
            SimFtdiApi api(dir);
            // Starts at 9 so that the 0 expected below must come from the call. The listing itself
            // succeeds: a device with an unreadable answer is left out, not reported as an error.
            std::uint32_t count = 9;
            EXPECT_EQ(api.CreateDeviceInfoList(count), status::Ok);
            EXPECT_EQ(count, 0u) << answer.substr(0, 20);
            FtdiHandle h = nullptr;
            EXPECT_EQ(api.OpenByIndex(0, h), status::DeviceNotFound);
            EXPECT_EQ(h, nullptr);
        }
        fs::remove_all(dir);
    }
}

// A TCP connection to ampsim --usb --tcp: line-framed requests, or, once
// attached, the amplifier's bytes.
class TcpPeer {
public:
    explicit TcpPeer(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << port;
        timeval patience{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    ~TcpPeer() { Close(); }
    // May be called before the destructor does so again: the descriptor is reset to -1 and a
    // second call does nothing.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // One line out, the next line back ("<closed>" when the server hung up).
    std::string Ask(const std::string& line) {
        const std::string text = line + "\n";
        ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        std::string reply;
        char c = 0;
        // Reads byte by byte so that nothing after the newline is consumed. After an attach the
        // amplifier's bytes follow on the same connection, and Bytes must find them complete. Five
        // seconds of silence also end the loop and give "<closed>".
        while (::recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n') return reply;
            reply += c;
        }
        return "<closed>";
    }
    // Up to n bytes, until they are there, the patience ran out or the server hung up.
    std::string Bytes(std::size_t n) {
        std::string got;
        char chunk[512];
        while (got.size() < n) {
            // Never asks for more than is still missing, so later bytes stay in the socket. The
            // five-second patience applies to each recv, not to the whole call.
            const ssize_t r = ::recv(fd_, chunk, std::min(sizeof chunk, n - got.size()), 0);
            if (r <= 0) break;
            got.append(chunk, static_cast<std::size_t>(r));
        }
        return got;
    }
    // True for an orderly end from the server, for which it waits up to five seconds. A timeout
    // gives false, and so does a byte that arrives, which is then lost to later reads.
    bool HungUp() {
        char c = 0;
        return ::recv(fd_, &c, 1, 0) == 0;
    }

private:
    int fd_ = -1;
};

std::uint16_t TcpPort(SimProcess& sim) {
    const std::string line = sim.LineStartingWith("tcp: 127.0.0.1:");
    EXPECT_FALSE(line.empty()) << "no tcp line";
    return line.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(line.substr(15)));
}

TEST(AmpsimUsbTcp, ServesTheDeviceToTheConnectionThatOpensIt) {
    const fs::path dir = FreshRuntimeDir();
    SimProcess sim({"--usb", "TCP-7Q", "--tcp", "0", "--key", "0x5A"});
    const std::uint16_t port = TcpPort(sim);
    TcpPeer control(port);
    EXPECT_EQ(control.Ask("1 info"), "1 ok 0 TCP-7Q ORVANT linear amplifier");
    // The reply to open ends in a token, after the five characters "2 ok ". A second connection
    // presents it with attach and becomes the data side of this session, while requests stay on
    // the control side.
    const std::string opened = control.Ask("2 open");
    ASSERT_EQ(opened.substr(0, 5), "2 ok ") << opened;
    TcpPeer data(port);
    ASSERT_EQ(data.Ask("9 attach " + opened.substr(5)), "9 ok");

    // A query brings the whole poll reply on the data connection.
    EXPECT_EQ(control.Ask("3 write 555555018080"), "3 ok 6");
    const std::string reply = data.Bytes(371);
    ASSERT_EQ(reply.size(), 371u);
    EXPECT_EQ(reply.substr(0, 3), "\xAA\xAA\xAA");

    EXPECT_EQ(control.Ask("4 dtr 1"), "4 ok");
    EXPECT_EQ(control.Ask("5 rts 0"), "5 ok");
    sim.Say("status");
    EXPECT_EQ(sim.LineStartingWith("lines: "), "lines: DTR set, RTS clear");
    // A malformed line costs an error reply and the connection lives on, unlike the overlong one
    // next.
    EXPECT_EQ(control.Ask("hello"), "? error a request starts with its number");
    // A line that never ends is no request: the connection goes.
    EXPECT_EQ(control.Ask(std::string(20000, '7')), "? error request longer than 16384 bytes");
    EXPECT_TRUE(control.HungUp());
    EXPECT_TRUE(data.HungUp()) << "the session ends with the connection that opened it";
    fs::remove_all(dir);
}

TEST(AmpsimUsbTcp, OneSessionAtATimeAndOnlyItsOwnerReadsTheBytes) {
    const fs::path dir = FreshRuntimeDir();
    SimProcess sim({"--usb", "TCP-8R", "--tcp", "127.0.0.1:0"});
    const std::uint16_t port = TcpPort(sim);
    // Held by pointer so that the test can drop the owner's connection midway while the other
    // peers stay connected.
    auto first = std::make_unique<TcpPeer>(port);
    const std::string opened = first->Ask("1 open");
    ASSERT_EQ(opened.substr(0, 5), "1 ok ") << opened;
    const std::string token = opened.substr(5);

    TcpPeer second(port);
    EXPECT_EQ(second.Ask("1 open"), "1 busy");
    EXPECT_EQ(second.Ask("2 info"), "2 ok 1 TCP-8R ORVANT linear amplifier");
    EXPECT_EQ(second.Ask("3 write 555555018080"),
              "3 error the device is not open on this connection");
    // The owner cannot turn its own control connection into the data one.
    EXPECT_EQ(first->Ask("2 attach " + token),
              "2 error no session waits for that token on this device");
    TcpPeer guess(port);
    EXPECT_EQ(guess.Ask("1 attach 0123456789abcdef0123456789abcdef"),
              "1 error no session waits for that token on this device");
    EXPECT_TRUE(guess.HungUp());

    first.reset();
    // The device is free once its owner is gone; the old token is dead.
    std::string reopened;
    // The simulator may take a moment to notice that the owner has gone, so the open is retried up
    // to 50 times, 20 ms apart, under request numbers 11 to 60. The spaces in " ok " let "11 ok
    // ..." match and "11 busy" not.
    for (int i = 1; i <= 50 && reopened.find(" ok ") == std::string::npos; ++i) {
        reopened = second.Ask(std::to_string(10 + i) + " open");
        if (reopened.find(" ok ") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(reopened.find(" ok "), std::string::npos) << reopened;
    // By now the second peer holds a new session, so this shows that the earlier token doesn't
    // open that one either.
    TcpPeer stale(port);
    EXPECT_EQ(stale.Ask("1 attach " + token),
              "1 error no session waits for that token on this device");
    fs::remove_all(dir);
}

TEST(AmpsimUsbTcp, AnAddressItCannotServeIsRefused) {
    const fs::path dir = FreshRuntimeDir();
    const struct {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--usb", "TCP1", "--tcp", "localhost:7001"}, 2},  // an IPv4 address, not a name
        {{"--usb", "TCP1", "--tcp", "127.0.0.1:70000"}, 2},
        {{"--usb", "TCP1", "--tcp", "127.0.0:7001"}, 2},
        {{"--usb", "TCP1", "--tcp", "127.0.0.1:"}, 2},
        {{"--usb", "TCP1", "--tcp"}, 2},
        {{"--pty", "--tcp", "0"}, 2},
    };
    for (const auto& c : cases) {
        SimProcess sim(c.args);
        EXPECT_EQ(sim.Wait(), c.exit) << c.args.back();
    }
    // A port in use: the device is not half served.
    SimProcess first({"--usb", "TCP2", "--tcp", "0"});
    // The first simulator's port is certainly taken, which makes the second fail with 1 for a
    // well-formed address, not 2 as for the arguments above. Its usb socket must not remain
    // either.
    const std::uint16_t port = TcpPort(first);
    SimProcess second({"--usb", "TCP3", "--tcp", std::to_string(port)});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_FALSE(fs::exists(dir / "Kavro/ftdi/TCP3"));
    fs::remove_all(dir);
}

}  // namespace
