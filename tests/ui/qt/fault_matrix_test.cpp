// The fault matrix: every fault the simulator can commit, injected while the
// terminal polls, and the link failing under polling, under an update and for
// good; on Linamp_232 over a pseudo-terminal and on Linamp_USB over the
// simulated USB device. The network's own rows (the server killed, a
// connection refused, a server gone silent) run on Linamp_232 over
// `ampsim --rfc2217`. Each row states what the window shows, which boxes
// appear (all of them, exactly), whether polling goes on, and ends with the
// window closed, every thread joined and the link closed.
#include <QAction>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FaultInjector.h"
#include "SimFixture.h"
#include "firmware/FirmwareUpdate.h"
#include "ui/qt/keypad/TKeyForm.h"
#include "link/CheckStatus.h"

namespace linamp {
namespace {

using test::Eventually;
using test::ScreenRow;
using test::Settle;
using test::SimFixture;
using test::Transport;

enum class Outcome {
    // Every answer arrives whole, however it comes: the display follows the
    // amplifier. No box.
    Drawn,
    // No answer that starts AA AA AA: each cycle blanks the display in the
    // online colour, puts the lamps out, disables the update and the keys but
    // ON, and panel 0 reads "NO ANSWER"; polling goes on, and the first good
    // answer redraws it all and gives the keys back. No box.
    Blank,
    // Answers that start right but fail a later check are dropped: the last
    // frame and lamps stay. No box.
    Kept,
    // As Kept, but the exchange first waits out the serial read time-out
    // (1000 ms + 100 ms a missing byte: half a minute here); Disconnect
    // cuts it short.
    Stalled,
    // The link fails under polling: one box, offline, no port dialog. The
    // line is back at once, and a connect finds it.
    LinkLost,
    // The same, and the device stays away: a connect fails after its
    // attempts with the open failure's box (Linamp_232: then its port
    // dialog) until the device is back.
    Vanished,
    // Polling never asks for the reply the fault spoils. The next update
    // meets it once, tries again and completes. No box.
    UpdateMeetsIt,
    // The line hangs up between two blocks: the update is interrupted with
    // the link's box (Linamp_232: then its port dialog), and the polling it
    // restarts reports the loss with a second box.
    UpdateInterrupted,
    // The server stops without a word (a stopped process, a dead route): as
    // silence, every cycle blanks the display after the read time-out, no
    // box, "NO ANSWER" and the keys off; Disconnect ends the waiting read at once.
    Stopped,
};

// What the amplifier received during an update.
struct UpdateFrames {
    int starts = 0, headers = 0, datas = 0;
};

struct Expect {
    Outcome outcome;
    UpdateFrames update{};    // UpdateMeetsIt
    bool stillArmed = false;  // UpdateMeetsIt: the program never asks for that reply
};

// The two scenarios beyond the simulator's faults.
constexpr std::string_view kHangUpMidUpdate = "hangup-mid-update";
constexpr std::string_view kVanish = "vanish";
// The network's: the server ended (its connection closed, then refused), the
// server killed outright, the server stopped.
constexpr std::string_view kRefused = "connection-refused";
constexpr std::string_view kServerKilled = "server-killed";
constexpr std::string_view kSilentServer = "silent-server";

struct NetRow {
    std::string_view name;
    Outcome outcome;
};
const NetRow kNetRows[] = {
    {kRefused, Outcome::Vanished},
    {kServerKilled, Outcome::Vanished},
    {kSilentServer, Outcome::Stopped},
};

struct Row {
    std::string_view name;  // a fault of AllFaults(), or a scenario
    Expect pty, usb;
};

// Truncated: the pty's read waits 1000 + 100 x 269 ms for the missing bytes;
// over USB two reads of 1200 ms end the exchange.
const Row kRows[] = {
    {"none", {Outcome::Drawn}, {Outcome::Drawn}},
    {"silent", {Outcome::Blank}, {Outcome::Blank}},
    {"bad-header", {Outcome::Blank}, {Outcome::Blank}},
    {"bad-length", {Outcome::Kept}, {Outcome::Kept}},
    {"bad-checksum", {Outcome::Kept}, {Outcome::Kept}},
    {"oversized", {Outcome::Kept}, {Outcome::Kept}},
    {"truncated", {Outcome::Stalled}, {Outcome::Kept}},
    {"split", {Outcome::Drawn}, {Outcome::Drawn}},
    {"hangup", {Outcome::LinkLost}, {Outcome::LinkLost}},
    {"refuse-acks", {Outcome::UpdateMeetsIt, {2, 1, 1}}, {Outcome::UpdateMeetsIt, {2, 1, 1}}},
    {"wrong-confirm", {Outcome::UpdateMeetsIt, {1, 1, 2}}, {Outcome::UpdateMeetsIt, {1, 1, 2}}},
    {"garbage", {Outcome::Blank}, {Outcome::Blank}},
    // Only Linamp_232 asks for the package key.
    {"silent-ident",
     {Outcome::UpdateMeetsIt, {1, 1, 1}},
     {Outcome::UpdateMeetsIt, {1, 1, 1}, true}},
    {kHangUpMidUpdate, {Outcome::UpdateInterrupted}, {Outcome::UpdateInterrupted}},
    {kVanish, {Outcome::Vanished}, {Outcome::Vanished}},
};

struct Case {
    Transport transport;
    std::string name;
};

// Read in CTest's names of the rows.
const char* TransportName(Transport t) {
    switch (t) {
    case Transport::Pty: return "Pty";
    case Transport::Usb: return "Usb";
    case Transport::Rfc2217: return "Net";
    case Transport::Ser2net: return "Ser2net";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << TransportName(c.transport) << " " << c.name;
}

// Rows by what the simulator offers, so that a new fault cannot be left out.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (Transport t : {Transport::Pty, Transport::Usb}) {
        for (const auto& fault : ampsim::AllFaults()) cases.push_back({t, std::string(fault.name)});
        for (std::string_view s : {kHangUpMidUpdate, kVanish}) cases.push_back({t, std::string(s)});
    }
    for (const NetRow& r : kNetRows) cases.push_back({Transport::Rfc2217, std::string(r.name)});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(TransportName(info.param.transport)) + "_" + info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {
protected:
    FaultMatrix() : sim_(GetParam().transport) {}

    // Linamp_232, over a pty or the network.
    bool Serial() const { return GetParam().transport != Transport::Usb; }
    const ProgramProfile& Profile() const { return sim_.Profile(); }
    TForm1& Form() { return *sim_.Form().form; }
    const std::vector<test::FakeDialogs::Box>& Boxes() const { return sim_.Boxes(); }
    Lamp* OnLamp() { return Form().KeyForm->stON; }
    Lamp* OpLamp() { return Form().KeyForm->stOP; }
    std::string TopRow() { return ScreenRow(Form().Session().ShownFrame(), 0); }
    void Press(FrontKey key) { Form().Key(key)->trigger(); }
    void Inject(const std::string& fault) { ASSERT_EQ(sim_.Console("fault " + fault), "ok"); }
    std::string ArmedFault() { return sim_.Console("fault", "fault: "); }
    std::string LastText() {
        const auto& texts = sim_.Texts().texts;
        return texts.empty() ? std::string() : texts.back();
    }
    void ClearLog() { std::ofstream(sim_.LogOf(), std::ios::trunc).close(); }
    // Queries the amplifier received after the first frame logged as `after`.
    int QueriesAfter(const std::string& after) {
        int n = -1;
        for (const auto& line : sim_.Logged()) {
            if (n < 0 && line == after) n = 0;
            if (n >= 0 && line.starts_with("command 80 query")) ++n;
        }
        return std::max(n, 0);
    }

    std::string Message(LinkStatus status, Site site) const {
        return LinkErrorMessage(Profile(), status, SiteNumber(site, Profile().link));
    }
    // The boxes a link loss under polling may show: status 4 at any checked
    // step of the exchange, whichever the hang-up met first.
    bool IsPollLoss(const QString& text) const {
        for (int s = static_cast<int>(Site::PollPurge); s <= static_cast<int>(Site::RespChecksum); ++s) {
            const Site site = static_cast<Site>(s);
            if (SiteNumber(site, Profile().link) != 0 &&
                text.toStdString() == Message(status::IoError, site))
                return true;
        }
        return false;
    }
    void ExpectErrorBox(const test::FakeDialogs::Box& box) const {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.caption.toStdString(), Profile().programName);
    }
    // A link lost under polling or an update says why: the link's own words,
    // then on a line of its own the mend.
    void ExpectLossReason(const test::FakeDialogs::Box& box) const {
        const std::string why = box.informative.toStdString();
        std::string expected;
        switch (GetParam().transport) {
            case Transport::Pty:
                expected = ": the line hung up";
                break;
            case Transport::Usb:
                expected = "the simulated device AMP01 went away";
                break;
            default:
                expected = ": the server closed the connection";
                break;
        }
        EXPECT_NE(why.find(expected), std::string::npos) << why;
        EXPECT_NE(why.find(".\n"), std::string::npos) << "no mend: " << why;
    }

