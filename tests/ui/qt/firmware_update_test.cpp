// The Firmware update command end to end: Linamp_232 on the real serial
// link against the simulator program over a pseudo-terminal, and the
// Linamp_USB time-outs on a scripted link.
#include <sys/stat.h>

#include <QAction>
#include <fstream>
#include <gtest/gtest.h>

#include "SimFixture.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::Settle;
using test::SimFixture;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> SuccessTexts(std::vector<int> percents) {
    std::vector<std::string> t{kTextValidation, kTextStarting};
    for (int p : percents) t.push_back(ProgressText(p));
    t.push_back(kTextSuccess);
    return t;
}

class FirmwareOverPty : public ::testing::Test {
protected:
    // Online, polling, and the update allowed.
    FormFixture& Online(std::chrono::milliseconds identificationWait = 20ms) {
        FormFixture& f = sim_.Window({.identificationWait = identificationWait});
        EXPECT_TRUE(f.Connect());
        EXPECT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }));
        return f;
    }

    std::string Package(int blocks, std::optional<std::uint8_t> scrambleKey = {}) {
        return sim_.WritePackage(blocks, scrambleKey);
    }

    // Runs the command with path picked in the dialog; returns once the
    // update is over and polling runs again.
    void Update(const std::string& path) { ASSERT_TRUE(sim_.RunUpdate(path)); }

    // The frames received, queries left out.
    std::vector<std::string> Logged() {
        std::vector<std::string> out;
        for (auto& line : sim_.Logged())
            if (line.find("query") == std::string::npos) out.push_back(line);
        return out;
    }
    int Logged(const std::string& prefix) {
        int n = 0;
        for (const auto& l : Logged()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Once the last frame received is `line`: the worker has ended when the
    // frame that takes no reply is written, not yet when ampsim has read it.
    bool LastLogged(const std::string& line) {
        return Eventually([&] {
            const auto logged = Logged();
            return !logged.empty() && logged.back() == line;
        });
    }
    double LoggedAt(const std::string& prefix) {
        std::ifstream in(sim_.LogOf());
        for (std::string line; std::getline(in, line);)
            if (line.find(prefix) != std::string::npos) return std::stod(line);
        return -1;
    }
    void ClearLog() { std::ofstream(sim_.LogOf(), std::ios::trunc).close(); }
    int Queries() {
        std::ifstream in(sim_.LogOf());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("query") != std::string::npos;
        return n;
    }

    SimFixture sim_{test::Transport::Pty};
};

TEST_F(FirmwareOverPty, PackagesOf1_3And7BlocksShowEveryStepAndTheAmplifierRunsThem) {
    sim_.StartSim();
    FormFixture& f = Online();
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {1, {100}}, {3, {33, 66, 99}}, {7, {14, 28, 42, 57, 71, 85, 99}}};
    int update = 0;
    for (const auto& [blocks, percents] : cases) {
        SCOPED_TRACE(blocks);
        // Scrambled for the amplifier's key; the first one plain.
        const std::string path =
            Package(blocks, blocks == 1 ? std::nullopt : std::optional(kDefaultPackageKey));
        ClearLog();
        Update(path);
        EXPECT_EQ(sim_.Texts().texts, SuccessTexts(percents));
        EXPECT_TRUE(f.dialogs.boxes.empty());
        sim_.Sim().Say("firmware");
        const std::string firmware = sim_.Sim().LineStartingWith("firmware: ");
        EXPECT_EQ(firmware.rfind("firmware: update " + std::to_string(++update) + ": " +
                                      std::to_string(blocks) + " block",
                                  0),
                  0u)
            << firmware;
        std::vector<std::string> expected{"command 64 update requested",
                                          "command 81 identification request",
                                          "command 66 transfer start"};
        const auto logged = Logged();
        ASSERT_GE(logged.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + 3), expected);
        EXPECT_EQ(Logged("block-header tag 41 ok"), blocks);
        EXPECT_EQ(Logged("block-data"), blocks);
        EXPECT_EQ(Logged("command CF end of blocks"), 1);
        EXPECT_EQ(Logged("command 67 transfer close"), 1);
        // Polling again; the rebooted amplifier lets the next update start.
        EXPECT_NE(f.form->Session().PollThread(), nullptr);
        ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }, 10000));
    }
    EXPECT_EQ(f.dialogs.fileTitles.front(), "Open Package file");
    EXPECT_EQ(f.dialogs.fileFilters.front(), "Package file (.pk1) (*.pk1)");
}

