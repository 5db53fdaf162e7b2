// The network COM port on Winsock, against the RFC 2217 server that
// tests/ui/win32/with-ampsim names in LINAMP_RFC2217_SERVER (ampsim --rfc2217,
// or ser2net in front of ampsim --pty): the DeviceLink contract every link
// keeps, the port entries under %APPDATA%\Kavro\ports that make a COM number
// a network port, what a failed connect says, and a connection the server
// closes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AmpsimConsole.h"
#include "DeviceLinkContract.h"
#include "TempAppData.h"
#include "link/CheckStatus.h"
#include "link/net/NetworkPortEntry.h"
#include "link/net/Rfc2217Link.h"
#include "link/net/Sockets.h"
#include "link/net/Telnet.h"
#include "link/serial/ComLink.h"
#include "protocol/Frames.h"

namespace linamp {
namespace {

// The server this run's wrapper started.
NetAddress Server() {
    const char* at = std::getenv("LINAMP_RFC2217_SERVER");
    if (!at) return {};
    const auto parsed = ParseRfc2217Entry(std::string(kRfc2217Scheme) + at);
    return parsed.address.value_or(NetAddress{});
}

// A loopback port nobody listens on: bound, then let go.
std::uint16_t ClosedPort(int family) {
    EXPECT_TRUE(net::SocketsReady());
    const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_storage at{};
    int len = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(at);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        len = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(at);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof v4;
    }
    std::uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&at), len) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &len) == 0)
        port = ntohs(reinterpret_cast<sockaddr_in&>(at).sin_port);  // same place in both
    closesocket(s);
    return port;
}

bool WholeReplyTo(DeviceLink& link) {
    std::uint32_t n = 0;
    if (link.Write(kQueryFrame.data(), kQueryFrame.size(), n) != status::Ok) return false;
    std::vector<std::uint8_t> reply(kFullResponseSize);
    std::uint32_t got = 0;
    return link.Read(reply.data(), kFullResponseSize, got) == status::Ok &&
           got == kFullResponseSize && reply[0] == 0xAA;
}

// One server, every case in turn.
class WinsockFarEnd : public test::LinkUnderTest {
public:
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<Rfc2217Link>([](const std::string&) {});
        link->SetAddress(Server());
        return link;
    }
    std::string Ask(const std::string& line, const std::string& text) override {
        return sim_.Ask(line, text);
    }

private:
    test::AmpsimConsole sim_;
};

LINAMP_DEVICE_LINK_CONTRACT(
    Winsock, test::LinkCase{"rfc2217", [] { return std::make_unique<WinsockFarEnd>(); }});

TEST(NetworkComPort, AnEntryWithAnAddressMakesTheNumberANetworkPortAndOtherNumbersStaySerial) {
    ASSERT_NE(Server().port, 0) << "run under tests/ui/win32/with-ampsim --rfc2217 or --ser2net";
    const test::TempAppData appData;
    std::ofstream(appData.Entry(21)) << "rfc2217://" << Server().Text() << "\n";
    std::ofstream(appData.Entry(22)) << "rfc2217://127.0.0.1\n";
    const struct {
        int port;
        bool opens, network;
        std::string reason;
    } cases[] = {
        {21, true, true, ""},
        {22, false, true, appData.Entry(22).string() + ": no port: write rfc2217://HOST:PORT"},
        // No entry: \\.\COM23, which this prefix does not have.
        {23, false, false, "COM23: no such port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        ComLink link([](const std::string&) {});
        link.SetComPort(c.port);
        const LinkStatus opened = link.Open();
        EXPECT_EQ(link.OnNetwork(), c.network);
        EXPECT_EQ(link.LastOpenFailure().reason, c.reason);
        if (!c.opens) {
            EXPECT_EQ(opened, status::InvalidHandle);
            EXPECT_FALSE(link.IsOpen());
            continue;
        }
        ASSERT_EQ(opened, status::Ok);
        ASSERT_NO_THROW(link.Configure(StatusChecker(SerialProfile())));
        EXPECT_TRUE(WholeReplyTo(link));
        link.Close();
        EXPECT_FALSE(link.IsOpen());
    }
}

TEST(NetworkComPort, AConnectNobodyTakesSaysWhereAndWhatToDo) {
    const struct {
        const char* host;
        int family;
    } cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::uint16_t port = ClosedPort(c.family);
        ASSERT_NE(port, 0);
        std::vector<std::string> notes;
        Rfc2217Link link([&](const std::string& text) { notes.push_back(text); });
        const NetAddress at{c.host, port};
        link.SetAddress(at);
        // Twice: the reason each time, the note once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(link.Open(), status::InvalidHandle);
            EXPECT_EQ(link.LastOpenFailure().reason, at.Text() + ": connection refused");
            EXPECT_EQ(link.LastOpenFailure().mend,
                      "start the RFC 2217 server (ser2net) there, or correct the port");
        }
        EXPECT_EQ(notes.size(), 1u);
        EXPECT_FALSE(link.IsOpen());
    }
}

