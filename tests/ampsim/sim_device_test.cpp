// The wire side: responses byte for byte, the firmware loader, faults,
// pacing and the parser's handling of a dirty stream.

#include <gtest/gtest.h>

#include <numeric>

#include "SimDevice.h"
#include "protocol/Frames.h"

namespace ampsim {
namespace {

using namespace linamp;
using Bytes = std::vector<std::uint8_t>;

// Bytes are fed to a simulated amplifier and its replies are checked byte for byte, with expected
// values mostly written out by hand. Send passes a frame in and at once takes whatever output is
// due; with pacing off, a normal reply is due immediately. Tests of pacing, split replies, power
// pulses and reboots move the ManualClock by hand between the two steps. Loader adds helpers for
// the firmware transfer, which runs start, then a header and data per block, then end and close.
// The last tests feed WireParser directly.
Bytes Command(std::uint8_t code) {
    const auto f = MakeCommandFrame(code);
    return {f.begin(), f.end()};
}

struct Device : ::testing::Test {
    ManualClock clock;
    // Built on the clock declared above it, so the two must keep this order.
    SimDevice dev{clock};

    Bytes Send(const Bytes& bytes) {
        dev.Receive(bytes);
        return dev.TakeOutput();
    }
    Bytes Query() { return Send(Command(cmd::Query)); }
};

// Joins two bytes, low byte first: 6A 01 reads as 0x016A. The caller must make sure that at + 1 is
// inside the buffer.
std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The response checked field by field with nothing borrowed from the code under test.
void ExpectWellFormed(const Bytes& r, std::uint8_t status, const Screen& screen) {
    // 371 is 3 sync bytes, 2 of length, 2 of inverted length, kind, status, 360 data bytes and a
    // 2-byte checksum. The assertion comes first because the reads below index up to byte 370.
    ASSERT_EQ(r.size(), 371u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 9),
              (Bytes{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, status}));
    EXPECT_TRUE(std::equal(screen.data.begin(), screen.data.end(), r.begin() + 9));
    // The sum covers 362 bytes from the kind to the last data byte, the same 362 (0x016A) that the
    // length field states. It can reach 92310, hence the reduction to 16 bits.
    const unsigned sum = std::accumulate(r.begin() + 7, r.begin() + 369, 0u);
    EXPECT_EQ(Le16(r, 369), sum % 65536);
}

TEST_F(Device, ResponsesAreByteExactInSeveralStates) {
    struct Case {
        const char* state;
        std::function<void(SimDevice&)> make;
        std::uint8_t status;
    };
    const std::vector<Case> cases = {
        {"standby", [](auto&) {}, 0xFE},
        {"operate", [](auto& d) { d.Receive(Command(cmd::Operate)); }, 0xEE},
        {"transmitting",
         [](auto& d) {
             d.Model().SetOperate(true);
             d.Model().KeyCarrier(400);
         },
         0xE6},
        {"tuning", [](auto& d) { d.Receive(Command(cmd::Tune)); }, 0xBE},
        {"menu", [](auto& d) { d.Receive(Command(cmd::Set)); }, 0xDE},
        {"alarm", [](auto& d) { d.Model().RaiseAlarm("TEMP"); }, 0x7E},
    };
    for (const auto& c : cases) {
        // Each state gets its own device, since status bits from earlier cases would otherwise
        // pile up.
        ManualClock freshClock;
        SimDevice d(freshClock);
        c.make(d);
        freshClock.Advance(100ms);
        // Captured at the same clock time as the query, so the reply must carry exactly this
        // screen.
        const Screen screen = d.CurrentScreen();
        d.Receive(Command(cmd::Query));
        ExpectWellFormed(d.TakeOutput(), c.status, screen);
    }
}

TEST_F(Device, WorkedExampleChecksums) {
    // The checksum counts kind, status and data; a blank screen of codes 0
    // and no inverse cells sums to 1 + status.
    Screen blank;
    blank.status = 0xFF;
    // 1 + 255 = 0x0100, sent low byte first, so the last byte is 01.
    EXPECT_EQ(BuildResponseFrame(0xFF, blank.data).back(), 0x01);
    Bytes ones(360, 0xFF);
    const auto full = BuildResponseFrame(0xFF, ones);
    // 1 + 361 x 255 = 92056, and 92056 - 65536 = 26520 = 0x6798.
    EXPECT_EQ(Le16(full, 369), 0x6798);
}

TEST_F(Device, OffMeansSilenceAndCommandsStopActing) {
    ASSERT_EQ(Query().size(), 371u);
    EXPECT_TRUE(Send(Command(cmd::Off)).empty());
    EXPECT_TRUE(Query().empty());
    EXPECT_TRUE(Send(Command(cmd::Identify)).empty());
    // The Input command has no reply to check, so the model is read instead: still input 1,
    // because the command did not act.
    Send(Command(cmd::Input));
    EXPECT_EQ(dev.Model().Input(), 1);
}

TEST_F(Device, OffDropsAReplyStillOnTheLine) {
    dev.SetPacing(true);
    dev.Receive(Command(cmd::Query));
    dev.Receive(Command(cmd::Off));
    // A whole response needs about 32 ms, so after a second silence can only mean that the queued
    // bytes were dropped.
    clock.Advance(1s);
    EXPECT_TRUE(dev.TakeOutput().empty());
}

TEST_F(Device, OnPulseOnTheLinesPowersOn) {
    ManualClock c;
    // The fixture's device starts switched on, so this test needs its own clock and a device that
    // starts off.
    SimDevice off(c, SimOptions{.poweredOn = false});
    // A pulse is DTR clear with RTS set, held for the given time and then reversed. 100 ms is too
    // short to switch on; 1000 ms is enough.
    auto pulse = [&](SimTime hold) {
        off.SetDtr(false);
        off.SetRts(true);
        c.Advance(hold);
        off.SetDtr(true);
        off.SetRts(false);
    };
    pulse(100ms);  // a glitch is not a pulse
    EXPECT_EQ(off.Model().Power(), PowerState::Off);
    off.SetDtr(true);  // DTR alone does nothing
    c.Advance(2s);
    off.SetDtr(false);
    EXPECT_EQ(off.Model().Power(), PowerState::Off);
    pulse(1000ms);
    EXPECT_EQ(off.Model().Power(), PowerState::On);
    off.Receive(Command(cmd::Query));
    EXPECT_EQ(off.TakeOutput().size(), 371u);
}

TEST_F(Device, IdentificationReplyCarriesTheKey) {
    // This reply has a one-byte length, 02, and its inverse, FD. The checksum is the low byte of
    // 02 + 4B = 4D.
    EXPECT_EQ(Send(Command(cmd::Identify)),
              (Bytes{0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02, 0x4B, 0x4D}));
    // The largest key makes the checksum overflow: 02 + FF = 0x101, sent as 01.
    dev.Model().SetPackageKey(0xFF);
    EXPECT_EQ(Send(Command(cmd::Identify)),
              (Bytes{0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02, 0xFF, 0x01}));
}

TEST_F(Device, UnknownAndBadFramesAreCountedNotAnswered) {
    // Code 20 arrives in a well-formed frame and counts as ignored. The next frame carries sum 81
    // where code 80 needs 80, and counts as bad. Neither gets an answer.
    EXPECT_TRUE(Send(Command(20)).empty());
    EXPECT_TRUE(Send(Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x81}).empty());
    EXPECT_EQ(dev.Stats().ignored, 1u);
    EXPECT_EQ(dev.Stats().badFrames, 1u);
}