    bool DisplayBlank() {
        const std::uint32_t back = Profile().onlineBackColor;
        const std::uint8_t* bits = Form().Bitmap()->Bits();
        for (int i = 0; i < LcdBitmap::Stride * LcdBitmap::Height; i += 3)
            if (bits[i] != BlueOf(back) || bits[i + 1] != GreenOf(back) || bits[i + 2] != RedOf(back))
                return false;
        return true;
    }
    // panel: "NO ANSWER" while the amplifier is silent.
    void ExpectOnline(const char* panel = "ON-LINE") {
        EXPECT_TRUE(Form().Session().IsOnline());
        EXPECT_EQ(Form().PanelText(0), panel);
        EXPECT_NE(Form().Session().PollThread(), nullptr);
    }
    void ExpectOffline() {
        EXPECT_FALSE(Form().Session().IsOnline());
        EXPECT_EQ(Form().PanelText(0), "OFF-LINE");
        EXPECT_EQ(Form().Session().PollThread(), nullptr);
        EXPECT_TRUE(Form().actOpen->isEnabled());
        EXPECT_FALSE(Form().actClose->isEnabled());
        EXPECT_FALSE(OnLamp()->Lit());
        EXPECT_FALSE(sim_.Link().Link().IsOpen());
    }
    // The line announced again after a hang-up.
    void ExpectLineBack() {
        EXPECT_FALSE(sim_.Sim().LineStartingWith(Serial() ? "pty: " : "usb: ").empty());
    }
    void ConnectAndSee() {
        ASSERT_TRUE(sim_.Form().Connect());
        ASSERT_TRUE(Eventually([&] { return OnLamp()->Lit(); }));
    }

