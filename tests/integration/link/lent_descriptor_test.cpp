#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "LinkProbe.h"
#include "PtyPeer.h"
#include "Rfc2217Server.h"
#include "SimDevice.h"
#include "TempConfigHome.h"
#include "link/net/Rfc2217Link.h"
#include "link/serial/SerialLink.h"

namespace linamp {
namespace {

template <class L>
class Probed : public L {
public:
    using L::CallsUnderWay;
    using L::L;
};

// The serial link on a pseudo-terminal mapped to COM41.
struct SerialSide {
    static constexpr const char* kName = "serial";
    SerialSide() {
        char dir[] = "/tmp/linamp_lock_XXXXXX";
        if (::mkdtemp(dir)) lockDir = dir;
        home.Link(41, peer.SlavePath());
        link.SetComPort(41);
        link.SetLockDirectory(lockDir);
    }
    ~SerialSide() {
        link.Close();
        std::filesystem::remove_all(lockDir);
    }
    // Close rests the lines before it closes the port: what still held it then.
    std::optional<int> LentAtClose() const { return lentAtLines.load(); }
    bool Reopen() { return link.Open() == status::Ok; }

    test::TempConfigHome home;
    test::PtyPeer peer;
    std::string lockDir;
    std::atomic<int> lentAtLines{-1};
    Probed<SerialLink> link{[](const std::string&) {},
                            [this](int, unsigned long, int) {
                                lentAtLines = link.CallsUnderWay();
                                return 0;
                            }};
};

// The network link to the simulator's RFC 2217 server, served in-process.
struct NetSide {
    static constexpr const char* kName = "rfc2217";
    static ampsim::ServerOptions Quiet() {
        ampsim::ServerOptions options;
        options.consoleFd = -1;
        options.stay = true;
        return options;
    }
    NetSide() {
        std::string error;
        if (!server.Start(error)) ADD_FAILURE() << error;
        loop = std::jthread([this] { server.Run(); });
        link.SetAddress({"127.0.0.1", static_cast<std::uint16_t>(server.Port())});
    }
    ~NetSide() {
        link.Close();
        server.RequestStop();
    }
    ampsim::SteadyClock clock;
    ampsim::SimDevice device{clock};
    std::ostringstream out;
    ampsim::Rfc2217Server server{device, clock, Quiet(), "127.0.0.1:0", out};
    std::optional<int> LentAtClose() const { return {}; }
    // The server takes one client at a time: a connect before it has seen
    // the last one go is turned away.
    bool Reopen() {
        return test::Within(test::kWaitPatience, [this] { return link.Open() == status::Ok; });
    }

    Probed<Rfc2217Link> link{[](const std::string&) {}};
    std::jthread loop;  // last: ends before what it serves
};

template <class Side>
void CloseWaitsForTheLentCallThenLendsNoMore() {
    SCOPED_TRACE(Side::kName);
    Side side;
    auto& link = side.link;
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_EQ(link.CallsUnderWay(), 0);

    std::uint8_t in[100];  // nothing comes: the read would wait 11 s
    auto read = std::async(std::launch::async, [&] {
        std::uint32_t got = 0;
        return link.Read(in, sizeof in, got);
    });
    ASSERT_TRUE(test::ReadWaits(link));
    EXPECT_EQ(link.CallsUnderWay(), 1);
    link.Close();
    if (const auto lent = side.LentAtClose()) {
        EXPECT_EQ(*lent, 0) << "closed under the read";
    }
    EXPECT_EQ(link.CallsUnderWay(), 0) << "Close returned while the read still held the port";
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(read.get(), status::InvalidHandle);

    // Closed: every call is refused at once, none holds anything.
    std::uint32_t n = 99;
    EXPECT_EQ(link.Read(in, sizeof in, n), status::InvalidHandle);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(link.Write(in, 6, n), status::InvalidHandle);
    EXPECT_EQ(link.Purge(PurgeBoth), status::InvalidHandle);
    EXPECT_EQ(link.CallsUnderWay(), 0);

    // Lent again after the next Open.
    ASSERT_TRUE(side.Reopen());
    EXPECT_EQ(link.Write(in, 6, n), status::Ok);
    EXPECT_EQ(n, 6u);
}

TEST(LentDescriptor, CloseWaitsForTheCallHoldingThePortThenRefusesEveryCall) {
    CloseWaitsForTheLentCallThenLendsNoMore<SerialSide>();
    CloseWaitsForTheLentCallThenLendsNoMore<NetSide>();
}

}  // namespace
}  // namespace linamp