// --- the firmware loader -------------------------------------------------

struct Loader : Device {
    static Bytes Block(std::uint8_t fill) { return Bytes(4096, fill); }
    Bytes Header(std::uint8_t tag) {
        const auto h = MakeBlockHeader(tag);
        return Send({h.begin(), h.end()});
    }
    // The block must hold at least 4096 bytes, because the fixed-size span is made from its
    // pointer without a check.
    Bytes Data(const Bytes& block) {
        return Send(MakeBlockData(std::span<const std::uint8_t, 4096>(block.data(), 4096)));
    }
    // Builds the reply expected for a byte sum v, whether of one block or of the whole transfer.
    static Bytes Confirm(std::uint32_t v) {
        const auto c = MakeConfirmFrame(v);
        return {c.begin(), c.end()};
    }
    const Bytes ack = Bytes(kAckFrame.begin(), kAckFrame.end());
    // A refusal has the form of a command frame, so the command helper builds the expected bytes.
    const Bytes refuse = Command(kRefuseCode);
};

TEST_F(Loader, TwoBlockTransferInstallsAndRebootsIntoTheNewFirmware) {
    Send(Command(cmd::UpdateRequested));
    EXPECT_EQ(Send(Command(cmd::TransferStart)), ack);
    EXPECT_EQ(Header(0x41), ack);
    // A block is confirmed with the sum of its bytes: 4096 x 255 = 1044480.
    EXPECT_EQ(Data(Block(0xFF)), Confirm(1044480));
    EXPECT_EQ(Header(0x42), ack);
    EXPECT_EQ(Data(Block(0x01)), Confirm(4096));
    EXPECT_EQ(dev.CurrentScreen().RowText(2).substr(2, 25), "RECEIVING BLOCK 2  TAG 42");
    // The end is confirmed with the total over the blocks, 1048576, which the firmware description
    // shows as 0x00100000.
    EXPECT_EQ(Send(Command(cmd::BlocksEnd)), Confirm(1044480 + 4096));
    // Closing sends no reply; it installs the blocks and starts the reboot, during which queries
    // stay unanswered.
    EXPECT_TRUE(Send(Command(cmd::TransferClose)).empty());

    EXPECT_EQ(dev.Model().Power(), PowerState::Rebooting);
    EXPECT_TRUE(Query().empty());
    clock.Advance(Amplifier::kRebootTime);
    EXPECT_EQ(Query().size(), 371u);
    EXPECT_EQ(dev.Model().Firmware().Describe(), "update 1: 2 blocks, total 0x00100000");
    ASSERT_EQ(dev.InstalledImage().blocks.size(), 2u);
    EXPECT_EQ(dev.InstalledImage().blocks[1].tag, 0x42);
    EXPECT_EQ(dev.InstalledImage().blocks[1].data, Block(0x01));
    EXPECT_FALSE(dev.Model().UpdateRequested());
}

