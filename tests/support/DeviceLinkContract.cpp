#include "DeviceLinkContract.h"

#include <cstdint>
#include <cstdio>
#include <future>
#include <span>
#include <utility>
#include <vector>

#include "LinkProbe.h"
#include "link/CheckStatus.h"
#include "profile/ProgramProfile.h"
#include "protocol/Frames.h"
#include "protocol/PanelCommand.h"

namespace linamp::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Far below the 38 s a read of a whole reply waits on a silent serial line
// (1000 + 100 x 371 ms), and the minute a USB read is given below: a call
// that is not woken fails the case instead of passing late.
constexpr std::chrono::milliseconds kPatience = kWaitPatience;

bool WholeReply(const Bytes& bytes) {
    if (bytes.size() != kFullResponseSize) return false;
    return BuildResponseFrame(bytes[8], std::span(bytes).subspan(9, kScreenDataSize)) == bytes;
}

// One line of the simulator's status, e.g. Field(status, "antenna") -> "2".
std::string Field(const std::string& status, const std::string& name) {
    const auto at = status.find(name + ": ");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return status.substr(from, status.find('\n', from) - from);
}

struct Got {
    LinkStatus status;
    Bytes bytes;
};

Got ReadOf(DeviceLink& link, std::uint32_t n) {
    Bytes in(n);
    std::uint32_t total = 0;
    const LinkStatus st = link.Read(in.data(), n, total);
    in.resize(total);
    return {st, in};
}

std::pair<LinkStatus, std::uint32_t> Send(DeviceLink& link, const CommandFrame& frame) {
    std::uint32_t written = 0;
    const LinkStatus st = link.Write(frame.data(), kCommandFrameSize, written);
    return {st, written};
}

const std::pair<LinkStatus, std::uint32_t> kSent{status::Ok, kCommandFrameSize};

// A read of a whole reply on a line that stays silent, on a thread of its own.
std::future<Got> WaitingRead(DeviceLink& link) {
    // Links that take timeouts wait a minute; the serial ones wait their 38 s.
    link.SetTimeouts(60000, 1200);
    return std::async(std::launch::async, [&link] { return ReadOf(link, kFullResponseSize); });
}

// Opens as a connect does: again while the far end is still letting go of
// the last connection (a server notices a close only when it reads next).
LinkStatus OpenWhenFree(DeviceLink& link, LinkStatus busy) {
    LinkStatus st = link.Open();
    Within(kPatience, [&] { return st != busy || (st = link.Open()) != busy; });
    return st;
}

}  // namespace

std::string LinkCaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    return info.param.name;
}

void DeviceLinkContract::SetUp() {
    far_ = GetParam().make();
    ASSERT_TRUE(far_);
    // A simulator shared by several cases starts each from its usual state.
    ASSERT_FALSE(far_->Ask("fault none", "ok").empty());
    ASSERT_FALSE(far_->Ask("pace off", "ok").empty());
    ASSERT_FALSE(far_->Ask("standby", "ok").empty());
    link_ = far_->Make();
    ASSERT_EQ(OpenWhenFree(*link_, far_->HeldStatus()), status::Ok)
        << OneLine(link_->LastOpenFailure());
    EXPECT_TRUE(link_->IsOpen());
    EXPECT_FALSE(link_->LastOpenFailure().Known());
    EXPECT_FALSE(link_->LossReason().Known());
    ASSERT_NO_THROW(
        link_->Configure(StatusChecker(far_->UsbProgram() ? UsbProfile() : SerialProfile())));
}

void DeviceLinkContract::TearDown() {
    if (link_) link_->Close();
}

