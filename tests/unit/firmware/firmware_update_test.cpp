// The transfer over a scripted link, with a small amplifier answering the
// frames as they are written.
#include <gtest/gtest.h>

#include <thread>

#include "PackageFiles.h"
#include "ScriptedLink.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/PackageKey.h"

namespace linamp {
namespace {

using test::Blocks;
using test::PackageFiles;
using test::ScriptedLink;
using Bytes = ScriptedLink::Bytes;

// Gives the frame as a vector, so it compares directly with the link's recorded writes. It is six
// bytes long with the code at index 4, which is what Amplifier::Heard looks for.
Bytes Command(std::uint8_t code) {
    const auto f = MakeCommandFrame(code);
    return {f.begin(), f.end()};
}

// Answers as the amplifier does; the knobs spoil its answers.
struct Amplifier {
    // The hook keeps this object's address, so an Amplifier must stay where it was built for as
    // long as its link is written to.
    explicit Amplifier(ScriptedLink& link) : link(link) {
        link.OnWrite = [this](const Bytes& w) { Heard(w); };
    }

    // The pieces of a header or block carry no mark of their own, so they are told apart by their
    // size and the size of the write before. A header goes out as 5, 1 and 1 bytes: the first
    // single byte follows a 5 and gets no answer, the second follows a 1 and is acknowledged. A
    // block goes out as 4, 4096 and 1 bytes, and the last byte draws the confirmation.
    void Heard(const Bytes& w) {
        const std::size_t before = last;
        // Updated for every write, even one that gets no answer, because the next write is judged
        // by it.
        last = w.size();
        if (w.size() == 6 && w[4] == 102) {
            // A knob of n spoils the first n answers: with 2, the counter reads 2, 1, 0 and the
            // third request is acknowledged. It then goes on below zero, which still means a good
            // answer.
            Reply(refuseStarts-- > 0 ? Command(0x15) : Command(0x06));
        } else if (w.size() == 6 && w[4] == 129) {
            Reply(identification);
        } else if (w.size() == 6 && w[4] == 207) {
            Confirm(total + (wrongTotal ? 1 : 0));
        } else if (w.size() == 1 && before == 1) {
            Reply(refuseHeaders-- > 0 ? Command(0x15) : Command(0x06));
        } else if (w.size() == kBlockDataSize) {
            // Only remembered here; the answer has to wait for the single byte that closes the
            // block.
            sum = BlockSum(w);
        } else if (w.size() == 1 && before == kBlockDataSize) {
            const bool wrong = wrongConfirms-- > 0;
            // A block confirmed wrongly will be sent again, so it is added once, when its
            // confirmation is right. With two wrong confirmations the block arrives three times,
            // yet the total still matches the sender's.
            if (!wrong) total += sum;
            Confirm(wrong ? sum + 1 : sum);
        }
    }
    void Reply(const Bytes& b) {
        // An empty answer stands for an amplifier that stays silent.
        if (!b.empty()) link.Feed(b);
    }
    void Confirm(std::uint32_t v) {
        const auto f = MakeConfirmFrame(v);
        Reply({f.begin(), f.end()});
    }

    ScriptedLink& link;
    std::size_t last = 0;
    std::uint32_t sum = 0, total = 0;
    int refuseStarts = 0, refuseHeaders = 0, wrongConfirms = 0;
    bool wrongTotal = false;
    // Left empty unless a test fills it, so on the serial profile the update then has to fall back
    // on the default key.
    Bytes identification;
};

// Records what the window would show, in order, with the writes made so far.
struct Host : UpdateHost {
    explicit Host(ScriptedLink& link) : link(link) {}
    void PostProgress(const std::string& text) override {
        texts.push_back(text);
        // The text is recorded before the throw, so a test still sees how far the update came.
        if (throwAt == text) throw std::logic_error("unexpected");
    }
    void ShowUpdateError(const std::string& m, const std::string& why) override {
        // The reason is appended only when there is one. An expected event without " / " therefore
        // also checks that no reason was given.
        events.push_back("box " + m + (why.empty() ? "" : " / " + why));
        // Remembers how many writes came before the box, which lets a test say what was sent after
        // it.
        writesAtBox = link.Writes().size();
    }
    void ShowLinkError(const std::string& m) override { events.push_back("link " + m); }
    // Records the wait and returns at once, so the three-second pause costs the tests no time.
    bool Pause(std::chrono::milliseconds wait) override {
        events.push_back("pause " + std::to_string(wait.count()));
        return true;
    }
    void PowerOnPulse() override {
        events.push_back("pulse");
        writesAtPulse = link.Writes().size();
    }