TEST_F(Loader, ARepeatedDataFrameReplacesItsBlock) {
    Send(Command(cmd::TransferStart));
    Header(0x10);
    Data(Block(0x02));
    // The second data frame follows without a new header. The end total must be 3 x 4096 = 12288;
    // keeping both copies would give 20480.
    EXPECT_EQ(Data(Block(0x03)), Confirm(3 * 4096));
    EXPECT_EQ(Send(Command(cmd::BlocksEnd)), Confirm(3 * 4096));
}

TEST_F(Loader, RefusalsForFramesOutOfTurnOrDamaged) {
    // Not allowed while in OPERATE: the same rule as the terminal's.
    dev.Model().SetOperate(true);
    EXPECT_EQ(Send(Command(cmd::TransferStart)), refuse);
    dev.Model().SetOperate(false);
    EXPECT_EQ(Header(0x41), refuse) << "header before a start";
    EXPECT_EQ(Send(Command(cmd::TransferStart)), ack);
    // C0 + 41 = 0x101, so the right sum byte would be 01, not 02.
    EXPECT_EQ(Send(Bytes{0x55, 0x55, 0x55, 0x02, 0xC0, 0x41, 0x02}), refuse) << "header sum";

    EXPECT_EQ(Header(0x41), ack);
    auto frame = MakeBlockData(std::span<const std::uint8_t, 4096>(Block(0x01).data(), 4096));
    // One flipped bit in the last byte is enough to have the block refused.
    frame.back() ^= 1;
    // A block's sum is at most 1044480, far below ~4096 = 0xFFFFEFFF, so the sender cannot take
    // this for a good confirmation.
    EXPECT_EQ(Send(frame), Confirm(~4096u))
        << "a refused block is confirmed with a value no block has";
    // The refused block is not counted, so the total is 0.
    EXPECT_EQ(Send(Command(cmd::BlocksEnd)), Confirm(0));
    // 103 with nothing received installs nothing.
    Send(Command(cmd::TransferClose));
    EXPECT_EQ(dev.Model().Power(), PowerState::On);
    EXPECT_EQ(dev.Model().Firmware().updates, 0);
}