// One connection on a loopback listener: yes to the client's options and
// settings; once the test lets it, the query taken in and the connection
// closed. (Wine ends a connection closed with bytes unread in order, so a
// reset is not had here.)
class ScriptedServer {
public:
    ScriptedServer() {
        EXPECT_TRUE(net::SocketsReady());
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof at;
        bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
        address_ = {"127.0.0.1", ntohs(at.sin_port)};
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        Finish();
        thread_.join();
        closesocket(listener_);
    }
    const NetAddress& Address() const { return address_; }
    // The connection ends now.
    void Finish() {
        if (!finished_) finish_.set_value();
        finished_ = true;
    }

private:
    void Serve() {
        const SOCKET peer = accept(listener_, nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;
        namespace tn = telnet;
        tn::Parser parser;
        tn::Bytes data;
        std::vector<tn::Event> events;
        const auto take = [&] {
            char chunk[512];
            const int n = recv(peer, chunk, sizeof chunk, 0);
            if (n > 0)
                parser.Feed({reinterpret_cast<std::uint8_t*>(chunk), std::size_t(n)}, data,
                            events);
            return n > 0;
        };
        const auto say = [&](const tn::Bytes& b) {
            send(peer, reinterpret_cast<const char*>(b.data()), int(b.size()), 0);
        };
        bool agreed = false;
        std::size_t looked = 0, answered = 0;
        // The client's offer, then its five settings, answered as asked.
        while (answered < 5 && take()) {
            if (!agreed) {
                for (const auto& b : {tn::Negotiation(tn::WILL, tn::kBinary),
                                      tn::Negotiation(tn::DO, tn::kBinary),
                                      tn::Negotiation(tn::WILL, tn::kSuppressGoAhead),
                                      tn::Negotiation(tn::DO, tn::kSuppressGoAhead),
                                      tn::Negotiation(tn::DO, tn::kComPort)})
                    say(b);
                agreed = true;
            }
            for (; looked < events.size(); ++looked) {
                const tn::Event& e = events[looked];
                if (e.option != tn::kComPort || e.payload.empty()) continue;
                say(tn::ComPort(e.payload[0] + tn::kServerOffset,
                                tn::Bytes(e.payload.begin() + 1, e.payload.end())));
                ++answered;
            }
        }
        finish_.get_future().wait();
        while (data.size() < kQueryFrame.size() && take()) {
        }
        closesocket(peer);
    }

    SOCKET listener_ = INVALID_SOCKET;
    NetAddress address_;
    std::promise<void> finish_;
    bool finished_ = false;
    std::thread thread_;
};

// The connection gone under an open link, mid-exchange: every call fails
// with status 4 until Close, it is told once, and the reason names the server.
TEST(NetworkComPort, AConnectionTheServerClosesIsALossWithItsReason) {
    ScriptedServer server;
    std::vector<std::string> notes;
    Rfc2217Link link([&](const std::string& text) { notes.push_back(text); });
    link.SetAddress(server.Address());
    ASSERT_EQ(link.Open(), status::Ok) << OneLine(link.LastOpenFailure());
    ASSERT_NO_THROW(link.Configure(StatusChecker(SerialProfile())));
    std::uint32_t n = 0;
    ASSERT_EQ(link.Write(kQueryFrame.data(), kQueryFrame.size(), n), status::Ok);
    server.Finish();
    std::uint8_t in[kFullResponseSize];
    EXPECT_EQ(link.Read(in, kFullResponseSize, n), status::IoError);
    EXPECT_EQ(link.Write(kQueryFrame.data(), kQueryFrame.size(), n), status::IoError);
    EXPECT_EQ(link.Purge(PurgeRx), status::IoError);
    EXPECT_EQ(notes, std::vector<std::string>{"the server closed the connection"});
    EXPECT_EQ(link.LossReason().reason,
              server.Address().Text() + ": the server closed the connection");
    EXPECT_FALSE(link.LossReason().mend.empty());
    link.Close();
    EXPECT_EQ(link.Read(in, 3, n), status::InvalidHandle);
}

}  // namespace
}  // namespace linamp