    // Each returns how many boxes the row shows in all.
    std::size_t Drawn();
    std::size_t Blank();
    std::size_t Kept(bool stalled);
    std::size_t LinkLost();
    std::size_t Vanished();
    std::size_t UpdateMeetsIt(const Expect& e);
    std::size_t UpdateInterrupted();
    std::size_t Stopped();

    SimFixture sim_;
};

std::size_t FaultMatrix::Drawn() {
    Inject(GetParam().name);
    Press(FrontKey::Operate);
    EXPECT_TRUE(Eventually([&] { return OpLamp()->Lit(); })) << TopRow();
    EXPECT_NE(TopRow().find("OPERATE"), std::string::npos) << TopRow();
    ExpectOnline();
    return 0;
}

std::size_t FaultMatrix::Blank() {
    Inject(GetParam().name);
    EXPECT_TRUE(Eventually([&] { return !OnLamp()->Lit(); }));
    EXPECT_TRUE(DisplayBlank());
    EXPECT_FALSE(Form().actLoadUpdate->isEnabled());
    ExpectOnline("NO ANSWER");
    // A key would reach the amplifier when it answers again, unseen: off
    // until then, ON excepted.
    EXPECT_FALSE(Form().Key(FrontKey::Operate)->isEnabled());
    EXPECT_TRUE(Form().Key(FrontKey::On)->isEnabled());
    Press(FrontKey::Operate);
    const int queries = sim_.Count("command 80 query");
    EXPECT_TRUE(Eventually([&] { return sim_.Count("command 80 query") >= queries + 2; }));
    EXPECT_EQ(sim_.Count("command 0D OPERATE"), 0);
    Inject("none");
    EXPECT_TRUE(Eventually([&] { return Form().Key(FrontKey::Operate)->isEnabled(); }));
    EXPECT_FALSE(DisplayBlank());
    ExpectOnline();
    Press(FrontKey::Operate);
    EXPECT_TRUE(Eventually([&] { return OpLamp()->Lit(); }));
    EXPECT_EQ(sim_.Count("command 0D OPERATE"), 1);
    return 0;
}

std::size_t FaultMatrix::Kept(bool stalled) {
    const std::string before = TopRow();
    Inject(GetParam().name);
    Press(FrontKey::Operate);
    if (stalled) {
        // The answer to the query after the key is cut short: the exchange
        // now waits for bytes that never come.
        EXPECT_TRUE(Eventually([&] { return QueriesAfter("command 0D OPERATE") >= 1; }));
        Settle(400);
    } else {
        // A second query after the key: the answer showing it was dropped.
        EXPECT_TRUE(Eventually([&] { return QueriesAfter("command 0D OPERATE") >= 2; }, 15000));
    }
    EXPECT_FALSE(OpLamp()->Lit());
    EXPECT_TRUE(OnLamp()->Lit());
    EXPECT_EQ(TopRow(), before);
    EXPECT_TRUE(Form().actLoadUpdate->isEnabled());  // as the last frame allowed
    ExpectOnline();
    if (stalled) {
        QElapsedTimer took;
        took.start();
        Form().actClose->trigger();
        EXPECT_LT(took.elapsed(), 10000) << "Disconnect waited out the read";
        ExpectOffline();
        Inject("none");
        ConnectAndSee();
    } else {
        Inject("none");
    }
    EXPECT_TRUE(Eventually([&] { return OpLamp()->Lit(); }));
    return 0;
}

std::size_t FaultMatrix::LinkLost() {
    Inject("hangup");
    EXPECT_TRUE(Eventually([&] { return !Boxes().empty(); }));
    // Polling has stopped: nothing more reaches the amplifier.
    const int queries = sim_.Count("command 80 query");
    Settle(300);
    EXPECT_EQ(sim_.Count("command 80 query"), queries);
    EXPECT_EQ(Boxes().size(), 1u);
    if (!Boxes().empty()) {
        ExpectErrorBox(Boxes()[0]);
        EXPECT_TRUE(IsPollLoss(Boxes()[0].text)) << Boxes()[0].text.toStdString();
        ExpectLossReason(Boxes()[0]);
    }
    ExpectOffline();
    EXPECT_TRUE(sim_.Form().dialogs.shownDialogs.isEmpty());
    ExpectLineBack();
    ConnectAndSee();
    return 1;
}

std::size_t FaultMatrix::Vanished() {
    if (GetParam().name == kServerKilled) {
        sim_.Sim().Signal(SIGKILL);
    } else {
        sim_.StopSims();
    }
    EXPECT_TRUE(Eventually([&] { return !Boxes().empty(); }));
    Settle(300);
    EXPECT_EQ(Boxes().size(), 1u);
    if (!Boxes().empty()) {
        ExpectErrorBox(Boxes()[0]);
        EXPECT_TRUE(IsPollLoss(Boxes()[0].text)) << Boxes()[0].text.toStdString();
        ExpectLossReason(Boxes()[0]);
    }
    ExpectOffline();

    Form().actOpen->trigger();
    EXPECT_TRUE(Eventually([&] { return Boxes().size() >= 2; }, 20000));
    if (Boxes().size() >= 2) {
        ExpectErrorBox(Boxes()[1]);
        EXPECT_EQ(Boxes()[1].text.toStdString(),
                  Message(Serial() ? status::InvalidHandle : status::DeviceNotFound, Site::ConnectOpen));
        if (GetParam().transport == Transport::Rfc2217) {
            EXPECT_TRUE(Boxes()[1].informative.contains("connection refused"))
                << Boxes()[1].informative.toStdString();
        }
    }
    const QStringList dialogs = Serial() ? QStringList{"dlgCom"} : QStringList{};
    if (Serial()) {
        // The port dialog opens once the box has been closed.
        EXPECT_TRUE(Eventually([&] { return !sim_.Form().dialogs.shownDialogs.isEmpty(); }));
    }
    Settle(100);
    EXPECT_EQ(sim_.Form().dialogs.shownDialogs, dialogs);
    ExpectOffline();

    // Back on the bus, or the adapter plugged in again.
    sim_.StartSim();
    ConnectAndSee();
    return 2;
}

std::size_t FaultMatrix::UpdateMeetsIt(const Expect& e) {
    const std::string name = GetParam().name;
    Inject(name + " 1");
    const int queries = sim_.Count("command 80 query");
    EXPECT_TRUE(Eventually([&] { return sim_.Count("command 80 query") >= queries + 3; }));
    EXPECT_EQ(ArmedFault(), "fault: " + name + " (1 left)");
    EXPECT_TRUE(OnLamp()->Lit());
    ExpectOnline();

    EXPECT_TRUE(Eventually([&] { return Form().actLoadUpdate->isEnabled(); }));
    ClearLog();
    EXPECT_TRUE(sim_.RunUpdate(sim_.WritePackage(1)));
    EXPECT_EQ(LastText(), kTextSuccess);
    EXPECT_EQ(sim_.Count("command 81 identification"), Profile().hasIdentification ? 1 : 0);
    EXPECT_EQ(sim_.Count("command 66 transfer start"), e.update.starts);
    EXPECT_EQ(sim_.Count("block-header"), e.update.headers);
    EXPECT_EQ(sim_.Count("block-data"), e.update.datas);
    EXPECT_EQ(sim_.Count("command 65 normal operation"), 0);
    EXPECT_EQ(ArmedFault(), e.stillArmed ? "fault: " + name + " (1 left)" : "fault: none");

    // Polling again, and answered once the amplifier's reboot is over.
    EXPECT_EQ(Form().Session().Controller().State(), ConnectionState::Online);
    const int after = sim_.Count("command 80 query");
    EXPECT_TRUE(Eventually([&] { return sim_.Count("command 80 query") > after; }));
    EXPECT_TRUE(Eventually([&] { return OnLamp()->Lit(); }));
    ExpectOnline();
    return 0;
}

std::size_t FaultMatrix::UpdateInterrupted() {
    EXPECT_TRUE(Eventually([&] { return Form().actLoadUpdate->isEnabled(); }));
    sim_.Texts().onText = [&](const std::string& text) {
        // The worker waits while its progress is drawn: the line is dead
        // before it writes the next block.
        if (text != ProgressText(14)) return;
        EXPECT_EQ(sim_.Console("fault hangup"), "ok");
        ExpectLineBack();
    };
    ClearLog();
    EXPECT_TRUE(sim_.RunUpdate(sim_.WritePackage(7)));
    EXPECT_EQ(LastText(), kTextInterrupted);
    EXPECT_TRUE(Eventually([&] { return Boxes().size() >= 2; }));
    const int queries = sim_.Count("command 80 query");
    Settle(300);
    EXPECT_EQ(sim_.Count("command 80 query"), queries);
    EXPECT_EQ(Boxes().size(), 2u);
    if (Boxes().size() >= 2) {
        ExpectErrorBox(Boxes()[0]);
        EXPECT_EQ(Boxes()[0].text.toStdString(), Message(status::IoError, Site::BlockHeaderWrite));
        ExpectLossReason(Boxes()[0]);
        ExpectErrorBox(Boxes()[1]);
        EXPECT_TRUE(IsPollLoss(Boxes()[1].text)) << Boxes()[1].text.toStdString();
    }
    EXPECT_EQ(sim_.Form().dialogs.shownDialogs, Serial() ? QStringList{"dlgCom"} : QStringList{});
    EXPECT_EQ(sim_.Count("command 65 normal operation"), 0);  // 101 follows refusals only
    ExpectOffline();
    ConnectAndSee();
    return 2;
}

std::size_t FaultMatrix::Stopped() {
    sim_.Sim().Signal(SIGSTOP);
    EXPECT_TRUE(Eventually([&] { return !OnLamp()->Lit(); }));
    EXPECT_TRUE(DisplayBlank());
    ExpectOnline("NO ANSWER");
    EXPECT_FALSE(Form().Key(FrontKey::Operate)->isEnabled());
    Settle(300);
    QElapsedTimer took;
    took.start();
    Form().actClose->trigger();
    EXPECT_LT(took.elapsed(), 10000) << "Disconnect waited out the read";
    ExpectOffline();
    sim_.Sim().Signal(SIGCONT);
    ConnectAndSee();
    return 0;
}

TEST_P(FaultMatrix, GivesItsOutcome) {
    const std::string& name = GetParam().name;
    Expect e{Outcome::Drawn};
    if (GetParam().transport == Transport::Rfc2217) {
        const auto row = std::find_if(std::begin(kNetRows), std::end(kNetRows),
                                      [&](const NetRow& r) { return r.name == name; });
        ASSERT_NE(row, std::end(kNetRows));
        e.outcome = row->outcome;
    } else {
        const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                      [&](const Row& r) { return r.name == name; });
        ASSERT_NE(row, std::end(kRows)) << "the simulator offers the fault '" << name
                                        << "' and the matrix has no row for it";
        e = GetParam().transport == Transport::Pty ? row->pty : row->usb;
    }