TEST_F(Loader, NormalOperationAbandonsATransfer) {
    Send(Command(cmd::TransferStart));
    Header(0x41);
    Data(Block(1));
    // A block has already been accepted here, yet the command returns the loader to Idle and the
    // later close has nothing to install.
    Send(Command(cmd::NormalOperation));
    EXPECT_EQ(dev.Loader().GetState(), FirmwareReceiver::State::Idle);
    Send(Command(cmd::TransferClose));
    EXPECT_EQ(dev.Model().Firmware().updates, 0);
}

TEST_F(Loader, DataFramesAreOnlyTakenWhileABlockIsExpected) {
    // Outside a transfer 55 55 55 00 is noise, and the query after it is answered.
    Bytes stray{0x55, 0x55, 0x55, 0x00, 0x12};
    const Bytes q = Command(cmd::Query);
    stray.insert(stray.end(), q.begin(), q.end());
    EXPECT_EQ(Send(stray).size(), 371u);
}

// --- faults --------------------------------------------------------------

TEST_F(Device, EachFaultProducesTheBytesItPromises) {
    // The reference for all cases. It stays valid because neither the clock nor the panel state
    // changes during this test.
    const Bytes good = Query();
    struct Case {
        Fault fault;
        std::function<void(const Bytes&)> check;
    };
    const std::vector<Case> cases = {
        {Fault::Silent, [](const Bytes& r) { EXPECT_TRUE(r.empty()); }},
        {Fault::BadHeader,
         [&](const Bytes& r) {
             EXPECT_EQ(Bytes(r.begin(), r.begin() + 3), (Bytes{0xAA, 0xAA, 0x55}));
             EXPECT_TRUE(std::equal(r.begin() + 3, r.end(), good.begin() + 3));
         }},
        {Fault::BadLengthCheck,
         [&](const Bytes& r) {
             // The length is right but its inverse is one too low; 0xFE95 would match.
             EXPECT_EQ(Le16(r, 3), 0x016A);
             EXPECT_EQ(Le16(r, 5), 0xFE94);
         }},
        {Fault::BadChecksum,
         [&](const Bytes& r) {
             EXPECT_EQ(Le16(r, 369), static_cast<std::uint16_t>(Le16(good, 369) + 1));
         }},
        {Fault::OversizedLength,
         [&](const Bytes& r) {
             ASSERT_EQ(r.size(), 371u);
             // The length and its inverse agree with each other, so only the size itself is wrong:
             // 8194 against the 362 bytes that follow.
             EXPECT_EQ(Le16(r, 3), 8194);
             EXPECT_EQ(Le16(r, 5), 8194 ^ 0xFFFF);
         }},
        {Fault::Truncated,
         [&](const Bytes& r) { EXPECT_EQ(r, Bytes(good.begin(), good.begin() + 100)); }},
        {Fault::Garbage,
         [&](const Bytes& r) {
             ASSERT_EQ(r.size(), 16u + 371u);
             EXPECT_EQ(Bytes(r.begin() + 16, r.end()), good);
             // The filler avoids both sync values, so none of it can look like the start of a
             // frame.
             for (int i = 0; i < 16; ++i) EXPECT_TRUE(r[i] != 0xAA && r[i] != 0x55);
         }},
    };
    for (const auto& c : cases) {
        // Armed for one reply: the first query shows the fault and the second must equal the
        // reference again.
        dev.Faults().Arm(c.fault, 1);
        SCOPED_TRACE(std::string(FaultName(c.fault)));
        c.check(Query());
        EXPECT_EQ(Query(), good) << "a one-shot fault clears itself";
    }
}