    ScriptedLink& link;
    std::vector<std::string> texts, events;
    std::size_t writesAtBox = 0, writesAtPulse = 0;
    std::string throwAt;
};

class Transfer : public ::testing::TestWithParam<const ProgramProfile*> {
protected:
    const ProgramProfile& Profile() const { return *GetParam(); }
    // The profile that has an identification step stands for the serial program throughout these
    // tests.
    bool Serial() const { return Profile().hasIdentification; }

    std::string Package(int blocks, std::optional<std::uint8_t> scrambleKey = {}) {
        PackageLayout layout;
        layout.blocks = Blocks(blocks);
        if (scrambleKey) layout.magic = ScrambledMagic(*scrambleKey ^ kPackageKeyConstant);
        return files.Write("fw.pk1", EncodePackage(layout));
    }

    void Run(const std::string& path) {
        checker = std::make_unique<StatusChecker>(Profile());
        // FrameIo is given the checker by reference, so the checker is made first and both are
        // kept as members for the whole run.
        io = std::make_unique<FrameIo>(link, *checker);
        RunFirmwareUpdate(*io, host, UpdateJob{path, kDefaultPackageKey, kPackageKeyConstant});
    }

    // Writes after the identification exchange.
    std::vector<Bytes> TransferWrites() const {
        auto w = link.Writes();
        // Serial runs begin with one more write. Removing it lets both programs be compared with
        // the same list of frames.
        if (Serial() && !w.empty() && w[0] == Command(129)) w.erase(w.begin());
        return w;
    }
    int Count(const Bytes& frame) const {
        const auto w = link.Writes();
        return static_cast<int>(std::count(w.begin(), w.end(), frame));
    }
    std::vector<std::string> Ops() const {
        std::vector<std::string> ops;
        for (const auto& c : link.Calls()) ops.push_back(c.op);
        return ops;
    }
    // The operation that shows up in the call log when stray input is cleared: serial purges, USB
    // reads.
    std::string Drain() const { return Serial() ? "Purge" : "Read"; }

