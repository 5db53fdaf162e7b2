// Rfc2217Link against a scripted server on 127.0.0.1: the negotiation, the
// line settings and their answers, data both ways, refusals, garbage, a lost
// connection, and a cancel from another thread. What every link keeps runs in
// rfc2217_link_contract_test.cpp, against the simulator.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "LinkProbe.h"
#include "Ser2netProcess.h"
#include "link/CheckStatus.h"
#include "link/net/Rfc2217Link.h"

namespace linamp {
namespace {

namespace tn = telnet;
using tn::Bytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The far end of one connection, on the server's thread.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}

    // A failed send is dropped on purpose of the script: some cases talk to a client that may
    // already have hung up. MSG_NOSIGNAL makes that an error return rather than a SIGPIPE, which
    // would end the whole test program.
    void Send(const Bytes& bytes) {
        [[maybe_unused]] auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // What arrives within `wait`, as raw bytes, until `enough` says so.
    Bytes Receive(const std::function<bool(const Bytes&)>& enough,
                  std::chrono::milliseconds wait = 3s) {
        // `enough` is asked before the first poll and sees everything received since the
        // connection began, so a condition already met returns at once. The wait is cut into polls
        // of 20 ms so that the deadline is looked at again even when nothing comes.
        const auto deadline = Clock::now() + wait;
        while (!enough(raw_) && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // End of stream and errors look alike here: the loop stops and the caller gets what
            // had come so far, without waiting out the deadline.
            if (n <= 0) break;
            raw_.insert(raw_.end(), chunk, chunk + n);
            // The same bytes also go through the parser, which sorts them into data_ and events_.
            // That is why a condition may ignore its argument and ask Data() or ComPortEvents()
            // instead.
            parser_.Feed({chunk, static_cast<std::size_t>(n)}, data_, events_);
        }
        return raw_;
    }
    // The client's offer, then yes to all of it.
    void Agree() {
        // A Telnet negotiation is three bytes (IAC, verb, option), so 15 bytes are five of them.
        // Answering only after the full offer keeps the order of the exchange the same in each
        // run.
        Receive([](const Bytes& raw) { return raw.size() >= 15; });
        for (const auto& b :
             {tn::Negotiation(tn::WILL, tn::kBinary), tn::Negotiation(tn::DO, tn::kBinary),
              tn::Negotiation(tn::WILL, tn::kSuppressGoAhead),
              tn::Negotiation(tn::DO, tn::kSuppressGoAhead), tn::Negotiation(tn::DO, tn::kComPort)})
            Send(b);
    }
    // Answers the five settings with what was asked, or with `baud` instead.
    void AnswerSettings(std::optional<std::uint32_t> baud = {}) {
        // Agree comes first in the scripts: this wait counts on the client having moved on from
        // negotiating to sending its settings.
        Receive([this](const Bytes&) { return ComPortEvents() >= 5; });
        for (const auto& e : events_) {
            if (e.option != tn::kComPort || e.payload.empty()) continue;
            // The first payload byte is the command and the rest its value. The answer carries the
            // command raised by kServerOffset and echoes the value; with `baud` given, just the
            // baud rate differs, so a refusal can be pinned on that one setting.
            Bytes value(e.payload.begin() + 1, e.payload.end());
            if (e.payload[0] == tn::kSetBaudRate && baud) value = tn::BaudValue(*baud);
            Send(tn::ComPort(e.payload[0] + tn::kServerOffset, value));
        }
        // Later counts start from zero here: a script that waits for 8 events after this means 8
        // new ones. raw_ and data_ are kept.
        events_.clear();
    }
    std::size_t ComPortEvents() const {
        std::size_t n = 0;
        for (const auto& e : events_) n += e.option == tn::kComPort;
        return n;
    }
    const Bytes& Data() const { return data_; }
    const std::vector<tn::Event>& Events() const { return events_; }
    const Bytes& Raw() const { return raw_; }
    void Close() {
        ::close(fd_);
        // Marks the socket as gone, so the destructor does not close a descriptor number that
        // another part of the process may have been given since.
        fd_ = -1;
    }
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
    Bytes raw_, data_;
    std::vector<tn::Event> events_;
    tn::Parser parser_;
};

// Accepts one connection and runs the script on it in a thread of its own;
// the test thread says when the script may end (Finish).
class ScriptedServer {
public:
    using Script = std::function<void(Peer&, std::shared_future<void> finish)>;

