/*
 * Runs single polling cycles of PollExchange on a real TExecThread over a scripted link. Each case
 * prepares the link's input or failures, lets one cycle run, and then compares the result given to
 * the fault hand-off and, for the query, the calls the link recorded. The program profile decides
 * how failures are reported and whether a failing purge counts.
 */
#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "engine/PollExchange.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

struct PollFixture {
    // Members are built in declaration order: io refers to link and checker, and exchange to io,
    // so those have to be declared before their users.
    explicit PollFixture(const ProgramProfile& p) : checker(p), io(link, checker), exchange(io) {}

    // Runs exactly one cycle on a real polling thread and returns what its
    // fault hand-off was given.
    PollResult OneCycle() {
        PollResult got;
        auto thread = TExecThread::Create(
            queue, [this](TExecThread&) { return exchange.tmrQueryTimer(); }, {},
            [&](TExecThread& t, const PollResult& r) {
                // The fault hand-off runs for answered cycles too, which is why it can deliver
                // every outcome. It runs inside WaitFor below, on the thread that owns the local
                // result.
                got = r;
                // Asked for in the first hand-off, so no second query follows and the call log
                // holds one cycle.
                t.Terminate();
            },
            1ms);
        thread->WaitFor();
        return got;
    }

    MainThreadQueue queue;
    test::ScriptedLink link;
    StatusChecker checker;
    FrameIo io;
    PollExchange exchange;
};

TEST(PollExchange, PurgesReceiveSideWritesQueryAndHandsOverTheOutcome) {
    using O = PollResult::Outcome;
    struct Case {
        Bytes reply;
        O outcome;
    };
    const Case cases[] = {
        {BuildResponseFrame(0xF8, Bytes(360, 0x21)), O::Answered},
        {{}, O::Silent},
        {{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x94, 0xFE}, O::None},  // malformed
    };
    for (const auto& c : cases) {
        // A new fixture per case keeps unread bytes and recorded calls from leaking into the next
        // one.
        PollFixture f(UsbProfile());
        f.link.Feed(c.reply);
        const PollResult r = f.OneCycle();
        EXPECT_EQ(r.outcome, c.outcome);
        // Silence and a malformed reply are outcomes, not link failures, so they carry no fault
        // text.
        EXPECT_EQ(r.fault.text, "");
        if (c.outcome == O::Answered) {
            EXPECT_EQ(r.frame.StatusByte, 0xF8);
            EXPECT_EQ(Bytes(r.frame.ReceiveBuffer.begin(), r.frame.ReceiveBuffer.begin() + 360),
                      Bytes(360, 0x21));
        }
        const auto calls = f.link.Calls();
        // Stops the test before the indexing below could run past a short log.
        ASSERT_GE(calls.size(), 2u);
        // The purge has to precede the query; after it, the purge could throw away the new reply.
        EXPECT_EQ(calls[0].op, "Purge");
        EXPECT_EQ(calls[0].arg, PurgeRx);
        EXPECT_EQ(calls[1].bytes, (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    }
}

TEST(PollExchange, LinkFailureHandsOverTheMessageAndTheLinksReason) {
    struct Case {
        const ProgramProfile* p;
        const char* what;  // which call fails
        const char* text;
    };
    // The message names the kind of link, and its number depends on the call that failed: on USB a
    // failed purge gives 1104 and a failed write 1106.
    const Case cases[] = {
        {&UsbProfile(), "purge", "FATAL ERROR ON USB LINK...  #[1104]"},
        {&UsbProfile(), "write", "FATAL ERROR ON USB LINK...  #[1106]"},
        {&SerialProfile(), "write", "FATAL ERROR ON SERIAL LINK...  #[2115]"},
        {&SerialProfile(), "read", "FATAL ERROR ON SERIAL LINK...  #[2150]"},
    };
    for (const auto& c : cases) {
        PollFixture f(*c.p);
        const std::string what = c.what;
        if (what == "purge") f.link.FailPurge(status::IoError);
        if (what == "write") f.link.FailWrites(status::IoError);
        if (what == "read") f.link.FailReads(status::IoError);
        // The link's own reason has to arrive in the fault beside the numbered message, with both
        // of its strings unchanged.
        f.link.SetLossReason({"/dev/pts/9: the line hung up", "plug it in"});
        const PollResult r = f.OneCycle();
        EXPECT_EQ(r.outcome, PollResult::Outcome::LinkFailed);
        EXPECT_EQ(r.fault.text, c.text);
        EXPECT_EQ(r.fault.why, (OpenFailure{"/dev/pts/9: the line hung up", "plug it in"}));
    }
}

TEST(PollExchange, SerialIgnoresAFailingPurge) {
    PollFixture f(SerialProfile());
    // The same failure ends a USB cycle as LinkFailed in the test above. Here the cycle goes on,
    // writes its query and reads the answer.
    f.link.FailPurge(status::IoError);
    f.link.Feed(BuildResponseFrame(0xFF, Bytes(360, 0)));
    const PollResult r = f.OneCycle();
    EXPECT_EQ(r.outcome, PollResult::Outcome::Answered);
    EXPECT_EQ(r.fault.text, "");
}

}  // namespace
}  // namespace linamp
