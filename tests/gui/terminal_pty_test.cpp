// Linamp_232 end to end: the main window on the real serial link, talking to
// the simulator program over a pseudo-terminal reached through its comN link.
#include <QAction>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "GuiFixture.h"
#include "SimProcess.h"
#include "core/TWaitForm.h"
#include "core/programs/SerialProgramLink.h"
#include "keypad/TKeyForm.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::Settle;
using test::SimProcess;
namespace fs = std::filesystem;

// Drives the main form through the real serial link against a simulator process, with faults
// injected through the simulator's input. A test usually starts the simulator first, then builds
// the form and connects, and waits for the ON lamp as the sign that a status reply has arrived.
// Results are read from three places: the form's widgets and frame, the recorded message boxes and
// dialogs, and the simulator's log of received commands. The simulator and the terminal must share
// one config folder, because the COM number is looked up there.
constexpr int kCom = 7;

class TerminalOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and counter keep parallel runs and successive tests apart: the first two
        // tests of process 1234 get linamp_pty_1234_0 and linamp_pty_1234_1.
        config_ = fs::temp_directory_path() / ("linamp_pty_" + std::to_string(::getpid()) + "_" +
                                               std::to_string(counter_++));
        fs::create_directories(config_);
        // The terminal finds comN in this folder, like the simulator makes it.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.string()));
        log_ = config_ / "frames.log";
    }
    void TearDown() override {
        // The form goes first, so it is not still polling when the simulator goes away.
        fixture_.reset();
        sim_.reset();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(config_, ec);
    }

    // Returns once the simulator has printed its "com: " line, so a test can connect straight
    // away. Extra arguments go after the standard ones.
    void StartSim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--pty", "--com", std::to_string(kCom), "--log", log_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<SimProcess>(args, config_);
        ASSERT_FALSE(sim_->LineStartingWith("com: ").empty());
    }

    // Replaces any earlier form, so a reference from a previous call dangles. The fixture keeps
    // ownership, and the link is shared by every form built in the same test.
    FormFixture& Form(int comId) {
        fixture_ = std::make_unique<FormFixture>(SerialProfile(), &link_);
        fixture_->form->Settings.comId = comId;
        fixture_->form->show();
        return *fixture_;
    }

    // Reads the whole log afresh on each call, so a caller that waits for a command calls it
    // repeatedly. The text up to the first space is cut off, leaving for example "command 80
    // query"; a line without a space is skipped.
    std::vector<std::string> LoggedCommands() {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(' ');
            if (at != std::string::npos) out.push_back(line.substr(at + 1));
        }
        return out;
    }

    // Turns a screen row into text for searching. Character codes are ASCII less 32, so code 51
    // becomes 83, an 'S'; codes from 96 up have no such letter and show as '#'.
    static std::string Row(const ScreenFrame& frame, int row) {
        std::string text;
        for (int c = 0; c < 40; ++c) {
            const std::uint8_t code = frame.Character(row, c);
            text += code < 96 ? static_cast<char>(code + 32) : '#';
        }
        return text;
    }

    static inline int counter_ = 0;
    fs::path config_, log_;
    std::unique_ptr<SimProcess> sim_;
    // Declared before the form that holds a pointer to it, so it is destroyed after the form.
    SerialProgramLink link_;
    std::unique_ptr<FormFixture> fixture_;
};

TEST_F(TerminalOverPty, ConnectsSendsNormalOperationFirstAndShowsTheAmplifier) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));

    // Connecting must send code 65 before the first poll, so the first two entries are checked by
    // position.
    const auto commands = LoggedCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "command 65 normal operation");
    EXPECT_EQ(commands[1], "command 80 query");
    EXPECT_NE(Row(f.form->Frame(), 0).find("STANDBY"), std::string::npos) << Row(f.form->Frame(), 0);

    // What is drawn is the frame received, in the online colours.
    LcdBitmap expected;
    expected.SetColors(SerialProfile().onlineBackColor, 0);
    expected.ClearDisplay();
    expected.DrawScreenFrame(f.form->Frame());
    EXPECT_EQ(0, std::memcmp(expected.Bits(), f.form->Bitmap()->Bits(),
                             LcdBitmap::Stride * LcdBitmap::Height));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_EQ(f.form->PanelText(4), "Virtual Com Port: COM7");
    EXPECT_TRUE(f.form->actLoadUpdate->isEnabled());

    // A key reaches the amplifier, and the next poll shows its effect.
    f.form->Key(FrontKey::Operate)->trigger();
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stOP->Lit(); }));
    // Polls keep adding entries around the key, so it is searched for anywhere in the log.
    bool sawOperate = false;
    for (const auto& c : LoggedCommands()) sawOperate |= c == "command 0D OPERATE";
    EXPECT_TRUE(sawOperate);
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());  // operating: no update
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, SilenceBlanksTheDisplayWithoutABoxAndAnswersBringItBack) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_->Say("fault silent");
    ASSERT_TRUE(Eventually([&] { return !f.form->KeyForm->stON->Lit(); }));
    const std::uint8_t* bits = f.form->Bitmap()->Bits();
    bool blank = true;
    // Walks the bitmap in three-byte pixels and compares the byte at offset 2 with the red part of
    // the online background; a single differing pixel clears the flag.
    for (int i = 0; i < LcdBitmap::Stride * LcdBitmap::Height; i += 3)
        blank &= bits[i + 2] == RedOf(SerialProfile().onlineBackColor);
    EXPECT_TRUE(blank);
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    // Silence alone does not end the session: polling goes on, which is how the display returns
    // without a new connect.
    EXPECT_TRUE(f.form->IsOnline);
    sim_->Say("fault none");
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, HangUpEndsPollingWithOneBoxAndNoDialog) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_->Say("fault hangup");
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    // Leaves time for a second box to turn up before they are counted.
    Settle(300);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    const QString text = f.dialogs.boxes[0].text;
    // Just the fixed start is compared, as the text goes on with an error number.
    EXPECT_TRUE(text.startsWith("FATAL ERROR ON SERIAL LINK...  #[")) << text.toStdString();
    EXPECT_FALSE(f.form->IsOnline);
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty());

    // The simulator offers a new line under the same COM number: connect again.
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
}