    // Port 0 lets the kernel choose a free port, which getsockname then reads back into `at`. The
    // socket is listening before the thread starts, so a client may connect as soon as the
    // constructor returns, even if accept comes later.
    explicit ScriptedServer(Script script) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(listen_, 1), 0);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        std::shared_future<void> finish = finish_.get_future().share();
        thread_ = std::jthread([this, script = std::move(script), finish] {
            pollfd p{listen_, POLLIN, 0};
            // A test that fails before it connects would otherwise leave this thread in accept and
            // the destructor's join waiting forever; after 5 s the thread gives up without running
            // the script.
            if (::poll(&p, 1, 5000) <= 0) return;
            Peer peer(::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC));
            script(peer, finish);
        });
    }
    // The order matters: scripts block on `finish`, so join would hang without Finish first, and
    // the thread may still be polling listen_ until it is joined.
    ~ScriptedServer() {
        Finish();
        thread_.join();
        ::close(listen_);
    }
    void Finish() {
        // A promise takes its value once and throws on a second set_value. The flag lets a test
        // call Finish itself and the destructor call it again.
        if (!finished_) finish_.set_value();
        finished_ = true;
    }
    NetAddress Address() const { return {"127.0.0.1", static_cast<std::uint16_t>(port_)}; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::promise<void> finish_;
    bool finished_ = false;
    std::jthread thread_;
};

class Rfc2217LinkTest : public ::testing::Test {
protected:
    void Point(const NetAddress& address) { link_.SetAddress(address); }
    // Declared before link_, and so destroyed after it: the callback given to link_ writes into
    // this vector.
    std::vector<std::string> notes_;
    Rfc2217Link link_{[this](const std::string& t) { notes_.push_back(t); }};
    StatusChecker checker_{SerialProfile()};
};

TEST_F(Rfc2217LinkTest, SetsTheLineAndCarriesEveryByteBothWays) {
    // Hands the received bytes from the server thread to the test thread; get() below also waits
    // until the script has them all.
    std::promise<Bytes> received;
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        peer.AnswerSettings();
        // Data with an IAC in it, after a notice the client takes no interest in.
        peer.Send(tn::ComPort(tn::kNotifyModemState + tn::kServerOffset, Bytes{0x30}));
        Bytes reply;
        // AppendData escapes for the wire: a 0xFF in the data is sent twice, so these four bytes
        // travel as AA FF FF 00 FF FF. The Read below must give back four.
        tn::AppendData(reply, Bytes{0xAA, 0xFF, 0x00, 0xFF});
        peer.Send(reply);
        // Three COM port events are the two line releases that follow the settings and the SetDtr
        // at the end of the test. Waiting for both kinds keeps the script from reporting before
        // the last command is in.
        peer.Receive(
            [&](const Bytes&) { return peer.Data().size() >= 4 && peer.ComPortEvents() >= 3; });
        received.set_value(peer.Data());
        // Returning from the script destroys the Peer and closes the socket. The wait keeps the
        // connection up while the test thread is still using the link.
        finish.wait();
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok) << link_.LastOpenFailure().reason;
    ASSERT_NO_THROW(link_.Configure(checker_));

    std::uint8_t in[4] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(link_.Read(in, 4, got), status::Ok);
    EXPECT_EQ(Bytes(in, in + got), (Bytes{0xAA, 0xFF, 0x00, 0xFF}));

    // Three of the four bytes need escaping, so seven go out, yet `written` must count the
    // caller's four.
    const Bytes out{0xFF, 0x01, 0xFF, 0xFF};
    std::uint32_t written = 0;
    EXPECT_EQ(link_.Write(out.data(), 4, written), status::Ok);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(link_.SetDtr(), status::Ok);
    EXPECT_EQ(received.get_future().get(), out);
    EXPECT_TRUE(notes_.empty());
}

