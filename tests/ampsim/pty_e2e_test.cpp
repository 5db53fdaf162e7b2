// The simulator as a program: a client opens the pty slave at 115200 8N1 like
// the serial terminal does and talks to it, while the test drives the console.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "SimProcess.h"
#include "protocol/Frames.h"
#include "protocol/PanelCommand.h"

namespace {

using namespace linamp;
using linamp::test::kPatience;
using linamp::test::SimProcess;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The terminal's side of the line.
class SerialClient {
public:
    explicit SerialClient(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK leaves
        // all waiting to the poll in Read.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd_, 0) << path;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // With software flow control on, the bytes 0x11 and 0x13 would be taken as start and stop
        // signs instead of reaching the other side as frame data.
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~SerialClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Send(const Bytes& bytes) {
        // One write must take the whole frame; a short write counts as a failure and is not
        // continued. The ASSERT leaves only Send, and the calling test goes on.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void Command(std::uint8_t code) {
        const auto f = MakeCommandFrame(code);
        Send({f.begin(), f.end()});
    }
    // Up to n bytes, waiting at most `patience` in all.
    Bytes Read(std::size_t n, std::chrono::milliseconds patience = kPatience) {
        Bytes got;
        // The deadline is fixed once, so bytes trickling in do not extend the wait. On a timeout
        // the caller gets what has arrived so far, possibly nothing.
        const auto deadline = Clock::now() + patience;
        while (got.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            pollfd p{fd_, POLLIN, 0};
            // The time left is tested before poll because a negative timeout would make poll wait
            // without end.
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            // A hang-up ends the read even if poll also reports data, so bytes still queued at
            // that moment are not collected.
            if (p.revents & (POLLHUP | POLLERR)) {
                hungUp_ = true;
                break;
            }
            std::uint8_t chunk[512];
            // Never asks for more than is still wanted, so the bytes of a following frame stay in
            // the line for the next Read.
            const ssize_t r = ::read(fd_, chunk, std::min(sizeof chunk, n - got.size()));
            if (r <= 0) {
                // EIO is what Linux reports on a pty slave whose master has been closed. An end of
                // file or another error stops the read without counting as a hang-up.
                hungUp_ = r < 0 && errno == EIO;
                break;
            }
            got.insert(got.end(), chunk, chunk + r);
        }
        return got;
    }
    bool HungUp() const { return hungUp_; }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

std::string PtyPath(SimProcess& sim) {
    const std::string line = sim.LineStartingWith("pty: ");
    // Cuts off the five characters of "pty: ". No such line gives an empty path.
    return line.empty() ? "" : line.substr(5);
}

void ExpectCompleteResponse(const Bytes& r, std::uint8_t status) {
    // Has to come first: the fixed positions read below exist only in a response of full length.
    ASSERT_EQ(r.size(), kFullResponseSize);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 9),
              (Bytes{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, status}));
    // The checksum covers byte 7 up to the last two bytes, which hold the sum modulo 65536, low
    // byte first at 369 and high byte at 370.
    const unsigned sum = std::accumulate(r.begin() + 7, r.end() - 2, 0u);
    EXPECT_EQ(r[369] | r[370] << 8, static_cast<int>(sum % 65536));
}

// Row 0 of the display in a response, as text.
std::string TopRow(const Bytes& r) {
    std::string row;
    // Row 0 starts at byte 9, and its character codes are ASCII less 32: 0 is a space and 51 is S.
    // Codes from 96 up have no ASCII counterpart and become a question mark. The response must
    // hold at least 49 bytes.
    for (int c = 0; c < 40; ++c) row += r[9 + c] < 96 ? static_cast<char>(r[9 + c] + 32) : '?';
    return row;
}

TEST(AmpsimPty, AnswersAQueryWithACompleteFrameAndFollowsTheConsole) {
    SimProcess sim({"--pty"});
    const std::string path = PtyPath(sim);
    ASSERT_FALSE(path.empty());
    SerialClient client(path);
    client.Command(cmd::NormalOperation);
    client.Command(cmd::Query);
    // Asks for one byte more than a response, so an unwanted answer to NormalOperation would show
    // up as a wrong size. In the good case Read therefore waits out its full 1500 ms.
    Bytes r = client.Read(kFullResponseSize + 1, std::chrono::milliseconds(1500));
    ExpectCompleteResponse(r, 0xFE);
    EXPECT_EQ(TopRow(r).substr(0, 14), " STANDBY   20m");

    sim.Say("band +");
    // Waiting for ok makes sure the console's step to 17 m is done before the client's BandPlus,
    // which then leads to 15 m.
    ASSERT_EQ(sim.Line(), "ok");
    client.Command(cmd::BandPlus);
    client.Command(cmd::Query);
    r = client.Read(kFullResponseSize);
    ExpectCompleteResponse(r, 0xFE);
    EXPECT_EQ(TopRow(r).substr(0, 14), " STANDBY   15m");

    sim.Say("power off");
    ASSERT_EQ(sim.Line(), "ok");
    client.Command(cmd::Query);
    EXPECT_TRUE(client.Read(1, std::chrono::milliseconds(300)).empty()) << "off means silent";

    sim.Say("quit");
    EXPECT_EQ(sim.Line(), "bye");
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(AmpsimPty, TwoBlockFirmwareTransferToTheEnd) {
    SimProcess sim({"--pty", "--key", "0x5A"});
    SerialClient client(PtyPath(sim));
    const Bytes ack(kAckFrame.begin(), kAckFrame.end());

    client.Command(cmd::Identify);
    // The reply carries the key given on the command line, 0x5A, and ends with the sum 0x02 + 0x5A
    // = 0x5C.
    EXPECT_EQ(client.Read(8), (Bytes{0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02, 0x5A, 0x5C}));
    client.Command(cmd::UpdateRequested);
    client.Command(cmd::TransferStart);
    ASSERT_EQ(client.Read(6), ack);

    std::uint32_t total = 0;
    for (std::uint8_t tag : {0x41, 0x42}) {
        Bytes block(4096);
        // The values count up from the tag and wrap at 256, so a block holds each byte value 16
        // times. Its sum is 16 x 32640 = 522240 for either tag, and the total of both blocks is
        // 1044480, or 0xFF000.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(i + tag);
        const std::uint32_t sum = std::accumulate(block.begin(), block.end(), 0u);
        total += sum;
        const auto header = MakeBlockHeader(tag);
        client.Send({header.begin(), header.end()});
        // The data may follow only once the header is acknowledged, and the next header only once
        // the sum of this block is confirmed.
        ASSERT_EQ(client.Read(6), ack) << int(tag);
        client.Send(MakeBlockData(std::span<const std::uint8_t, 4096>(block.data(), 4096)));
        const Bytes confirm = client.Read(9);
        const auto expected = MakeConfirmFrame(sum);
        ASSERT_EQ(confirm, Bytes(expected.begin(), expected.end())) << int(tag);
    }
    client.Command(cmd::BlocksEnd);
    // The closing confirmation carries the sum over both blocks, not that of the last one.
    const auto expected = MakeConfirmFrame(total);
    ASSERT_EQ(client.Read(9), Bytes(expected.begin(), expected.end()));
    client.Command(cmd::TransferClose);

    sim.Say("status");
    EXPECT_EQ(sim.LineStartingWith("power: "), "power: rebooting");
    char firmware[80];
    std::snprintf(firmware, sizeof firmware, "firmware: update 1: 2 blocks, total 0x%08X", total);
    EXPECT_EQ(sim.LineStartingWith("firmware: "), firmware);

    // Back after the reboot, in standby and open to the next update.
    const auto deadline = Clock::now() + kPatience;
    Bytes r;
    // Queries go unanswered during the reboot, so the query is repeated, with 300 ms for each
    // answer, until one comes or the patience runs out.
    while (r.empty() && Clock::now() < deadline) {
        client.Command(cmd::Query);
        r = client.Read(kFullResponseSize, std::chrono::milliseconds(300));
    }
    ExpectCompleteResponse(r, 0xFE);
}

TEST(AmpsimPty, ComLinkLogHangUpAndCleanEndOnSigterm) {
    const fs::path log =
        fs::temp_directory_path() / ("ampsim_e2e_" + std::to_string(::getpid()) + ".log");
    fs::remove(log);
    SimProcess sim({"--pty", "--com", "3", "--stay", "--log", log.string()});
    const std::string path = PtyPath(sim);
    const std::string com = sim.LineStartingWith("com: ").substr(5);
    const fs::path link = sim.Config() / "Kavro" / "ports" / "com3";
    EXPECT_EQ(com, link.string());
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), path);