TEST_F(FirmwareOverPty, RefusalsEndInTheBoxThen101AndPollingGoesOn) {
    sim_.StartSim();
    FormFixture& f = Online();
    const std::string path = Package(2);
    struct Case {
        const char* fault;
        int starts, headers, datas;
    } const cases[]{{"refuse-acks", 10, 0, 0}, {"wrong-confirm", 1, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        f.dialogs.boxes.clear();
        ASSERT_EQ(sim_.Console(std::string("fault ") + c.fault), "ok");
        ClearLog();
        Update(path);
        sim_.Console("fault none");
        EXPECT_TRUE(LastLogged("command 65 normal operation"));
        EXPECT_EQ(Logged("command 66 transfer start"), c.starts);
        EXPECT_EQ(Logged("block-header"), c.headers);
        EXPECT_EQ(Logged("block-data"), c.datas);
        EXPECT_EQ(sim_.Texts().texts.back(), kTextFailed);
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_232");
        EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(),
                  "Data consistency check failed while processing file:\n  " + path);
        EXPECT_TRUE(f.form->Session().IsOnline());
        EXPECT_NE(f.form->Session().PollThread(), nullptr);
        EXPECT_TRUE(f.form->Key(FrontKey::Operate)->isEnabled());
    }
}

TEST_F(FirmwareOverPty, AHangUpMidTransferInterruptsThenPollingReportsTheLoss) {
    sim_.StartSim();
    FormFixture& f = Online();
    // The line goes dead while the worker waits for the first progress text.
    sim_.Texts().onText = [&](const std::string& text) {
        if (text != ProgressText(14)) return;
        sim_.Sim().Say("fault hangup");
        EXPECT_FALSE(sim_.Sim().LineStartingWith("pty: ").empty());
    };
    Update(Package(7));
    ASSERT_GE(sim_.Texts().texts.size(), 2u);
    EXPECT_EQ(sim_.Texts().texts.back(), kTextInterrupted);
    ASSERT_TRUE(Eventually([&] { return f.dialogs.boxes.size() >= 2; }));
    EXPECT_TRUE(f.dialogs.boxes[0].text.startsWith("FATAL ERROR ON SERIAL LINK...  #["));
    // The port dialog follows the update's box; polling started again finds
    // the line dead and ends the connection with its own box.
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgCom"});
    EXPECT_TRUE(f.dialogs.boxes[1].text.startsWith("FATAL ERROR ON SERIAL LINK...  #["));
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_EQ(Logged("command 65 normal operation"), 1);  // the connect's only
}

TEST_F(FirmwareOverPty, WithoutAnIdentificationReplyTheDefaultKeyHoldsAfterTheWait) {
    sim_.StartSim({"--key", "0x11"});
    FormFixture& f = Online(300ms);
    const std::string path = Package(1, kDefaultPackageKey);

    // The amplifier names its key: a package for the default one is refused.
    Update(path);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(),
              "Authentication failed while processing file:\n  " + path);
    EXPECT_EQ(f.dialogs.boxes[0].informative,
              "It is scrambled for another key (0x4B), not for the key in use (0x11).");

    ASSERT_EQ(sim_.Console("fault silent-ident"), "ok");
    ClearLog();
    f.dialogs.boxes.clear();
    Update(path);
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_EQ(sim_.Texts().texts.back(), kTextSuccess);
    // The start request only after the wait.
    EXPECT_GE(LoggedAt("transfer start") - LoggedAt("identification request"), 0.3);
}

// An amplifier whose key is not the default, answering at line speed: each
// update starts right after a query, while its 371-byte reply (32 ms) is on
// the wire and the stop cuts the poll's read short. The rest of that reply
// must not be taken for the identification reply.
TEST_F(FirmwareOverPty, AStopInTheMiddleOfAReplyLeavesTheKeyExchangeClean) {
    constexpr std::uint8_t kKey = 0x11;
    static_assert(kKey != kDefaultPackageKey);
    sim_.StartSim({"--key", "0x11", "--pace"});
    FormFixture& f = Online();
    const std::string path = Package(1, kKey);
    for (int update = 1; update <= 3; ++update) {
        SCOPED_TRACE(update);
        // The last update's reboot is over, and polling has seen it.
        ASSERT_TRUE(Eventually([&] { return sim_.Console("status", "power: ") == "power: on"; }));
        ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }, 10000));
        const int queries = Queries();
        ASSERT_TRUE(Eventually([&] { return Queries() > queries; }));
        Update(path);
        EXPECT_EQ(sim_.Texts().texts, SuccessTexts({100}));
        for (const auto& box : f.dialogs.boxes) ADD_FAILURE() << box.text.toStdString();
        f.dialogs.boxes.clear();
    }
}

