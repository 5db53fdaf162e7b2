#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "LinkProbe.h"
#include "ScriptedLink.h"
#include "engine/CommandWriter.h"
#include "protocol/PanelCommand.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes FrameOf(std::uint8_t code) {
    const CommandFrame f = MakeCommandFrame(code);
    return Bytes(f.begin(), f.end());
}

struct WriterFixture {
    WriterFixture() : checker(SerialProfile()), io(link, checker) {}

    // Until the writer's thread sits in a stalled write.
    void AwaitStalledWrite() const {
        ASSERT_TRUE(test::Within(test::kWaitPatience, [this] { return link.WriteWaiting(); }));
    }
    std::vector<std::string> Ops() const {
        std::vector<std::string> ops;
        for (const auto& c : link.Calls()) ops.push_back(c.op);
        return ops;
    }

    test::ScriptedLink link;
    StatusChecker checker;
    FrameIo io;
};

TEST(CommandWriter, WritesEveryFrameInPostingOrderOffTheMainThread) {
    WriterFixture f;
    std::mutex m;
    std::vector<std::uint8_t> reported;
    std::vector<Bytes> expected;
    {
        CommandWriter writer(f.io, [&](std::uint8_t code) {
            std::lock_guard lock(m);
            reported.push_back(code);
        });
        for (int i = 0; i < 600; ++i) {
            const auto code = static_cast<std::uint8_t>(0x80 + i % 53);
            writer.Post(code);
            expected.push_back(FrameOf(code));
        }
        writer.WaitIdle();
        EXPECT_EQ(writer.Pending(), 0u);
        std::lock_guard lock(m);
        EXPECT_EQ(reported.size(), expected.size()) << "one report per frame, once written";
    }
    EXPECT_EQ(f.link.Writes(), expected);
    for (const auto& call : f.link.Calls())
        EXPECT_NE(call.thread, std::this_thread::get_id()) << "the main thread wrote";
    for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(FrameOf(reported[i]), expected[i]);
}

TEST(CommandWriter, DropForgetsWhatIsQueuedAndTheCancelCutsTheStalledWrite) {
    WriterFixture f;
    f.link.HoldWrites(true);
    CommandWriter writer(f.io);
    writer.Post(0x3C);
    f.AwaitStalledWrite();
    writer.Post(0x41);  // posting never waits for the stalled line
    writer.Post(0x42);
    EXPECT_EQ(writer.Pending(), 3u);

    writer.Drop();
    EXPECT_EQ(writer.Pending(), 1u) << "the frame under way is the link's to cut";
    {
        IoCancel cancel(f.link);
        writer.WaitIdle();
    }
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(f.Ops(), std::vector<std::string>{"WriteCut"});

    // The line takes frames again; the dropped ones never went.
    f.link.HoldWrites(false);
    writer.Post(0x55);
    writer.WaitIdle();
    EXPECT_EQ(f.link.Writes(), std::vector<Bytes>{FrameOf(0x55)});
}

// Stopping the poll thread cancels the link's I/O for a moment: a frame the
// cancel kept back whole goes out once the I/O resumes; a dropped one never.
TEST(CommandWriter, AFrameACancelKeptBackGoesOutOnceTheIoResumes) {
    for (const bool drop : {false, true}) {
        WriterFixture f;
        CommandWriter writer(f.io);
        f.link.HoldWrites(true);
        writer.Post(cmd::UpdateRequested);
        f.AwaitStalledWrite();
        {
            const IoCancel cancel(f.link);
            const auto cut = [&] {
                const auto ops = f.Ops();
                return std::count(ops.begin(), ops.end(), "WriteCut");
            };
            ASSERT_TRUE(test::Within(test::kWaitPatience, [&] { return cut() > 0; }));
            f.link.HoldWrites(false);
            if (drop) writer.Drop();
        }
        writer.WaitIdle();
        const auto writes = f.link.Writes();
        EXPECT_EQ(std::count(writes.begin(), writes.end(), FrameOf(cmd::UpdateRequested)),
                  drop ? 0 : 1)
            << drop;
    }
}

// Keys a stalled link held back go nowhere once they are stale: the
// operator has seen nothing happen and may have pressed again. The terminal's
// own commands still go out, and in their order.
TEST(CommandWriter, AKeyHeldBackPastItsLimitIsDroppedAndTheRestGoInOrder) {
    WriterFixture f;
    std::atomic<std::int64_t> ms{0};  // the writer's clock, moved by the test
    const auto start = CommandWriter::Clock::now();
    CommandWriter writer(f.io, {}, [&] { return start + std::chrono::milliseconds(ms.load()); });
    f.link.HoldWrites(true);
    writer.PostKey(cmd::Operate);  // taken at once: on the wire when the line stalls
    f.AwaitStalledWrite();
    writer.PostKey(cmd::BandPlus);  // 251 ms old when its turn comes
    ms = 1;
    writer.PostKey(cmd::Ant);  // exactly at the limit: still sent
    writer.Post(cmd::NormalOperation);
    ms = 1 + kKeyFrameLimit.count();
    writer.PostKey(cmd::Input);
    f.link.HoldWrites(false);
    writer.WaitIdle();
    EXPECT_EQ(f.link.Writes(),
              (std::vector<Bytes>{FrameOf(cmd::Operate), FrameOf(cmd::Ant),
                                  FrameOf(cmd::NormalOperation), FrameOf(cmd::Input)}));
}

TEST(CommandWriter, DestructorCutsAStalledWriteAndJoins) {
    WriterFixture f;
    f.link.HoldWrites(true);
    auto writer = std::make_unique<CommandWriter>(f.io);
    writer->Post(0x3C);
    writer->Post(0x41);
    f.AwaitStalledWrite();

    auto gone = std::async(std::launch::async, [&] { writer.reset(); });
    const auto ended = gone.wait_for(30s);
    if (ended != std::future_status::ready) f.link.HoldWrites(false);  // let the test end
    ASSERT_EQ(ended, std::future_status::ready) << "the destructor waited out the stalled line";
    gone.get();
    EXPECT_EQ(f.Ops(), std::vector<std::string>{"WriteCut"});
    EXPECT_FALSE(f.link.IoCancelled()) << "the destructor's cancel outlived it";
}

TEST(CommandWriter, WaitIdleReturnsOnlyOnceTheLastFrameIsOut) {
    WriterFixture f;
    CommandWriter writer(f.io);
    writer.WaitIdle();  // nothing posted: at once

    f.link.HoldWrites(true);
    writer.Post(0x3C);
    writer.Post(0x41);
    f.AwaitStalledWrite();
    auto idle = std::async(std::launch::async, [&] { writer.WaitIdle(); });
    // A bounded look for a wrong early return: there is no state to wait for.
    EXPECT_NE(idle.wait_for(50ms), std::future_status::ready);
    f.link.HoldWrites(false);
    ASSERT_EQ(idle.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f.link.Writes(), (std::vector<Bytes>{FrameOf(0x3C), FrameOf(0x41)}));
}

}  // namespace
}  // namespace linamp