TEST_F(Rfc2217LinkTest, ModemLinesAndPurgesAreCommandsToTheServer) {
    std::promise<std::vector<tn::Event>> seen;
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        peer.AnswerSettings();
        // The two lines released after the settings, then what the test sends.
        peer.Receive([&](const Bytes&) { return peer.ComPortEvents() >= 2 + 6; });
        seen.set_value(peer.Events());
        finish.wait();
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok);
    link_.Configure(checker_);
    EXPECT_EQ(link_.ClearDtr(), status::Ok);
    EXPECT_EQ(link_.SetRts(), status::Ok);
    EXPECT_EQ(link_.SetDtr(), status::Ok);
    EXPECT_EQ(link_.ClearRts(), status::Ok);
    EXPECT_EQ(link_.Purge(PurgeRx), status::Ok);
    EXPECT_EQ(link_.Purge(PurgeBoth), status::Ok);
    std::vector<Bytes> payloads;
    for (const auto& e : seen.get_future().get()) payloads.push_back(e.payload);
    // The first pair are the releases from Configure. Then, in call order: ClearDtr gives 9,
    // SetRts 11, SetDtr 8 and ClearRts 12, under command 5; the purges use command 12, with 1 for
    // receive and 3 for both directions. Order is compared too, as the server acts on commands as
    // they come.
    const std::vector<Bytes> expected{{5, 9}, {5, 12}, {5, 9},  {5, 11},
                                      {5, 8}, {5, 12}, {12, 1}, {12, 3}};
    EXPECT_EQ(payloads, expected);
}

TEST_F(Rfc2217LinkTest, AServerThatIsNoGoodComPortIsRefusedWithAReason) {
    Bytes oversized{tn::IAC, tn::SB, tn::kComPort};
    // 303 bytes in all, with no IAC SE to end them. The client has to give up once the limit of
    // 256 is passed, since waiting for the end would never finish.
    oversized.resize(oversized.size() + 300, 0x41);
    struct Case {
        const char* name;
        std::function<void(Peer&)> server;
        const char* reason;
    };
    const Case cases[] = {
        {"refuses the option",
         [](Peer& p) {
             p.Receive([](const Bytes& raw) { return raw.size() >= 15; });
             p.Send(tn::Negotiation(tn::DONT, tn::kComPort));
         },
         "the server refuses the COM port option (RFC 2217)"},
        {"refuses binary",
         [](Peer& p) {
             p.Receive([](const Bytes& raw) { return raw.size() >= 15; });
             p.Send(tn::Negotiation(tn::WONT, tn::kBinary));
         },
         "the server refuses binary transmission"},
        {"malformed",
         [](Peer& p) {
             // Sent without waiting for the offer: the client has to cope with garbage that is
             // there before or during its own negotiation.
             p.Send({tn::IAC, 0x41});
         },
         "the server sent malformed Telnet: Telnet command byte 0x41 after IAC is not a command"},
        {"oversized", [&](Peer& p) { p.Send(oversized); },
         "the server sent malformed Telnet: Telnet subnegotiation longer than 256 bytes"},
        {"hangs up",
         [](Peer& p) {
             p.Receive([](const Bytes& raw) { return raw.size() >= 15; });
             p.Close();
         },
         "the server closed the connection"},
        {"says nothing", [](Peer& p) { p.Receive([](const Bytes&) { return false; }, 2500ms); },
         "no answer to the Telnet negotiation"},
    };
    // The same link_ goes through all the cases, each with a new server on a new port. A failed
    // Open must therefore leave nothing behind that would spoil the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
            c.server(peer);
            finish.wait();
        });
        Point(server.Address());
        EXPECT_EQ(link_.Open(), status::InvalidHandle);
        // The reason starts with the address, so a user with several servers can tell which one
        // failed.
        EXPECT_EQ(link_.LastOpenFailure().reason, server.Address().Text() + ": " + c.reason);
        EXPECT_NE(link_.LastOpenFailure().mend.find("telnet(rfc2217)"), std::string::npos);
        EXPECT_FALSE(link_.IsOpen());
    }
    // No server this time: the port is expected to have no listener, so connect itself fails and
    // no Telnet is spoken.
    const int port = test::Ser2netProcess::FreePort();
    Point({"127.0.0.1", static_cast<std::uint16_t>(port)});
    EXPECT_EQ(link_.Open(), status::InvalidHandle);
    EXPECT_EQ(link_.LastOpenFailure().reason,
              "127.0.0.1:" + std::to_string(port) + ": connection refused");
}

TEST_F(Rfc2217LinkTest, ARefusedSettingClosesTheLinkThenRaises) {
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        // The client asks for 115200 and is told 9600, while the other four settings are confirmed
        // as asked.
        peer.AnswerSettings(9600);
        finish.wait();
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok);
    // Caught by hand rather than with EXPECT_THROW because the message is compared as well.
    try {
        link_.Configure(checker_);
        ADD_FAILURE() << "no exception";
    } catch (const FT_Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  LinkErrorMessage(SerialProfile(), status::InvalidParameter, 2505));
    }
    // By the time the exception reaches the caller the link is already closed, so the handler has
    // no connection to clean up. The readable reason goes to the note callback, as the exception
    // text names just the status.
    EXPECT_FALSE(link_.IsOpen());
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_EQ(notes_[0], server.Address().Text() + ": the server refused 115200 baud");
}