    PackageFiles files;
    // Declared before amp and host, which both hold a reference to it.
    ScriptedLink link;
    Amplifier amp{link};
    Host host{link};
    std::unique_ptr<StatusChecker> checker;
    std::unique_ptr<FrameIo> io;
};

TEST_P(Transfer, OneBlockGoesOutFrameByFrame) {
    link.OfferTimeouts();
    const auto reply = MakeIdentificationReply(kDefaultPackageKey);
    // Set for both programs, but the USB run never sends the request that would fetch it.
    amp.identification = {reply.begin(), reply.end()};
    PackageLayout layout;
    // A block full of 0xFF gives the largest sum a block can have: 4096 times 255 is 1044480, the
    // total checked below. The 0x41 passed here comes back as the second piece of the header.
    layout.blocks = SplitImage(Bytes(kBlockDataSize, 0xFF), 0x41);
    Run(files.Write("ff.pk1", EncodePackage(layout)));

    const std::vector<Bytes> expected{
        Command(102),     {0x55, 0x55, 0x55, 0x02, 0xC0}, {0x41}, {0x01},
        {0x55, 0x55, 0x55, 0x00}, Bytes(kBlockDataSize, 0xFF), {0x00},
        Command(207),     Command(103)};
    EXPECT_EQ(TransferWrites(), expected);
    EXPECT_EQ(amp.total, 1044480u);
    EXPECT_EQ(host.texts, (std::vector<std::string>{kTextValidation, kTextStarting,
                                                     "    FIRMWARE UPDATE IN PROGRESS:100%    ",
                                                     kTextSuccess}));
    // The pulse after the closing frame; then only the clean-up touches the link.
    EXPECT_EQ(host.writesAtPulse, link.Writes().size());
    const auto ops = Ops();
    if (Serial()) {
        // The pause belongs to the serial program's identification; the USB program goes straight
        // to the transfer.
        EXPECT_EQ(host.events, (std::vector<std::string>{"pause 3000", "pulse"}));
        EXPECT_EQ(link.Writes().front(), Command(129));
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetTimeouts"), 0);
    } else {
        EXPECT_EQ(host.events, std::vector<std::string>{"pulse"});
        // The timeouts offered at the top are set again as the very last link call, so whoever
        // uses the link next finds them in place.
        EXPECT_EQ(ops.back(), "SetTimeouts");
        EXPECT_EQ(link.Calls().back().arg, 1200u);
    }
    // The receive side is purged before anything is asked, and stray input
    // drained before the start request.
    EXPECT_EQ(ops[0], "Purge");
    EXPECT_EQ(link.Calls()[0].arg, PurgeRx);
    // Serial first logs the purge, the identification write and the read of its reply, which puts
    // the drain at index 3. USB has only the purge before it, so its drain is at index 1.
    EXPECT_EQ(ops[Serial() ? 3 : 1], Drain());
}

TEST_P(Transfer, ProgressStepsDownToWholePercents) {
    // The step is fractional and the sum is cut to a whole percent: seven blocks step by about
    // 14.28, so the fourth shows 57, where a whole step of 14 would show 56. The last of three or
    // seven blocks stops at 99, although a single block shows 100.
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {3, {33, 66, 99}}, {7, {14, 28, 42, 57, 71, 85, 99}}};
    for (const auto& [blocks, percents] : cases) {
        SCOPED_TRACE(blocks);
        // Local objects instead of the fixture's, since texts, writes and the amplifier's total
        // would pile up over the cases.
        ScriptedLink l;
        Amplifier a(l);
        Host h(l);
        StatusChecker ck(Profile());
        FrameIo fio(l, ck);
        RunFirmwareUpdate(fio, h, UpdateJob{Package(blocks), kDefaultPackageKey, kPackageKeyConstant});
        std::vector<std::string> expected{kTextValidation, kTextStarting};
        for (int p : percents) expected.push_back(ProgressText(p));
        expected.push_back(kTextSuccess);
        EXPECT_EQ(h.texts, expected);
    }
}

TEST_P(Transfer, RefusalsFailTheUpdateWithTheBoxThen101) {
    struct Case {
        const char* name;
        std::function<void(Amplifier&)> spoil;
        // How often the start request, the header's head and the data's head are expected on the
        // wire. A knob of 100 outlasts every retry: ten starts, three headers, three sends of a
        // block. A wrong grand total is not retried, so everything is counted once there.
        int starts, headers, datas;
    } const cases[]{
        {"start never acknowledged", [](Amplifier& a) { a.refuseStarts = 100; }, 10, 0, 0},
        {"header refused", [](Amplifier& a) { a.refuseHeaders = 100; }, 1, 3, 0},
        {"data confirmed wrong", [](Amplifier& a) { a.wrongConfirms = 100; }, 1, 1, 3},
        {"total confirmed wrong", [](Amplifier& a) { a.wrongTotal = true; }, 1, 1, 1},
        {"two wrong confirmations, third right", [](Amplifier& a) { a.wrongConfirms = 2; }, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink l;
        Amplifier a(l);
        Host h(l);
        // Has to be set before the update runs, because the amplifier answers from inside the
        // writes.
        c.spoil(a);
        const std::string path = Package(1);
        StatusChecker ck(Profile());
        FrameIo fio(l, ck);
        RunFirmwareUpdate(fio, h, UpdateJob{path, kDefaultPackageKey, kPackageKeyConstant});

        const auto writes = l.Writes();
        auto count = [&](const Bytes& f) { return std::count(writes.begin(), writes.end(), f); };
        EXPECT_EQ(count(Command(102)), c.starts);
        EXPECT_EQ(count({0x55, 0x55, 0x55, 0x02, 0xC0}), c.headers);
        EXPECT_EQ(count({0x55, 0x55, 0x55, 0x00}), c.datas);
        // This case is recognised by its name, so renaming it would send it into the failure
        // checks below.
        if (std::string(c.name).find("third right") != std::string::npos) {
            EXPECT_EQ(h.texts.back(), kTextSuccess);
            continue;
        }
        EXPECT_EQ(h.texts.back(), kTextFailed);
        // On serial the pause comes before the box; on USB the box stands alone. The exact size
        // also rules out a power-on pulse after a failure.
        ASSERT_EQ(h.events.size(), Serial() ? 2u : 1u);
        EXPECT_EQ(h.events.back(), "box Data consistency check failed while processing file:\n  " + path);
        // 101 right after the box, and nothing after it.
        EXPECT_EQ(h.writesAtBox + 1, writes.size());
        EXPECT_EQ(writes.back(), Command(101));
        // 103 closes a good transfer and 101 a failed one; the two must not both be sent.
        EXPECT_EQ(count(Command(103)), 0);
        if (c.starts == 10) {
            // Every refused start is followed by a drain.
            std::vector<std::string> afterStart;
            const auto calls = l.Calls();
            // After a start request at i come the read of its answer at i + 1 and the drain at i +
            // 2. The bound keeps that last index inside the log.
            for (std::size_t i = 0; i + 2 < calls.size(); ++i)
                if (calls[i].op == "Write" && calls[i].bytes == Command(102))
                    afterStart.push_back(calls[i + 2].op);  // after the ack read
            // Ten entries, so the last refusal is drained too, although no further start follows
            // it.
            EXPECT_EQ(afterStart, std::vector<std::string>(10, Drain()));
        }
    }
}

TEST_P(Transfer, APackageErrorSendsNothingButTheBoxAnd101) {
    PackageLayout layout;
    layout.blocks = Blocks(2);
    // Needed for the altered checksum below to reach the file as it stands.
    layout.keepChecksums = true;
    layout.blocks[1].checksum += 1;
    const std::string path = files.Write("bad.pk1", EncodePackage(layout));
    Run(path);
    // The damage sits in the second block, yet not even the start request goes out: the package is
    // checked as a whole before the amplifier hears of it.
    EXPECT_EQ(TransferWrites(), std::vector<Bytes>{Command(101)});
    EXPECT_EQ(host.texts, (std::vector<std::string>{kTextValidation, kTextFailed}));
    EXPECT_EQ(host.events.back(), "box Data consistency check failed while processing file:\n  " + path);
}

TEST_P(Transfer, ALinkFailureInterruptsWithoutA101) {
    link.OfferTimeouts();
    // The writes before the failing one: identification (232), start, header x3, data head.
    link.FailWrites(status::IoError, (Serial() ? 1 : 0) + 5);
    // With those writes let through, the one that fails is the block's data, in the middle of a
    // frame the amplifier is still waiting for.
    Run(Package(2));
    EXPECT_EQ(host.texts.back(), kTextInterrupted);
    const std::string text = Serial() ? "FATAL ERROR ON SERIAL LINK...  #[2412]"
                                      : "FATAL ERROR ON USB LINK...  #[1403]";
    EXPECT_EQ(host.events.back(), "link " + text);
    // The closing frame would have to travel over the link that has just failed, so the update
    // ends without one.
    EXPECT_EQ(Count(Command(101)), 0);
    if (!Serial()) {
        // The timeouts are put back after a link failure as well, as the last call of the run.
        EXPECT_EQ(link.Calls().back().op, "SetTimeouts");
    }
}

TEST_P(Transfer, AnUnexpectedExceptionLeavesAfterTheCleanUp) {
    link.OfferTimeouts();
    // This text is posted after the package check and before the start request, so the exception
    // strikes with nothing of the transfer sent.
    host.throwAt = kTextStarting;
    // Unlike a refusal or a link failure, an unexpected exception is passed on to the caller; no
    // box or link message is shown for it.
    EXPECT_THROW(Run(Package(1)), std::logic_error);
    EXPECT_EQ(Count(Command(101)), 0);
    EXPECT_EQ(Count(Command(102)), 0);
    // USB has recorded nothing by then, serial at most its identification pause.
    EXPECT_TRUE(host.events.empty() || host.events == std::vector<std::string>{"pause 3000"});
    if (!Serial()) {
        EXPECT_EQ(link.Calls().back().op, "SetTimeouts");
    }
}

// The parameters are pointers, so the profiles have to outlive the test run. The program name
// becomes part of the test name, for which googletest accepts letters, digits and underscores and
// wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Programs, Transfer, ::testing::Values(&UsbProfile(), &SerialProfile()),
                         [](const auto& info) { return std::string(info.param->programName); });

// Linamp_232: the key the amplifier names, or the default when its answer is
// missing or spoiled, un-scrambles the magic.
TEST(Identification, KeyFromTheReplyOrTheDefault) {
    const auto reply = [](std::uint8_t k) {
        const auto r = MakeIdentificationReply(k);
        return Bytes(r.begin(), r.end());
    };
    Bytes badSum = reply(0x11);
    // One bit flipped in the last of eight bytes, so the reply has the right length and prefix but
    // a sum that does not match.
    badSum[7] ^= 1;
    Bytes badPrefix = reply(0x11);
    badPrefix[4] = 0xFE;
    Bytes cut = reply(0x11);
    cut.pop_back();
    struct Case {
        const char* name;
        Bytes reply;
        // The key the package is scrambled for. With a spoiled reply this is the default, so
        // accepting the 0x11 from that reply would leave the magic unreadable and the update would
        // fail.
        std::uint8_t packageKey;
    } const cases[]{
        {"key from the reply", reply(0x11), 0x11},
        {"silence: default", {}, kDefaultPackageKey},
        {"bad sum: default", badSum, kDefaultPackageKey},
        {"bad prefix: default", badPrefix, kDefaultPackageKey},
        {"seven bytes: default", cut, kDefaultPackageKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFiles files;
        PackageLayout layout;
        layout.blocks = Blocks(1);
        layout.magic = ScrambledMagic(c.packageKey ^ kPackageKeyConstant);
        const std::string path = files.Write("s.pk1", EncodePackage(layout));
        ScriptedLink link;
        Amplifier amp(link);
        // An empty reply feeds nothing, which makes the silent case.
        amp.identification = c.reply;
        Host host(link);
        StatusChecker checker(SerialProfile());
        FrameIo io(link, checker);
        RunFirmwareUpdate(io, host, UpdateJob{path, kDefaultPackageKey, kPackageKeyConstant,
                                              std::chrono::milliseconds(3000)});
        EXPECT_EQ(host.texts.back(), kTextSuccess);
        EXPECT_EQ(host.events.front(), "pause 3000");
    }
}

// Polling is stopped right before the update, maybe in the middle of a
// 371-byte reply: what is left of it, in the buffer or still on the wire,
// must not be read as the identification reply of an amplifier whose key is
// not the default.
TEST(Identification, ReadOnACleanLineAfterAStopThatCutAReplyShort) {
    constexpr std::uint8_t kKey = 0x11;
    const Bytes response = BuildResponseFrame(0xF8, Bytes(kScreenDataSize, 0x21));
    const auto at = [&](std::size_t i) {
        return response.begin() + static_cast<std::ptrdiff_t>(i);
    };
    // Cuts the reply into bytes 0 to 99, 100 to 199 and 200 to the end, so that each part can
    // reach the link at a different time.
    const Bytes head(response.begin(), at(100)), buffered(at(100), at(200)),
        onTheWire(at(200), response.end());
    struct Case {
        const char* name;
        bool cut;  // a stop cut the poll's read short
    } const cases[]{{"a reply's rest left in the buffer", false},
                    {"a stop cut the reply; its rest arrives after the stop", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFiles files;
        PackageLayout layout;
        layout.blocks = Blocks(1);
        layout.magic = ScrambledMagic(kKey ^ kPackageKeyConstant);
        const std::string path = files.Write("k.pk1", EncodePackage(layout));
        ScriptedLink link;
        Amplifier amp(link);
        const auto reply = MakeIdentificationReply(kKey);
        amp.identification = {reply.begin(), reply.end()};
        if (c.cut) {
            // The poll thread waits for the rest of the reply when the stop comes.
            link.Feed(head);
            // The first driver read takes the bytes already fed. Once none are pending, reads are
            // held, and the poll blocks in the middle of the reply.
            link.OnDriverRead = [&] {
                if (link.PendingInput() == 0) link.HoldReads(true);
            };
            std::thread poll([&] {
                Bytes into(response.size());
                std::uint32_t got = 0;
                // The read reports the cancellation although part of the reply had already
                // arrived.
                EXPECT_EQ(link.Read(into.data(), static_cast<std::uint32_t>(into.size()), got),
                          status::Cancelled);
            });
            while (!link.ReadWaiting()) std::this_thread::yield();
            link.CancelIo();
            poll.join();
            link.ResumeIo();
            // The hook and the hold have to go before the update runs, or its own reads would
            // block as soon as the line was quiet.
            link.OnDriverRead = nullptr;
            link.HoldReads(false);
        }
        // Waits in the link in both cases, ahead of the identification request.
        link.FeedSent(buffered);
        // Within a reply time of the stop: a purge right away would miss it.
        link.FeedSent(onTheWire, std::chrono::milliseconds(c.cut ? 50 : 0));
        Host host(link);
        StatusChecker checker(SerialProfile());
        FrameIo io(link, checker);
        RunFirmwareUpdate(io, host, UpdateJob{path, kDefaultPackageKey, kPackageKeyConstant});
        // The package is scrambled for the key in the amplifier's reply, so success means this
        // reply was read and not the old one's remains. Falling back on the default key would fail
        // here.
        EXPECT_EQ(host.texts.back(), kTextSuccess);
        EXPECT_EQ(host.events, (std::vector<std::string>{"pause 3000", "pulse"}));
        EXPECT_FALSE(link.ReplyCut());
    }
}

}  // namespace
}  // namespace linamp
