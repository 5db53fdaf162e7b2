// The Windows serial link against the simulator on COM9 (a pseudo-terminal
// under Wine): the DeviceLink contract every link keeps, and what is this
// link's own (the port's settings, timing per driver call, modem lines).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AmpsimConsole.h"
#include "DeviceLinkContract.h"
#include "LinkProbe.h"
#include "exchange/FrameIo.h"
#include "link/serial/Win32SerialLink.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kSimPort = 9;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Lets a test time one driver call and look at what the driver holds.
class ProbedLink : public Win32SerialLink {
public:
    using Win32SerialLink::DriverRead;
    using Win32SerialLink::DropUntilQuiet;
    HANDLE Port() const { return PortHandle(); }
};

class Win32SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Present()) << "run under tests/ui/win32/with-ampsim";
        // Every test starts from a simulator in its usual state.
        ASSERT_FALSE(sim_.Ask("fault none", "ok").empty()) << sim_.Output();
        ASSERT_FALSE(sim_.Ask("pace off", "ok").empty());
        link_.SetComPort(kSimPort);
        ASSERT_EQ(link_.Open(), status::Ok) << Describe(link_.LastOpenFailure());
    }
    void TearDown() override { link_.Close(); }

    void SendQuery() {
        std::uint32_t written = 0;
        ASSERT_EQ(link_.Write(kQueryFrame.data(), kQueryFrame.size(), written), status::Ok);
        ASSERT_EQ(written, kQueryFrame.size());
    }

    test::AmpsimConsole sim_;
    ProbedLink link_;
    StatusChecker checker_{SerialProfile()};
};

TEST_F(Win32SerialLinkTest, OpenSetsTheLineTimeoutsAndQueues) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(link_.Port(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    // DTR and RTS control are not looked at: Wine reports them from the
    // modem lines, which a pseudo-terminal lacks, as enabled whatever was set.

    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(link_.Port(), &t));
    EXPECT_EQ(t.ReadIntervalTimeout, 200u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
}

TEST_F(Win32SerialLinkTest, SilentDriverCallEndsAfterItsTotalTimeout) {
    std::uint8_t in[3];
    std::uint32_t got = 99;
    const auto start = Clock::now();
    ASSERT_EQ(link_.DriverRead(in, 3, got), status::Ok);
    const auto ms = MsSince(start);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(ms, 1200) << "1000 + 100 * 3 ms";
    // Loose above: Wine on a loaded machine wakes late.
    EXPECT_LT(ms, 8000);
}

TEST_F(Win32SerialLinkTest, TheGapAfterTheLastByteEndsADriverCall) {
    // Cut after 100 bytes: the call ends 200 ms after the last one, long
    // before its total of 1000 + 100 * 371 ms. Paced, the bytes come at the
    // line's speed and then stop while the call waits for the rest.
    for (const char* pace : {"pace off", "pace on"}) {
        SCOPED_TRACE(pace);
        ASSERT_FALSE(sim_.Ask(pace, "ok").empty());
        ASSERT_FALSE(sim_.Ask("fault truncated 1", "ok").empty());
        ASSERT_EQ(link_.Purge(PurgeRx), status::Ok);
        SendQuery();
        Bytes in(kFullResponseSize);
        std::uint32_t got = 0;
        const auto start = Clock::now();
        ASSERT_EQ(link_.DriverRead(in.data(), kFullResponseSize, got), status::Ok);
        EXPECT_EQ(got, 100u);
        EXPECT_LT(MsSince(start), 10000) << "the gap, not the total, must end the call";
        EXPECT_EQ(in[0], 0xAA);
    }
}

TEST_F(Win32SerialLinkTest, DropUntilQuietSwallowsAReplyStillOnItsWay) {
    // Paced, the reply takes 32 ms on the wire: a purge at its start alone would leave most of it.
    ASSERT_FALSE(sim_.Ask("pace on", "ok").empty());
    SendQuery();
    const auto start = Clock::now();
    ASSERT_EQ(link_.DropUntilQuiet(100ms), status::Ok);
    EXPECT_GE(MsSince(start), 90);
    SendQuery();
    Bytes in(2 * kFullResponseSize);
    std::uint32_t got = 0;
    ASSERT_EQ(link_.DriverRead(in.data(), 2 * kFullResponseSize, got), status::Ok);
    EXPECT_EQ(got, kFullResponseSize);
}

TEST_F(Win32SerialLinkTest, WhatAReadTookInAheadServesTheNextReadsAndGoesWithAPurgeOrAClose) {
    // The whole reply waits in the driver's queue: the first small read takes
    // all of it, and the rest of the reply is served from that.
    const auto queued = [&] {
        DWORD errors = 0;
        COMSTAT state{};
        return ClearCommError(link_.Port(), &errors, &state) ? state.cbInQue : 0;
    };
    const auto replyQueued = [&] {
        SendQuery();
        return test::Within(test::kWaitPatience, [&] { return queued() == kFullResponseSize; });
    };
    const auto readHead = [&] {
        std::uint8_t head[3] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(link_.Read(head, 3, got), status::Ok);
        EXPECT_EQ(Bytes(head, head + got), (Bytes{0xAA, 0xAA, 0xAA}));
        EXPECT_EQ(queued(), 0u) << "the rest was not taken in ahead";
    };
    struct Case {
        const char* name;
        std::function<void()> between;  // after the head of a reply, before the next query
    };
    const Case cases[] = {
        {"the reply read whole first", [&] {
             std::uint32_t got = 0;
             Bytes rest(kFullResponseSize - 3);
             EXPECT_EQ(link_.Read(rest.data(), rest.size(), got), status::Ok);
             EXPECT_EQ(got, rest.size());
         }},
        {"a purge", [&] { EXPECT_EQ(link_.Purge(PurgeRx), status::Ok); }},
        {"a close and an open", [&] {
             link_.Close();
             ASSERT_EQ(link_.Open(), status::Ok);
         }},
    };
    FrameIo io(link_, checker_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read in the reply's own pieces, served from what the first took in.
        ASSERT_TRUE(replyQueued());
        ScreenFrame frame;
        EXPECT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete);

        ASSERT_TRUE(replyQueued());
        readHead();
        c.between();
        SendQuery();
        EXPECT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete)
            << "bytes of the earlier reply came first";
    }
}