TEST_F(Device, SplitFrameArrivesInThreeTimedPieces) {
    const Bytes good = Query();
    dev.Faults().Arm(Fault::SplitFrame);
    dev.Receive(Command(cmd::Query));
    Bytes got = dev.TakeOutput();
    // 371 / 3 = 123 with 2 left over, so the pieces are 123, 123 and 125 bytes. The first is due
    // at once, the others one gap apart.
    EXPECT_EQ(got.size(), 123u);
    // One nanosecond short of the gap nothing may come, which pins the exact moment of the second
    // piece.
    clock.Advance(FaultInjector::kSplitGap - 1ns);
    EXPECT_TRUE(dev.TakeOutput().empty());
    clock.Advance(1ns);
    EXPECT_EQ(dev.TakeOutput().size(), 123u);
    clock.Advance(FaultInjector::kSplitGap);
    EXPECT_EQ(dev.TakeOutput().size(), 125u);
    dev.Faults().Clear();
}

TEST_F(Device, FaultsLeaveOtherRepliesAloneAndLastUntilCleared) {
    dev.Faults().Arm(Fault::SilentIdentification);
    EXPECT_TRUE(Send(Command(cmd::Identify)).empty());
    EXPECT_EQ(Send(Command(cmd::TransferStart)), Bytes(kAckFrame.begin(), kAckFrame.end()));
    EXPECT_EQ(Query().size(), 371u);
    // Arming replaces the earlier fault, so identification is answered again. A checksum fault
    // touches the screen response alone and, armed without a count, survives several queries.
    dev.Faults().Arm(Fault::BadChecksum);
    EXPECT_EQ(Send(Command(cmd::Identify)).size(), 8u);
    EXPECT_EQ(Send(Command(cmd::TransferStart)), Bytes(kAckFrame.begin(), kAckFrame.end()));
    Query();
    Query();
    EXPECT_EQ(dev.Faults().Active(), Fault::BadChecksum);
    dev.Faults().Clear();
    EXPECT_EQ(dev.Faults().Active(), Fault::None);
}

TEST_F(Loader, RefusedAcksAndWrongConfirmations) {
    // The count runs down per refused reply: two starts fail and the third is acknowledged.
    dev.Faults().Arm(Fault::RefuseAcks, 2);
    EXPECT_EQ(Send(Command(cmd::TransferStart)), refuse);
    EXPECT_EQ(Send(Command(cmd::TransferStart)), refuse);
    EXPECT_EQ(Send(Command(cmd::TransferStart)), ack);
    EXPECT_EQ(Header(7), ack);
    dev.Faults().Arm(Fault::WrongConfirm, 1);
    // The true sum is 4096 x 2 = 8192 and the fault reports one more. Sending the block again gets
    // the right value.
    EXPECT_EQ(Data(Block(2)), Confirm(8193));
    EXPECT_EQ(Data(Block(2)), Confirm(8192));
}

TEST_F(Device, HangUpIsAnEventForTheFrontEnd) {
    dev.Faults().Arm(Fault::HangUp);
    // A hang-up is not kept as an active fault. It is handed over once through TakeHangUp, and the
    // second call finds nothing.
    EXPECT_EQ(dev.Faults().Active(), Fault::None);
    EXPECT_TRUE(dev.TakeHangUp());
    EXPECT_FALSE(dev.TakeHangUp());
}

// --- pacing and the parser -----------------------------------------------