    sim_.StartSim();
    sim_.Window();
    ConnectAndSee();

    std::size_t boxes = 0;
    switch (e.outcome) {
        case Outcome::Drawn: boxes = Drawn(); break;
        case Outcome::Blank: boxes = Blank(); break;
        case Outcome::Kept: boxes = Kept(false); break;
        case Outcome::Stalled: boxes = Kept(true); break;
        case Outcome::LinkLost: boxes = LinkLost(); break;
        case Outcome::Vanished: boxes = Vanished(); break;
        case Outcome::UpdateMeetsIt: boxes = UpdateMeetsIt(e); break;
        case Outcome::UpdateInterrupted: boxes = UpdateInterrupted(); break;
        case Outcome::Stopped: boxes = Stopped(); break;
    }

    // Nothing more turns up; Disconnect and closing end every thread at once.
    Settle(300);
    std::ostringstream shown;
    for (const auto& b : Boxes()) shown << "[" << b.text.toStdString() << "] ";
    EXPECT_EQ(Boxes().size(), boxes) << shown.str();
    QElapsedTimer took;
    took.start();
    if (Form().Session().IsOnline()) {
        Form().actClose->trigger();
        ExpectOffline();
    }
    EXPECT_TRUE(sim_.CloseWindow());
    EXPECT_LT(took.elapsed(), 10000) << "waited on the wire";
    EXPECT_EQ(Boxes().size(), boxes) << shown.str();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace linamp