TEST_F(TerminalOverPty, NoPortChosenFailsAtOnceThenOpensTheComDialog) {
    // COM 0 stands for no port chosen, so no simulator is needed.
    FormFixture& f = Form(0);
    f.form->actOpen->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    // Stops the test here if the list is empty, before its first entry is read.
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "CAN'T OPEN SERIAL LINK...  #[2031]");
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgCom"});
}

TEST_F(TerminalOverPty, AbortWhileThePortIsMissing) {
    FormFixture& f = Form(200);  // a number with no device
    f.form->actOpen->trigger();
    // Waits until the progress bar has moved, so the abort hits an attempt that is really under
    // way.
    ASSERT_TRUE(Eventually([&] { return f.form->WaitForm->pbWait->value() >= 3; }));
    f.form->WaitForm->btnAbort->click();
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "PROCESS ABORTED...  #[2031]");
}

TEST_F(TerminalOverPty, DisconnectDuringSilenceThenConnectAgain) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_->Say("fault silent");
    Settle(200);  // an exchange is now waiting for its read time-out
    // The checks below follow without a wait: by the time the trigger returns, the poll thread
    // must be gone and the port closed.
    f.form->actClose->trigger();
    EXPECT_EQ(f.form->PollThread(), nullptr);
    EXPECT_FALSE(f.form->IsOnline);
    EXPECT_FALSE(link_.Link().IsOpen());
    sim_->Say("fault none");
    ASSERT_TRUE(f.Connect());  // the port is free again
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, DisconnectCutsATruncatedReplyShort) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_->Say("fault truncated");
    Settle(400);  // the data read now waits for 260 bytes that never come
    QElapsedTimer took;
    // The stalled read would last 1000 + 26000 = 27000 ms, so a close under 10 s proves that it
    // was cut, with room for a slow machine.
    took.start();
    f.form->actClose->trigger();
    // Left to run out, that read alone would take 1000 + 100 x 260 ms.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(f.form->PollThread(), nullptr);
    EXPECT_FALSE(f.form->IsOnline);
    EXPECT_FALSE(link_.Link().IsOpen());
    // Gives a late error box the chance to appear, so that the empty list means something.
    Settle(100);
    EXPECT_TRUE(f.dialogs.boxes.empty());

    // Closing the window during the same stall is as quick, and quiet.
    sim_->Say("fault none");
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_->Say("fault truncated");
    Settle(400);
    took.restart();
    // Takes the window's own close path instead of the disconnect action; both have to cut the
    // read and release the port.
    f.form->close();
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_FALSE(link_.Link().IsOpen());
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace linamp

namespace linamp {
namespace {

// Delivers the event directly instead of queueing it, so the handler has run when this returns and
// the event can live on the stack.
void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
             const QString& text) {
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(to, &event);
}

TEST_F(TerminalOverPty, TypedKeysReachTheAmplifierAsTheirCodesAndTheScreenFollows) {
    StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    const std::vector<std::string> bands{"160m", "80m", "60m", "40m", "30m", "20m",
                                         "17m",  "15m", "12m", "10m", "6m"};
    // Reads the band from columns 10 to 13 of the top row, without its leading spaces: " 80m"
    // gives "80m".
    auto band = [&] {
        std::string cell = Row(f.form->Frame(), 0).substr(10, 4);
        return cell.substr(cell.find_first_not_of(' '));
    };
    const auto at = std::find(bands.begin(), bands.end(), band());
    ASSERT_NE(at, bands.end()) << Row(f.form->Frame(), 0);
    // The test needs a following band to step to, so a start on the last one, 6m, ends it here.
    ASSERT_NE(at + 1, bands.end());

    QWidget* w = f.form.get();
    SendKey(w, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    SendKey(w, QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
    ASSERT_TRUE(Eventually([&] { return band() == *(at + 1); })) << Row(f.form->Frame(), 0);

    // Ctrl+P latches POWER on key-up; the next L+ goes out as the latched code.
    SendKey(w, QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier, "\x10");
    SendKey(w, QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier, "\x10");
    SendKey(w, QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
    SendKey(w, QEvent::KeyRelease, Qt::Key_L, Qt::NoModifier, "l");
    // The latch outlasts one key: this L- goes out latched too, as 1C after the 1D of L+.
    SendKey(w, QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, "\x0c");
    SendKey(w, QEvent::KeyRelease, Qt::Key_L, Qt::ControlModifier, "\x0c");
    std::vector<std::string> keys;
    ASSERT_TRUE(Eventually([&] {
        // Each try reads the full log again, so the list must start empty or entries would pile up
        // as duplicates.
        keys.clear();
        for (const auto& c : LoggedCommands())
            if (c.rfind("command 80", 0) != 0 && c.rfind("command 65", 0) != 0) keys.push_back(c);
        return keys.size() >= 3;
    }));
    // Comparing the whole list also shows that Ctrl+P sent no command of its own.
    EXPECT_EQ(keys, (std::vector<std::string>{"command 03 BAND+", "command 1D L+ (POWER latched)",
                                              "command 1C L- (POWER latched)"}));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace linamp
