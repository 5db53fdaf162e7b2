// The Windows serial link against the simulator on COM9 (a pseudo-terminal
// under Wine): the same contract as the Linux link keeps over poll().
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "AmpsimConsole.h"
#include "exchange/FrameIo.h"
#include "link/serial/Win32SerialLink.h"
#include "protocol/PanelCommand.h"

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

// One line of the simulator's status, e.g. Field("status byte") -> "0xFE".
std::string Field(const std::string& status, const std::string& name) {
    const auto at = status.find(name + ": ");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return status.substr(from, status.find('\n', from) - from);
}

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

    std::string Status() const { return sim_.Ask("status", "bytes skipped"); }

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

TEST_F(Win32SerialLinkTest, AQueryGetsTheWholeReplyWithTheSimulatorsStatus) {
    // Away from the power-on state, so the status byte is not one a stale frame could show.
    ASSERT_FALSE(sim_.Ask("operate", "ok").empty());
    ASSERT_FALSE(sim_.Ask("level high", "ok").empty());
    const std::string expected = Field(Status(), "status byte");
    ASSERT_FALSE(expected.empty()) << sim_.Output();

    FrameIo io(link_, checker_);
    ASSERT_EQ(link_.Purge(PurgeRx), status::Ok);
    SendQuery();
    ScreenFrame frame;
    ASSERT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete);
    char shown[8];
    std::snprintf(shown, sizeof shown, "0x%02X", frame.StatusByte);
    EXPECT_EQ(shown, expected);
    ASSERT_FALSE(sim_.Ask("standby", "ok").empty());
}

TEST_F(Win32SerialLinkTest, KeyFramesReachTheSimulator) {
    const std::string before = Field(Status(), "band");
    FrameIo io(link_, checker_);
    io.SendCommand(cmd::BandPlus);
    std::string after;
    for (int i = 0; i < 100 && (after = Field(Status(), "band")) == before; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(after, before) << "the BAND+ key never reached the simulator";
    io.SendCommand(cmd::BandMinus);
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
    // before its total of 1000 + 100 * 371 ms.
    ASSERT_FALSE(sim_.Ask("fault truncated 1", "ok").empty());
    SendQuery();
    Bytes in(kFullResponseSize);
    std::uint32_t got = 0;
    const auto start = Clock::now();
    ASSERT_EQ(link_.DriverRead(in.data(), kFullResponseSize, got), status::Ok);
    EXPECT_EQ(got, 100u);
    EXPECT_LT(MsSince(start), 10000) << "the gap, not the total, must end the call";
    EXPECT_EQ(in[0], 0xAA);
}

TEST_F(Win32SerialLinkTest, PurgeDropsAReplyThatHasArrived) {
    SendQuery();
    std::this_thread::sleep_for(300ms);  // the reply is in the driver's queue
    ASSERT_EQ(link_.Purge(PurgeRx), status::Ok);
    SendQuery();
    Bytes in(2 * kFullResponseSize);
    std::uint32_t got = 0;
    ASSERT_EQ(link_.DriverRead(in.data(), 2 * kFullResponseSize, got), status::Ok);
    EXPECT_EQ(got, kFullResponseSize) << "one reply, not the purged one as well";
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

TEST_F(Win32SerialLinkTest, AWriteIsNotHeldUpByAReadWaitingOnAnotherThread) {
    // The reader starts first and waits; the query written beside it gets its reply to it.
    auto reader = std::async(std::launch::async, [&] {
        Bytes in(kFullResponseSize);
        std::uint32_t total = 0;
        const LinkStatus st = link_.Read(in.data(), kFullResponseSize, total);
        in.resize(total);
        return std::make_pair(st, in);
    });
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    SendQuery();
    EXPECT_LT(MsSince(start), 1000) << "the write waited for the read";
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    const auto [st, in] = reader.get();
    EXPECT_EQ(st, status::Ok);
    ASSERT_EQ(in.size(), kFullResponseSize);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + 3), (Bytes{0xAA, 0xAA, 0xAA}));
}

TEST_F(Win32SerialLinkTest, CancelCutsAWaitingReadShortUntilResumed) {
    // Silence: the read of 100 bytes would wait 1000 + 100 * 100 ms.
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t in[100];
        std::uint32_t total = 0;
        return link_.Read(in, 100, total);
    });
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    link_.CancelIo();
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    EXPECT_LT(MsSince(start), 5000) << "the cancel did not cut the read";
    EXPECT_EQ(reader.get(), status::Cancelled);
    EXPECT_TRUE(link_.ReplyCut());

    // While cancelled nothing waits, writes and the quiet wait included; the port stays open.
    std::uint8_t byte = 0;
    std::uint32_t n = 0;
    EXPECT_EQ(link_.Read(&byte, 1, n), status::Cancelled);
    EXPECT_EQ(link_.Write(&byte, 1, n), status::Cancelled);
    EXPECT_EQ(link_.DropUntilQuiet(1s), status::Cancelled);
    EXPECT_TRUE(link_.IsOpen());

    // Resumed: the line is cleaned and a query is answered whole.
    link_.ResumeIo();
    EXPECT_EQ(link_.CleanLine(), status::Ok);
    FrameIo io(link_, checker_);
    SendQuery();
    ScreenFrame frame;
    EXPECT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete);
}

TEST_F(Win32SerialLinkTest, CloseWakesAReadWaitingOnAnotherThread) {
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t in[100];
        std::uint32_t total = 0;
        return link_.Read(in, 100, total);
    });
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    link_.Close();
    EXPECT_LT(MsSince(start), 5000) << "Close waited out the read";
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reader.get(), status::InvalidHandle);
    EXPECT_FALSE(link_.IsOpen());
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

TEST_F(Win32SerialLinkTest, EveryOperationAfterCloseFailsAndAReopenWorks) {
    link_.Close();
    std::uint8_t buf[6] = {};
    std::uint32_t count = 99;
    EXPECT_EQ(link_.Read(buf, 6, count), status::InvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(link_.Write(buf, 6, count), status::InvalidHandle);
    EXPECT_EQ(link_.Purge(PurgeRx), status::InvalidHandle);
    EXPECT_EQ(link_.SetDtr(), status::InvalidHandle);
    EXPECT_EQ(link_.ClearRts(), status::InvalidHandle);
    link_.Close();

    ASSERT_EQ(link_.Open(), status::Ok) << "a later connect opens the port afresh";
    FrameIo io(link_, checker_);
    SendQuery();
    ScreenFrame frame;
    EXPECT_EQ(io.ReadResponse(frame), ResponseOutcome::Complete);
}

TEST_F(Win32SerialLinkTest, APortHeldByOneLinkDoesNotOpenForAnother) {
    Win32SerialLink second;
    second.SetComPort(kSimPort);
    EXPECT_EQ(second.Open(), status::InvalidHandle);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastOpenFailure().reason, "COM9: in use by another program");
    EXPECT_TRUE(link_.IsOpen()) << "the failed attempt must not disturb the holder";

    link_.Close();
    EXPECT_EQ(second.Open(), status::Ok) << "Close releases the port";
    EXPECT_FALSE(second.LastOpenFailure().Known());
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

}  // namespace
}  // namespace linamp
