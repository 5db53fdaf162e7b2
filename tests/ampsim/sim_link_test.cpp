// The in-process link under the terminal's own frame operations.

#include <gtest/gtest.h>

#include "SimLink.h"
#include "profile/ProgramProfile.h"
#include "link/CheckStatus.h"
#include "exchange/FrameIo.h"

namespace ampsim {
namespace {

using namespace linamp;

// The terminal's own FrameIo runs over an in-process link to the simulated amplifier, so the tests
// check both sides of the protocol against each other. SetUp opens the link, and Poll purges,
// queries and reads one response into the shared frame. Faults are armed on the device through the
// link's WithDevice. The clock moves only when a test moves it, so reply pieces due later cannot
// arrive during a poll.
struct Link : ::testing::Test {
    // The members are built in this order and need it: the device uses the clock, the link the
    // device, and the frame operations the link and the checker.
    ManualClock clock;
    SimDevice device{clock};
    SimLink link{device};
    StatusChecker checker{SerialProfile()};
    FrameIo io{link, checker};
    ScreenFrame frame;

    void SetUp() override { ASSERT_EQ(link.Open(), status::Ok); }
    ResponseOutcome Poll() {
        // Clears bytes left by earlier replies, which would otherwise be read as the start of this
        // one.
        link.Purge(PurgeRx);
        io.SendCommand(cmd::Query);
        return io.ReadResponse(frame);
    }
};

TEST_F(Link, TheTerminalReadsACompleteFrameOfTheLivePanel) {
    io.SendCommand(cmd::NormalOperation);
    io.SendCommand(cmd::BandPlus);
    ASSERT_EQ(Poll(), ResponseOutcome::Complete);
    EXPECT_EQ(frame.StatusByte, 0xFE);
    EXPECT_TRUE(FirmwareUpdateAllowed(frame.StatusByte));
    // Codes are ASCII - 32, and the band name starts in column 11 of the top row.
    EXPECT_EQ(frame.Character(0, 11), '1' - 32);  // "17m"
    EXPECT_EQ(frame.Character(0, 12), '7' - 32);
}

TEST_F(Link, FaultsReachTheTerminalAsItsOutcomes) {
    struct Case {
        Fault fault;
        ResponseOutcome outcome;
    };
    // What matters is the start of the reply. One that does not begin with three AA bytes counts
    // as no answer, even when a good frame follows the garbage. One that begins correctly and
    // fails later is malformed, as is the split frame, of which only 123 bytes are there to read.
    for (const Case c : {Case{Fault::Silent, ResponseOutcome::NoAnswer},
                         Case{Fault::BadHeader, ResponseOutcome::NoAnswer},
                         Case{Fault::Garbage, ResponseOutcome::NoAnswer},
                         Case{Fault::BadLengthCheck, ResponseOutcome::Malformed},
                         Case{Fault::BadChecksum, ResponseOutcome::Malformed},
                         Case{Fault::OversizedLength, ResponseOutcome::Malformed},
                         Case{Fault::Truncated, ResponseOutcome::Malformed},
                         Case{Fault::SplitFrame, ResponseOutcome::Malformed}}) {
        // Armed for one reply, so the second poll shows that the terminal recovers.
        link.WithDevice([&](SimDevice& d) { d.Faults().Arm(c.fault, 1); });
        EXPECT_EQ(Poll(), c.outcome) << FaultName(c.fault);
        clock.Advance(1s);  // late pieces of a split frame land and are purged
        EXPECT_EQ(Poll(), ResponseOutcome::Complete) << FaultName(c.fault);
    }
}

TEST_F(Link, ClosedOrHungUpLinkFails) {
    link.Close();
    std::uint32_t n = 0;
    const std::uint8_t byte = 0;
    // A closed link reports an invalid handle, while a link that hung up reports an I/O error
    // until it is closed and opened again.
    EXPECT_EQ(link.Write(&byte, 1, n), status::InvalidHandle);
    EXPECT_EQ(link.SetDtr(), status::InvalidHandle);
    ASSERT_EQ(link.Open(), status::Ok);

    link.WithDevice([](SimDevice& d) { d.Faults().Arm(Fault::HangUp); });
    EXPECT_THROW(Poll(), FT_Exception);
    EXPECT_EQ(link.Write(&byte, 1, n), status::IoError);
    EXPECT_EQ(link.Purge(), status::IoError);
    link.Close();
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_EQ(Poll(), ResponseOutcome::Complete);
}

TEST_F(Link, OffThenTheOnPulseBringsItBack) {
    io.SendCommand(cmd::Off);
    EXPECT_EQ(Poll(), ResponseOutcome::NoAnswer);
    // The terminal's power-on pulse.
    link.ClearDtr();
    link.SetRts();
    // The hold has to be long enough: the device ignores a pulse of 100 ms and accepts 1000 ms.
    clock.Advance(1000ms);
    link.SetDtr();
    link.ClearRts();
    EXPECT_EQ(Poll(), ResponseOutcome::Complete);
    EXPECT_EQ(frame.StatusByte, 0xFE);
}

TEST_F(Link, FirmwareTransferThroughTheTerminalsReads) {
    std::vector<std::uint8_t> block(4096);
    // Stepping by 7 modulo 256 visits all byte values once per 256 bytes, so the sum is 16 x 32640
    // = 522240.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t sum = 0;
    for (auto b : block) sum += b;

    std::uint32_t n = 0;
    io.SendCommand(cmd::Identify);
    std::uint8_t reply[8];
    ASSERT_EQ(link.Read(reply, 8, n), status::Ok);
    EXPECT_EQ(n, 8u);
    // Byte 6 of the identification reply is the key.
    EXPECT_EQ(reply[6], 0x4B);

    io.SendCommand(cmd::TransferStart);
    ASSERT_TRUE(io.ReadAck());
    for (std::uint8_t tag : {0x01, 0x02}) {
        const auto header = MakeBlockHeader(tag);
        link.Write(header.data(), header.size(), n);
        ASSERT_TRUE(io.ReadAck());
        const auto data = MakeBlockData(std::span<const std::uint8_t, 4096>(block.data(), 4096));
        link.Write(data.data(), static_cast<std::uint32_t>(data.size()), n);
        // Each block is confirmed with its own sum; the running total, 2 x 522240 = 1044480, is
        // checked once after the end command.
        ASSERT_TRUE(io.ReadConfirm(sum));
    }
    io.SendCommand(cmd::BlocksEnd);
    ASSERT_TRUE(io.ReadConfirm(2 * sum));
    io.SendCommand(cmd::TransferClose);
    EXPECT_EQ(Poll(), ResponseOutcome::NoAnswer) << "rebooting";
    clock.Advance(Amplifier::kRebootTime);
    EXPECT_EQ(Poll(), ResponseOutcome::Complete);
    link.WithDevice([](SimDevice& d) { EXPECT_EQ(d.Model().Firmware().blocks, 2u); });
}

}  // namespace
}  // namespace ampsim