    std::string fresh;
    {
        SerialClient client(path);
        client.Command(cmd::Query);
        EXPECT_EQ(client.Read(kFullResponseSize).size(), kFullResponseSize);

        sim.Say("fault hangup");
        EXPECT_EQ(sim.Line(), "ok");
        fresh = PtyPath(sim);
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(fs::read_symlink(link).string(), fresh) << "comN follows the new line";
        client.Read(1, std::chrono::milliseconds(500));
        EXPECT_TRUE(client.HungUp());

        SerialClient again(fresh);
        again.Command(cmd::Query);
        EXPECT_EQ(again.Read(kFullResponseSize).size(), kFullResponseSize);
    }

    sim.CloseStdin();  // --stay: still serving
    {
        // The second query goes out after the first answer, so after the loop
        // turn that found the console's end: it is answered only by a server
        // that went on.
        SerialClient client(fresh);
        for (int i = 0; i < 2; ++i) {
            client.Command(cmd::Query);
            EXPECT_EQ(client.Read(kFullResponseSize).size(), kFullResponseSize) << i;
        }
    }
    EXPECT_TRUE(fs::is_symlink(link));
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "removed at exit";

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(log);
    ASSERT_EQ(lines.size(), 4u);  // two queries before the hang-up, two after the console's end
    for (const auto& line : lines) {
        const auto space = line.find(' ');
        EXPECT_GT(std::stod(line.substr(0, space)), 0.0) << line;
        EXPECT_EQ(line.substr(space + 1), "command 80 query");
    }
}

