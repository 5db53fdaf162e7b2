#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "engine/PollExchange.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

struct PollFixture {
    explicit PollFixture(const ProgramProfile& p) : checker(p), io(link, checker), exchange(io) {}

    // Runs exactly one cycle on a real polling thread and returns the fault
    // its fault hand-off was given.
    PollFault OneFault() {
        PollFault fault;
        auto thread = TExecThread::Create(
            queue, [this](TExecThread& t) { exchange.tmrQueryTimer(t); }, {},
            [&](TExecThread& t, const PollFault& f) {
                fault = f;
                t.Terminate();
            },
            1ms);
        thread->WaitFor();
        return fault;
    }
    std::string OneCycle() { return OneFault().text; }

    MainThreadQueue queue;
    test::ScriptedLink link;
    StatusChecker checker;
    FrameIo io;
    PollExchange exchange;
};

TEST(PollExchange, PurgesReceiveSideWritesQueryAndSetsOneFlag) {
    struct Case {
        Bytes reply;
        bool ok, silent;
    };
    const Case cases[] = {
        {BuildResponseFrame(0xF8, Bytes(360, 0x21)), true, false},
        {{}, false, true},
        {{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x94, 0xFE}, false, false},  // Malformed sets nothing
    };
    for (const auto& c : cases) {
        PollFixture f(UsbProfile());
        f.link.Feed(c.reply);
        EXPECT_EQ(f.OneCycle(), "");
        EXPECT_EQ(f.exchange.Flags.QueryOk, c.ok);
        EXPECT_EQ(f.exchange.Flags.NoAnswerSeen, c.silent);
        EXPECT_FALSE(f.exchange.Flags.LinkFailed);
        const auto calls = f.link.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, "Purge");
        EXPECT_EQ(calls[0].arg, PurgeRx);
        EXPECT_EQ(calls[1].bytes, (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    }
}

TEST(PollExchange, LinkFailureSetsLinkFailedAndHandsOverTheMessageAndTheLinksReason) {
    struct Case {
        const ProgramProfile* p;
        const char* what;  // which call fails
        const char* text;
    };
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
        f.link.SetLossReason({"/dev/pts/9: the line hung up", "plug it in"});
        const PollFault fault = f.OneFault();
        EXPECT_EQ(fault.text, c.text);
        EXPECT_EQ(fault.why, (OpenFailure{"/dev/pts/9: the line hung up", "plug it in"}));
        EXPECT_TRUE(f.exchange.Flags.LinkFailed);
        EXPECT_FALSE(f.exchange.Flags.QueryOk);
        EXPECT_FALSE(f.exchange.Flags.NoAnswerSeen);
    }
}

TEST(PollExchange, SerialIgnoresAFailingPurge) {
    PollFixture f(SerialProfile());
    f.link.FailPurge(status::IoError);
    f.link.Feed(BuildResponseFrame(0xFF, Bytes(360, 0)));
    EXPECT_EQ(f.OneCycle(), "");
    EXPECT_TRUE(f.exchange.Flags.QueryOk);
}

}  // namespace
}  // namespace linamp