TEST_F(Rfc2217LinkTest, ALostConnectionFailsEveryCallUntilCloseAndIsToldOnce) {
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        peer.AnswerSettings();
        peer.Receive([&](const Bytes&) { return peer.Data().size() >= 6; });
        peer.Close();  // mid-exchange: the query is in, no reply comes
        finish.wait();
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok);
    link_.Configure(checker_);
    const Bytes query(6, 0x55);
    std::uint32_t n = 0;
    ASSERT_EQ(link_.Write(query.data(), 6, n), status::Ok);
    std::uint8_t in[371];
    const auto start = Clock::now();
    EXPECT_EQ(link_.Read(in, 371, n), status::IoError);
    EXPECT_LT(Clock::now() - start, 30s) << "waited out the read";  // far below its 38 s
    EXPECT_EQ(link_.Write(query.data(), 6, n), status::IoError);
    EXPECT_EQ(link_.Purge(PurgeRx), status::IoError);
    EXPECT_EQ(link_.Read(in, 3, n), status::IoError);
    EXPECT_EQ(notes_, std::vector<std::string>{"the server closed the connection"});
    const OpenFailure why = link_.LossReason();
    EXPECT_EQ(why.reason, server.Address().Text() + ": the server closed the connection");
    EXPECT_FALSE(why.mend.empty());
    link_.Close();
    EXPECT_EQ(link_.Read(in, 3, n), status::InvalidHandle);
}

// A server stopped part-way through a reply (SIGSTOP of ser2net): the call
// that took the first part ends on the gap, and the read ends with it. A
// further call would wait 1000 + 100 x 271 ms for the rest and keep the last
// frame on the display; here the rest comes long after the gap and must not
// be part of this read.
TEST_F(Rfc2217LinkTest, AReplyTheServerStopsPartWayEndsTheReadAtTheGap) {
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        peer.AnswerSettings();
        peer.Send(Bytes(100, 0x21));
        std::this_thread::sleep_for(1s);  // five gaps long
        peer.Send(Bytes(271, 0x22));
        finish.wait();
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok);
    link_.Configure(checker_);
    std::uint8_t in[371];
    std::uint32_t n = 0;
    EXPECT_EQ(link_.Read(in, 371, n), status::Ok);
    EXPECT_EQ(n, 100u);
    // The rest is the line's, for the next exchange's purge.
    EXPECT_EQ(link_.Read(in, 271, n), status::Ok);
    EXPECT_EQ(n, 271u);
    EXPECT_EQ(in[0], 0x22);
}

TEST_F(Rfc2217LinkTest, OneCancelCutsAWaitingReadAndAStalledWriteTogether) {
    ScriptedServer server([&](Peer& peer, std::shared_future<void> finish) {
        peer.Agree();
        peer.AnswerSettings();
        finish.wait();  // never answers, never reads again
    });
    Point(server.Address());
    ASSERT_EQ(link_.Open(), status::Ok);
    link_.Configure(checker_);

    std::uint8_t in[371];
    auto read = std::async(std::launch::async, [&] {
        std::uint32_t got = 0;
        return link_.Read(in, 371, got);  // 38 s unless cut short
    });
    // More than the socket buffers hold: the send stalls.
    const Bytes big(8 << 20, 0x11);
    auto write = std::async(std::launch::async, [&] {
        std::uint32_t written = 0;
        const LinkStatus st =
            link_.Write(big.data(), static_cast<std::uint32_t>(big.size()), written);
        return std::pair(st, written);
    });
    // Encoding 8 MiB first takes a while on a loaded machine, and a cancel
    // meanwhile is only seen at the first wait: cut once both wait.
    ASSERT_TRUE(test::ReadWaits(link_));
    ASSERT_TRUE(test::WriteWaits(link_)) << "the socket buffers never filled";
    link_.CancelIo();
    EXPECT_EQ(read.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(write.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(read.get(), status::Cancelled);
    const auto [st, written] = write.get();
    EXPECT_EQ(st, status::Cancelled);
    EXPECT_LT(written, big.size());
    EXPECT_TRUE(link_.ReplyCut());
    link_.ResumeIo();
}

}  // namespace
}  // namespace linamp