TEST_P(DeviceLinkContract, AQueryGetsTheWholeReplyAndAKeyActsOnTheFarEnd) {
    const auto field = [&](const char* name) {
        return Field(Far().Ask("status", "frames: "), name);
    };
    // Away from the power-on state, so the status byte is not one a stale reply could show.
    ASSERT_FALSE(Far().Ask("operate", "ok").empty());
    const std::string statusByte = field("status byte");
    ASSERT_FALSE(statusByte.empty());
    // Paced, the reply comes over 32 ms and the read gathers it from several pieces.
    for (const char* pace : {"pace off", "pace on"}) {
        SCOPED_TRACE(pace);
        ASSERT_FALSE(Far().Ask(pace, "ok").empty());
        EXPECT_EQ(Link().Purge(PurgeRx), status::Ok);
        EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
        const Got reply = ReadOf(Link(), kFullResponseSize);
        EXPECT_EQ(reply.status, status::Ok);
        ASSERT_TRUE(WholeReply(reply.bytes)) << reply.bytes.size() << " bytes";
        char shown[8];
        std::snprintf(shown, sizeof shown, "0x%02X", reply.bytes[8]);
        EXPECT_EQ(shown, statusByte);
    }
    const auto antenna = [&] { return field("antenna"); };
    const std::string before = antenna();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Send(Link(), MakeCommandFrame(cmd::Ant)), kSent);
    EXPECT_TRUE(Within(kPatience, [&] { return antenna() != before; }))
        << "the ANT key never reached the simulator";
    EXPECT_FALSE(Far().Ask("ant " + before, "ok").empty());  // as found, for the next case
}

TEST_P(DeviceLinkContract, AReadOfSilenceEndsWithNothingAndStatusZero) {
    // The commands still act; nothing comes back.
    ASSERT_FALSE(Far().Ask("fault silent", "ok").empty());
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    std::uint8_t in[3] = {0xEE, 0xEE, 0xEE};
    std::uint32_t total = 99;
    EXPECT_EQ(Link().Read(in, 3, total), status::Ok);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(in[0], 0xEE);
    EXPECT_TRUE(Link().IsOpen());
    EXPECT_FALSE(Link().LossReason().Known()) << "silence is no loss";
}

TEST_P(DeviceLinkContract, AReadOfMoreThanComesReportsWhatCame) {
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    constexpr std::uint32_t kAsked = kFullResponseSize + 6;
    Bytes in(kAsked + 1, 0xEE);
    std::uint32_t total = 0;
    EXPECT_EQ(Link().Read(in.data(), kAsked, total), status::Ok);
    EXPECT_EQ(total, kFullResponseSize);
    EXPECT_TRUE(WholeReply(Bytes(in.begin(), in.begin() + kFullResponseSize)));
    EXPECT_EQ(Bytes(in.begin() + kFullResponseSize, in.end()), Bytes(7, 0xEE))
        << "nothing written past what came";
}