// A named pipe picked as the package would block whoever opens it for
// reading: it is refused at once, and the box says what it is.
TEST_F(FirmwareOverPty, APipeAsPackageIsRefusedAtOnce) {
    sim_.StartSim();
    FormFixture& f = Online();
    const std::string fifo = (sim_.Home() / "pipe.pk1").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ClearLog();
    Update(fifo);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(), "I/O error while opening file:\n  " + fifo);
    EXPECT_EQ(f.dialogs.boxes[0].informative, "It is a named pipe (FIFO), not a package file.");
    EXPECT_EQ(sim_.Texts().texts.back(), kTextFailed);
    EXPECT_TRUE(LastLogged("command 65 normal operation"));
    EXPECT_NE(f.form->Session().PollThread(), nullptr);
}

// Closing during an update says why it waits, once, and the window closes by
// itself when the update is over.
TEST_F(FirmwareOverPty, ClosingDuringAnUpdateWaitsForItsEndAndSaysSo) {
    sim_.StartSim();
    FormFixture& f = Online(500ms);
    f.dialogs.openFile = QString::fromStdString(Package(1));
    f.form->actLoadUpdate->trigger();
    ASSERT_EQ(f.form->Session().Controller().State(), ConnectionState::Updating);
    EXPECT_FALSE(f.form->close());
    EXPECT_FALSE(f.form->close());
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    Settle(50);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].kind, "info");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_232");
    EXPECT_EQ(f.dialogs.boxes[0].text,
              "A firmware update is running.\nLinamp_232 closes as soon as it is over.");
    EXPECT_TRUE(f.form->isVisible());
    ASSERT_TRUE(Eventually([&] { return !f.form->isVisible(); }, 20000));
    EXPECT_EQ(sim_.Texts().texts.back(), kTextSuccess);
    EXPECT_EQ(f.form->Session().Controller().State(), ConnectionState::Closing);
    EXPECT_EQ(f.form->Session().Controller().LiveThreads(), 0u);
    EXPECT_FALSE(sim_.Link().Link().IsOpen());
}

// A window destroyed while the update's worker runs (no close: an ended event
// loop) joins the worker, whose last hand-offs must find nothing gone.
TEST_F(FirmwareOverPty, AWindowDestroyedMidUpdateJoinsItsWorker) {
    sim_.StartSim();
    FormFixture& f = Online(500ms);
    f.dialogs.openFile = QString::fromStdString(Package(3));
    f.form->actLoadUpdate->trigger();
    ASSERT_EQ(f.form->Session().State(), ConnectionState::Updating);
    Settle(100);
    f.form.reset();
    EXPECT_FALSE(sim_.Link().Link().IsOpen());
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(FirmwareOverPty, ACancelledDialogSends100Then101AndPollingGoesOn) {
    sim_.StartSim();
    FormFixture& f = Online();
    const auto poll = f.form->Session().PollThread();
    ClearLog();
    f.dialogs.openFile.clear();
    f.form->actLoadUpdate->trigger();
    const std::vector<std::string> expected{"command 64 update requested",
                                            "command 65 normal operation"};
    EXPECT_TRUE(Eventually([&] { return Logged().size() >= 2; }));
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(f.form->Session().PollThread(), poll);
    const int before = Queries();
    EXPECT_TRUE(Eventually([&] { return Queries() > before + 2; }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Linamp_USB: the 3000 ms time-outs are set, checked, before anything starts.
TEST(FirmwareUpdateUsb, ATimeoutFailureStartsNothing) {
    FormFixture f(UsbProfile());
    f.link().OfferTimeouts(status::IoError);
    const std::vector<std::uint8_t> screen(kScreenDataSize, 0);
    f.AnswerQueries([screen] { return BuildResponseFrame(0xF8, screen); });
    f.form->show();
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }));
    f.dialogs.openFile = "/nowhere/fw.pk1";
    f.form->actLoadUpdate->trigger();

    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "FATAL ERROR ON USB LINK...  #[1312]");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_USB");
    EXPECT_EQ(f.form->Session().Controller().State(), ConnectionState::Online);
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    EXPECT_FALSE(f.form->Session().WorkerRunning());
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    EXPECT_TRUE(f.form->actClose->isEnabled());
    const auto calls = f.link().Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const auto& c) { return c.op == "SetTimeouts"; });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(last->arg, 3000u);
}

}  // namespace
}  // namespace linamp