// The terminal ampsim runs in closing (SIGHUP), kill and Ctrl+C: each ends
// every kind of server cleanly, the link or socket it made removed. Sent as
// soon as the server is announced, the signal also finds the simulator before
// its loop has started.
struct ServerKind {
    const char* name;
    std::vector<std::string> args;
    const char* announced;  // the line that says it serves
    // What it made, under the config folder (a comN link) or the runtime
    // folder (the usb socket); empty: nothing.
    fs::path configEntry, runtimeEntry;
};
const ServerKind kServerKinds[] = {
    {"pty", {"--pty", "--com", "7"}, "com: ", fs::path("Kavro") / "ports" / "com7", {}},
    {"usb_tcp",
     {"--usb", "STOP01", "--tcp", "127.0.0.1:0"},
     "tcp: ",
     {},
     fs::path("Kavro") / "ftdi" / "STOP01"},
    {"rfc2217", {"--rfc2217", "127.0.0.1:0"}, "rfc2217: ", {}, {}},
};
struct StopSignal {
    int number;
    const char* name;
};
const StopSignal kStopSignals[] = {{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

class AmpsimStopSignal : public ::testing::TestWithParam<std::tuple<ServerKind, StopSignal>> {};

TEST_P(AmpsimStopSignal, RemovesWhatItMadeAndEndsCleanly) {
    const auto& [kind, sig] = GetParam();
    // The usb socket's folder is the runtime folder the simulator inherits.
    const fs::path runtime =
        fs::temp_directory_path() / ("ampsim_stop_" + std::to_string(::getpid()) + "_" + kind.name);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    SimProcess sim(kind.args);
    ASSERT_FALSE(sim.LineStartingWith(kind.announced).empty());
    std::vector<fs::path> made;
    if (!kind.configEntry.empty()) made.push_back(sim.Config() / kind.configEntry);
    if (!kind.runtimeEntry.empty()) made.push_back(runtime / kind.runtimeEntry);
    for (const auto& path : made) ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << path;

    sim.Signal(sig.number);
    EXPECT_EQ(sim.Wait(), 0);
    for (const auto& path : made) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    // Nor anything beside the link (its lock).
    const fs::path ports = sim.Config() / "Kavro" / "ports";
    EXPECT_TRUE(!fs::exists(ports) || fs::is_empty(ports));
    fs::remove_all(runtime);
}

INSTANTIATE_TEST_SUITE_P(Signals, AmpsimStopSignal,
                         ::testing::Combine(::testing::ValuesIn(kServerKinds),
                                            ::testing::ValuesIn(kStopSignals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

fs::path FreshConfig(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("ampsim_link_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "Kavro" / "ports");
    return dir;
}

// A killed simulator leaves its comN link behind, and its pty number free
// for the next one, whose link then no longer looks dangling. The next
// simulator on that COM number takes the link over; one that is running
// keeps it.
TEST(AmpsimComLink, ARestartTakesOverTheLinkOfAKilledSimulatorOnly) {
    const fs::path config = FreshConfig("restart");
    const fs::path link = config / "Kavro" / "ports" / "com5";
    {
        SimProcess killed({"--pty", "--com", "5"}, config);
        ASSERT_EQ(killed.LineStartingWith("com: "), "com: " + link.string());
        killed.Signal(SIGKILL);
        ASSERT_EQ(killed.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::is_symlink(link)) << "left behind by the killed one";

    SimProcess next({"--pty", "--com", "5"}, config);
    const std::string pty = PtyPath(next);
    ASSERT_EQ(next.LineStartingWith("com: "), "com: " + link.string());
    EXPECT_EQ(fs::read_symlink(link).string(), pty);

    SimProcess second({"--pty", "--com", "5"}, config);
    EXPECT_EQ(second.Wait(), 1) << "a running simulator holds the number";
    EXPECT_EQ(fs::read_symlink(link).string(), pty);
    SerialClient client(pty);
    client.Command(cmd::Query);
    EXPECT_EQ(client.Read(kFullResponseSize).size(), kFullResponseSize);
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_TRUE(fs::is_empty(link.parent_path()));
    fs::remove_all(config);
}

// What the operator put in the ports folder stays as it is, whether it
// leads anywhere or not; so does a link a lock left by a simulator does not
// name.
TEST(AmpsimComLink, NeverReplacesWhatNoSimulatorMade) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& link)> make;
    } const cases[] = {
        {"link to a device", [](const fs::path& l) { fs::create_symlink("/dev/null", l); }},
        {"dangling link",
         [](const fs::path& l) { fs::create_symlink(l.parent_path() / "unplugged", l); }},
        {"network entry",
         [](const fs::path& l) { std::ofstream(l) << "rfc2217://127.0.0.1:7000\n"; }},
        {"stale lock naming another target",
         [](const fs::path& l) {
             fs::create_symlink("/dev/null", l);
             std::ofstream(l.string() + ".lock") << "/dev/pts/999\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = FreshConfig("foreign");
        const fs::path link = config / "Kavro" / "ports" / "com5";
        c.make(link);
        const auto before = fs::symlink_status(link).type();
        const std::string leads = fs::is_symlink(link) ? fs::read_symlink(link).string() : "";
        SimProcess sim({"--pty", "--com", "5"}, config);
        EXPECT_EQ(sim.Wait(), 1);
        ASSERT_EQ(fs::symlink_status(link).type(), before);
        if (!leads.empty()) {
            EXPECT_EQ(fs::read_symlink(link).string(), leads);
        }
        fs::remove_all(config);
    }
}

TEST(AmpsimPty, PacedResponseTakesItsTimeOnTheWire) {
    SimProcess sim({"--pty", "--pace"});
    SerialClient client(PtyPath(sim));
    client.Command(cmd::Query);
    // Taken after the query is written, so a little of the response time may already have passed;
    // the lower bound of 30 ms leaves room below 32.2.
    const auto start = Clock::now();
    const Bytes first = client.Read(1);
    const Bytes rest = client.Read(kFullResponseSize - 1);
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ASSERT_EQ(first.size() + rest.size(), kFullResponseSize);
    // 371 x 86.8 us = 32.2 ms; never faster. Loose above: sanitizers on two
    // busy cores; the wire time itself is measured in bench/.
    EXPECT_GE(ms, 30.0);
    EXPECT_LT(ms, 5000.0);
}

}  // namespace

namespace linamp::test {
namespace {

// The network front end takes only what it can serve, and says so.
TEST(AmpsimRfc2217, RefusesWhatItCannotServe) {
    // Exit code 1 stands for an address that cannot be used: a name, a port above 65535 or no
    // port. Code 2 stands for a wrong command line: no value, or a combination with --pty or
    // --com.
    const struct {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--rfc2217", "localhost:7001"}, 1},  // an IPv4 address, not a name
        {{"--rfc2217", "127.0.0.1:70000"}, 1},
        {{"--rfc2217", "127.0.0.1"}, 1},
        {{"--rfc2217"}, 2},
        {{"--pty", "--rfc2217", "127.0.0.1:0"}, 2},
        {{"--rfc2217", "127.0.0.1:0", "--com", "3"}, 2},
    };
    for (const auto& c : cases) {
        SimProcess sim(c.args);
        EXPECT_EQ(sim.Wait(), c.exit) << c.args.back();
    }
    // Port 0 lets the system pick a free port, so the test cannot collide with one in use.
    SimProcess server({"--rfc2217", "127.0.0.1:0"});
    // The prefix alone is 19 characters long, so a longer line shows that the port actually chosen
    // is announced after it.
    EXPECT_TRUE(server.LineStartingWith("rfc2217: 127.0.0.1:").size() > 19);
}

}  // namespace
}  // namespace linamp::test