TEST_F(Win32SerialLinkTest, ModemLinesOfAPortWithoutThemAreNotSupportedNotFatal) {
    // Wine's COM9 is a pseudo-terminal: no modem lines (error 50).
    EXPECT_EQ(link_.ClearDtr(), status::NotSupported);
    EXPECT_EQ(link_.SetRts(), status::NotSupported);
    EXPECT_EQ(link_.SetDtr(), status::NotSupported);
    EXPECT_EQ(link_.ClearRts(), status::NotSupported);
    ASSERT_TRUE(link_.IsOpen());
    FrameIo io(link_, checker_);
    SendQuery();
    ScreenFrame frame;
    EXPECT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete);
}

TEST_F(Win32SerialLinkTest, APortHeldByOneLinkSaysSoToAnother) {
    Win32SerialLink second;
    second.SetComPort(kSimPort);
    EXPECT_EQ(second.Open(), status::InvalidHandle);
    EXPECT_EQ(second.LastOpenFailure().reason, "COM9: in use by another program");
}
TEST(Win32SerialLinkOpen, PortsThatDoNotOpenGiveStatusOneAndTheReason) {
    struct Case {
        int port;
        OpenFailure why;
    };
    const Case cases[] = {
        {0, Win32SerialLink::NoPortChosen()},
        // No dosdevices entry for COM8 in the test prefix.
        {8, {"COM8: no such port", "plug the serial adapter in, or choose another COM port"}},
    };
    for (const auto& c : cases) {
        Win32SerialLink link;
        link.SetComPort(c.port);
        EXPECT_EQ(link.Open(), status::InvalidHandle) << c.port;
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.LastOpenFailure(), c.why) << c.port;
        std::uint32_t n = 0;
        std::uint8_t byte = 0;
        EXPECT_EQ(link.Read(&byte, 1, n), status::InvalidHandle);
    }
    EXPECT_EQ(Win32SerialLink::NoPortChosen().reason, "no COM port is chosen");
}

// COM9 is the simulator's pty; one simulator serves every case in turn.
class Com9FarEnd : public test::LinkUnderTest {
public:
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<Win32SerialLink>();
        link->SetComPort(kSimPort);
        return link;
    }
    std::string Ask(const std::string& line, const std::string& text) override {
        return sim_.Ask(line, text);
    }

private:
    test::AmpsimConsole sim_;
};

LINAMP_DEVICE_LINK_CONTRACT(Win32,
                            test::LinkCase{"com9", [] { return std::make_unique<Com9FarEnd>(); }});

}  // namespace
}  // namespace linamp