TEST_P(DeviceLinkContract, PurgeDropsAReplyThatHasArrived) {
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    // Its head is in, so the rest of it is too: the simulator sends a reply in one piece.
    const Got head = ReadOf(Link(), 3);
    ASSERT_EQ(head.bytes, (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(Link().Purge(PurgeRx), status::Ok);
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    const Got reply = ReadOf(Link(), kFullResponseSize);
    EXPECT_EQ(reply.status, status::Ok);
    EXPECT_TRUE(WholeReply(reply.bytes)) << "the rest of the purged reply came first";
}

TEST_P(DeviceLinkContract, AWriteGoesOutWhileAReadWaitsOnAnotherThread) {
    auto reader = WaitingRead(Link());
    ASSERT_TRUE(ReadWaits(Link()));
    // A write held behind the read would go out only when the read gave up,
    // and the reply would come to nobody.
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    ASSERT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    const Got reply = reader.get();
    EXPECT_EQ(reply.status, status::Ok);
    EXPECT_TRUE(WholeReply(reply.bytes)) << reply.bytes.size() << " bytes";
}

TEST_P(DeviceLinkContract, CancelCutsAWaitingReadAndHoldsUntilResumed) {
    auto reader = WaitingRead(Link());
    ASSERT_TRUE(ReadWaits(Link()));
    Link().CancelIo();
    ASSERT_EQ(reader.wait_for(kPatience), std::future_status::ready) << "the cancel did not cut it";
    const Got cut = reader.get();
    EXPECT_EQ(cut.status, status::Cancelled);
    EXPECT_TRUE(cut.bytes.empty());
    EXPECT_TRUE(Link().ReplyCut());

    // While cancelled nothing waits, writes included; the link stays open.
    std::uint8_t byte = 0;
    std::uint32_t n = 9;
    EXPECT_EQ(Link().Read(&byte, 1, n), status::Cancelled);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Link().Write(&byte, 1, n), status::Cancelled);
    EXPECT_EQ(Link().CleanLine(), status::Cancelled);
    EXPECT_TRUE(Link().IsOpen());

    // Resumed: the line is cleaned and a query is answered whole.
    Link().ResumeIo();
    EXPECT_EQ(Link().CleanLine(), status::Ok);
    EXPECT_FALSE(Link().ReplyCut());
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    EXPECT_TRUE(WholeReply(ReadOf(Link(), kFullResponseSize).bytes));
}

TEST_P(DeviceLinkContract, NestedCancelsHoldUntilTheLastResume) {
    // One stop ending inside another never lets the outer one's calls go on.
    Link().CancelIo();
    Link().CancelIo();
    Link().ResumeIo();
    EXPECT_TRUE(Link().IoCancelled());
    std::uint8_t byte = 0;
    std::uint32_t n = 0;
    EXPECT_EQ(Link().Read(&byte, 1, n), status::Cancelled);
    EXPECT_EQ(Link().Write(&byte, 1, n), status::Cancelled);

    Link().ResumeIo();
    EXPECT_FALSE(Link().IoCancelled());
    EXPECT_EQ(Link().CleanLine(), status::Ok);
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    EXPECT_TRUE(WholeReply(ReadOf(Link(), kFullResponseSize).bytes));
}

TEST_P(DeviceLinkContract, CloseEndsAReadWaitingOnAnotherThread) {
    auto reader = WaitingRead(Link());
    ASSERT_TRUE(ReadWaits(Link()));
    auto closer = std::async(std::launch::async, [&] { Link().Close(); });
    ASSERT_EQ(closer.wait_for(kPatience), std::future_status::ready) << "Close waited out the read";
    ASSERT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    const Got ended = reader.get();
    EXPECT_EQ(ended.status, Far().ClosedReadStatus());
    EXPECT_TRUE(ended.bytes.empty());
    EXPECT_FALSE(Link().IsOpen());
}

TEST_P(DeviceLinkContract, ClosedEveryCallFailsWithStatusOneAndAReopenWorks) {
    const auto everyCallFails = [](DeviceLink& link) {
        std::uint8_t buf[6] = {};
        std::uint32_t count = 99;
        EXPECT_EQ(link.Read(buf, 6, count), status::InvalidHandle);
        EXPECT_EQ(count, 0u);
        count = 99;
        EXPECT_EQ(link.Write(buf, 6, count), status::InvalidHandle);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(link.Purge(PurgeRx), status::InvalidHandle);
        EXPECT_EQ(link.SetDtr(), status::InvalidHandle);
        EXPECT_EQ(link.ClearDtr(), status::InvalidHandle);
        EXPECT_EQ(link.SetRts(), status::InvalidHandle);
        EXPECT_EQ(link.ClearRts(), status::InvalidHandle);
        link.CyclePort();
        link.Close();
        EXPECT_FALSE(link.IsOpen());
    };
    {
        SCOPED_TRACE("never opened");
        everyCallFails(*Far().Make());
    }
    {
        SCOPED_TRACE("closed");
        Link().Close();
        everyCallFails(Link());
    }
    ASSERT_EQ(OpenWhenFree(Link(), Far().HeldStatus()), status::Ok)
        << "a later connect opens the link afresh: " << OneLine(Link().LastOpenFailure());
    Link().Configure(StatusChecker(Far().UsbProgram() ? UsbProfile() : SerialProfile()));
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    EXPECT_TRUE(WholeReply(ReadOf(Link(), kFullResponseSize).bytes));
}

TEST_P(DeviceLinkContract, AFarEndHeldByOneLinkDoesNotOpenForAnother) {
    const auto second = Far().Make();
    EXPECT_EQ(second->Open(), Far().HeldStatus());
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(second->LastOpenFailure().Known());
    // The failed attempt leaves the holder as it was.
    EXPECT_TRUE(Link().IsOpen());
    EXPECT_EQ(Send(Link(), kQueryFrame), kSent);
    EXPECT_TRUE(WholeReply(ReadOf(Link(), kFullResponseSize).bytes));

    Link().Close();
    EXPECT_EQ(OpenWhenFree(*second, Far().HeldStatus()), status::Ok)
        << "Close lets go: " << OneLine(second->LastOpenFailure());
    EXPECT_FALSE(second->LastOpenFailure().Known());
}

}  // namespace linamp::test
