// Linamp_232 over the network: the main window on a port entry naming an RFC
// 2217 server, against `ampsim --rfc2217` (which sees the modem lines) and
// against Debian's ser2net in front of `ampsim --pty --pace`.
#include <gtest/gtest.h>

#include <QAction>

#include "SimFixture.h"
#include "firmware/FirmwareUpdate.h"
#include "ui/qt/keypad/TKeyForm.h"
#include "link/CheckStatus.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::ScreenRow;
using test::Settle;
using test::SimFixture;
using test::Transport;
using namespace std::chrono_literals;

// Not the built-in 0x4B: the update must take the amplifier's key over the network.
constexpr std::uint8_t kAmpKey = 0x3C;

class TerminalOverNetwork : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        if (GetParam() == Transport::Ser2net && !test::Ser2netProcess::Program())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
    }
    FormFixture& Online() {
        FormFixture& f = sim_.Window();
        EXPECT_TRUE(f.Connect());
        EXPECT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
        return f;
    }
    bool PollLossBox(const test::FakeDialogs::Box& box) const {
        for (Site site :
             {Site::PollWrite, Site::RespHeader, Site::RespLength, Site::RespLengthCheck,
              Site::RespKind, Site::RespStatus, Site::RespData, Site::RespChecksum})
            if (box.text.toStdString() == LinkErrorMessage(SerialProfile(), status::IoError,
                                                           SiteNumber(site, LinkKind::Serial)))
                return true;
        return false;
    }

    SimFixture sim_{GetParam()};
};

TEST_P(TerminalOverNetwork, ShowsTheAmplifierTakesKeysAndUpdatesItsFirmware) {
    sim_.StartSim({"--pace", "--key", "0x3C"});
    FormFixture& f = Online();
    EXPECT_NE(ScreenRow(f.form->Session().ShownFrame(), 0).find("STANDBY"), std::string::npos);
    EXPECT_EQ(f.form->PanelText(4), "Virtual Com Port: COM7");  // as for a local port
    const auto logged = sim_.Logged();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], "command 65 normal operation");
    EXPECT_EQ(logged[1], "command 80 query");

    // A key reaches the amplifier, and the next poll shows its effect.
    f.form->Key(FrontKey::Operate)->trigger();
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stOP->Lit(); }));
    f.form->Key(FrontKey::Operate)->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.form->KeyForm->stOP->Lit(); }));
    EXPECT_EQ(sim_.Count("command 0D OPERATE"), 2);

    ASSERT_TRUE(Eventually([&] { return f.form->actLoadUpdate->isEnabled(); }));
    ASSERT_TRUE(sim_.RunUpdate(sim_.WritePackage(2, kAmpKey)));
    EXPECT_EQ(sim_.Texts().texts.back(), kTextSuccess);
    EXPECT_EQ(sim_.Count("block-data"), 2);
    sim_.Sim().Say("firmware");
    EXPECT_EQ(sim_.Sim().LineStartingWith("firmware: ").rfind("firmware: update 1: 2 block", 0),
              0u);
    // Polling again after the amplifier's reboot.
    const int queries = sim_.Count("command 80 query");
    EXPECT_TRUE(Eventually([&] { return sim_.Count("command 80 query") > queries; }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_TRUE(sim_.CloseWindow());
}

TEST_P(TerminalOverNetwork, ALostServerIsOneBoxAndAConnectFindsItOnceItIsBack) {
    sim_.StartSim({"--pace"});
    FormFixture& f = Online();
    if (GetParam() == Transport::Ser2net) {
        sim_.Ser2net().Stop(SIGKILL);
    } else {
        ASSERT_EQ(sim_.Console("fault hangup"), "ok");
    }
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    Settle(300);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(PollLossBox(f.dialogs.boxes[0])) << f.dialogs.boxes[0].text.toStdString();
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_FALSE(sim_.Link().Link().IsOpen());
    EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty());

    if (GetParam() == Transport::Ser2net) {
        ASSERT_TRUE(sim_.Ser2net().Start());
    }
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_EQ(f.dialogs.boxes.size(), 1u);
}

// A server that stops passing bytes on without closing (SIGSTOP): silence as
// on a cable, said in panel 0, the keys off until it answers again.
TEST_P(TerminalOverNetwork, AStoppedServerIsNoAnswerUntilItAnswersAgain) {
    sim_.StartSim({"--pace"});
    FormFixture& f = Online();
    const auto signal = [&](int sig) {
        if (GetParam() == Transport::Ser2net)
            sim_.Ser2net().Signal(sig);
        else
            sim_.Sim().Signal(sig);
    };
    signal(SIGSTOP);
    const bool silent = Eventually([&] { return f.form->PanelText(0) == "NO ANSWER"; });
    EXPECT_FALSE(f.form->KeyForm->stON->Lit());
    EXPECT_FALSE(f.form->Key(FrontKey::Operate)->isEnabled());
    EXPECT_TRUE(f.form->Key(FrontKey::On)->isEnabled());
    f.form->Key(FrontKey::Operate)->trigger();  // disabled: nothing is queued
    signal(SIGCONT);
    ASSERT_TRUE(silent);
    ASSERT_TRUE(Eventually([&] { return f.form->Key(FrontKey::Operate)->isEnabled(); }));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_TRUE(f.form->KeyForm->stON->Lit());
    EXPECT_EQ(sim_.Count("command 0D OPERATE"), 0);
    f.form->Key(FrontKey::Operate)->trigger();
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stOP->Lit(); }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, TerminalOverNetwork,
                         ::testing::Values(Transport::Rfc2217, Transport::Ser2net),
                         [](const auto& info) {
                             return info.param == Transport::Rfc2217 ? "Ampsim" : "Ser2net";
                         });

// Only a server that is the amplifier's own port sees DTR and RTS: ser2net
// cannot pass them on to a pseudo-terminal.
TEST(TerminalOverRfc2217, TheOnPulsePowersTheAmplifierOn) {
    SimFixture sim(Transport::Rfc2217);
    sim.StartSim({"--off"});
    FormFixture& f = sim.Window({.pulseLength = 1000ms});
    ASSERT_TRUE(f.Connect());  // an amplifier that is off is silent, not missing
    Settle(200);
    EXPECT_FALSE(f.form->KeyForm->stON->Lit());
    f.form->Key(FrontKey::On)->trigger();
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }, 8000));
    sim.Sim().Say("status");
    EXPECT_EQ(sim.Sim().LineStartingWith("power: "), "power: on");
    EXPECT_EQ(sim.Sim().LineStartingWith("lines: "), "lines: DTR set, RTS clear");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace linamp