TEST_F(Device, PacedResponseLeavesAt115200Baud) {
    dev.SetPacing(true);
    dev.Receive(Command(cmd::Query));
    // A byte counts as output only when its full time on the line has passed, so the first is due
    // one byte time from now.
    EXPECT_EQ(dev.NextOutputTime(), clock.Now() + SimDevice::kByteTime);
    clock.Advance(SimDevice::kByteTime * 100);
    EXPECT_EQ(dev.TakeOutput().size(), 100u);
    clock.Advance(SimDevice::kByteTime * 270);
    EXPECT_EQ(dev.TakeOutput().size(), 270u);
    clock.Advance(SimDevice::kByteTime);
    EXPECT_EQ(dev.TakeOutput().size(), 1u);
    // 371 bytes x 86.8 us: about 32.2 ms on the wire.
    const double wireMs =
        std::chrono::duration<double, std::milli>(SimDevice::kByteTime * 371).count();
    EXPECT_NEAR(wireMs, 32.2, 0.05);
    // With the line empty there is no next time at all.
    EXPECT_FALSE(dev.NextOutputTime());
}

TEST_F(Device, BackToBackRepliesQueueOnTheLine) {
    dev.SetPacing(true);
    dev.Receive(Command(cmd::Identify));
    dev.Receive(Command(cmd::Identify));
    // Both requests came at the same instant, but the second reply starts after the first has
    // left: 8 bytes now and 8 more later, not 16 together.
    clock.Advance(SimDevice::kByteTime * 8);
    EXPECT_EQ(dev.TakeOutput().size(), 8u);
    clock.Advance(SimDevice::kByteTime * 8);
    EXPECT_EQ(dev.TakeOutput().size(), 8u);
}

TEST_F(Device, DiscardDropsOnlyWhatHasArrived) {
    dev.Faults().Arm(Fault::SplitFrame, 1);
    dev.Receive(Command(cmd::Query));
    // Drops the first 123 bytes, already due. The second piece is still on its way and must arrive
    // one gap later.
    dev.DiscardArrived();
    clock.Advance(FaultInjector::kSplitGap);
    EXPECT_EQ(dev.TakeOutput().size(), 123u);
}

TEST(WireParser, FindsFramesInADirtyStreamAndAcrossCalls) {
    WireParser p;
    const Bytes stream{0x00, 0x55, 0x55, 0x13, 0x55, 0x55, 0x55, 0x55, 0x01, 0x80, 0x80,
                       0xAA, 0x55, 0x55, 0x55, 0x02, 0xC0, 0x41, 0x01, 0x55, 0x55};
    auto frames = p.Feed(stream, SimTime{0});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, WireFrame::Kind::Command);
    EXPECT_EQ(frames[0].code, 0x80);
    EXPECT_EQ(frames[1].kind, WireFrame::Kind::BlockHeader);
    EXPECT_EQ(frames[1].code, 0x41);
    // C0 + 41 = 0x101 matches the sum byte 01.
    EXPECT_TRUE(frames[1].checkOk);
    EXPECT_EQ(p.SkippedBytes(), 6u);  // 00, 55 55 13, the fourth 55, AA
    // The trailing 55 55 starts the next frame.
    frames = p.Feed(Bytes{0x55, 0x01, 0x09}, SimTime{0});
    EXPECT_TRUE(frames.empty());
    // The frame is complete only with its sum byte, so the previous call had to return nothing.
    frames = p.Feed(Bytes{0x09}, SimTime{0});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 9);
}

TEST(WireParser, AnUnfinishedFrameIsDroppedAfterTheGap) {
    WireParser p;
    // Five of six bytes, with the sum missing. Without the time limit, the next frame's first 55
    // would be taken as that sum.
    EXPECT_TRUE(p.Feed(Bytes{0x55, 0x55, 0x55, 0x01, 0x80}, SimTime{0}).empty());
    const auto frames =
        p.Feed(Bytes{0x55, 0x55, 0x55, 0x01, 0x65, 0x65}, WireParser::kFrameGap + 1ms);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, WireFrame::Kind::Bad);
    EXPECT_EQ(frames[0].reason, "unfinished");
    EXPECT_EQ(frames[1].code, 0x65);
}

}  // namespace
}  // namespace ampsim
