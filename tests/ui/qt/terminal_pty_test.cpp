// Linamp_232 end to end: the main window on the real serial link, talking to
// the simulator program over a pseudo-terminal reached through its comN link.
#include <QAction>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "SimFixture.h"
#include "ui/qt/TWaitForm.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::ScreenRow;
using test::Settle;
using test::SimFixture;

// The connect test expects this port number to be shown as COM7 in status panel 4.
constexpr int kCom = SimFixture::kCom;

// GoogleTest builds a fresh object of this class for each test, so the simulator, window and link
// never carry over. The tests that need an amplifier start the simulator first, then ask for a
// window, connect, and wait for the stON lamp before they look at anything else. That lamp is lit
// by an answer from the amplifier and not by the open port, so it marks the point where a frame
// has really arrived.
class TerminalOverPty : public ::testing::Test {
protected:
    // Passing 0 stands for no port chosen. The window belongs to sim_, so the reference is good
    // only while the fixture lives.
    FormFixture& Form(int comId) { return sim_.Window({.comId = comId}); }
    // Reaches the device link below the window, so that a test can check the port itself is closed
    // and not just shown as closed.
    DeviceLink& Link() { return sim_.Link().Link(); }

    SimFixture sim_{test::Transport::Pty};
};

TEST_F(TerminalOverPty, ConnectsSendsNormalOperationFirstAndShowsTheAmplifier) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    // The log and the shown frame are read next, so this wait must come first: without it the
    // first query might not have been answered yet.
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));

    const auto commands = sim_.Logged();
    // Guards the two indexed reads below. More queries may already have been logged, so the test
    // asks for at least two commands, not exactly two.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "command 65 normal operation");
    EXPECT_EQ(commands[1], "command 80 query");
    const std::string row0 = ScreenRow(f.form->Session().ShownFrame(), 0);
    EXPECT_NE(row0.find("STANDBY"), std::string::npos) << row0;

    // What is drawn is the frame received, in the online colours.
    LcdBitmap expected;
    // The colours are set before the clear and the draw, so the reference is built wholly in the
    // online colours.
    expected.SetColors(SerialProfile().onlineBackColor, 0);
    expected.ClearDisplay();
    expected.DrawScreenFrame(f.form->Session().ShownFrame());
    // Compares the whole pixel buffer, Stride times Height bytes, so one wrong pixel or colour
    // fails the test.
    EXPECT_EQ(0, std::memcmp(expected.Bits(), f.form->Bitmap()->Bits(),
                             LcdBitmap::Stride * LcdBitmap::Height));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_EQ(f.form->PanelText(4), "Virtual Com Port: COM7");
    EXPECT_TRUE(f.form->actLoadUpdate->isEnabled());

    // A key reaches the amplifier, and the next poll shows its effect.
    f.form->Key(FrontKey::Operate)->trigger();
    // The lamp follows the amplifier's reply and not the key press, so it takes at least one more
    // poll before it can light.
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stOP->Lit(); }));
    bool sawOperate = false;
    // Polling goes on while the key is sent, so its place in the log is not fixed. One match at
    // any position is enough.
    for (const auto& c : sim_.Logged()) sawOperate |= c == "command 0D OPERATE";
    EXPECT_TRUE(sawOperate);
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());  // operating: no update
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, SilenceBlanksTheDisplayWithoutABoxAndAnswersBringItBack) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_.Console("fault silent");
    // The lamp goes out only when an exchange has ended without an answer, which takes time after
    // the fault is set; hence a wait and not a direct check.
    ASSERT_TRUE(Eventually([&] { return !f.form->KeyForm->stON->Lit(); }));
    const std::uint8_t* bits = f.form->Bitmap()->Bits();
    bool blank = true;
    // Steps over the bitmap one pixel, three bytes, at a time and compares the third byte, red,
    // with the online background. A single mismatch makes blank false, and the &= keeps it false.
    for (int i = 0; i < LcdBitmap::Stride * LcdBitmap::Height; i += 3)
        blank &= bits[i + 2] == RedOf(SerialProfile().onlineBackColor);
    EXPECT_TRUE(blank);
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    // Silence is not a lost link: the session stays online and keeps polling, which is why the
    // lamp can light again below without a new connect.
    EXPECT_TRUE(f.form->Session().IsOnline());
    EXPECT_EQ(f.form->PanelText(0), "NO ANSWER");
    sim_.Console("fault none");
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Keys typed at a silent amplifier, as an operator does over a blank display,
// never reach it: not when it answers again, and not together.
TEST_F(TerminalOverPty, KeysTypedDuringSilenceNeverReachTheAmplifier) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    ASSERT_EQ(sim_.Console("fault silent"), "ok");
    ASSERT_TRUE(Eventually([&] { return f.form->PanelText(0) == "NO ANSWER"; }));
    // BAND+ makes no sense without an answering amplifier, but ON must stay usable, because an
    // amplifier that is switched off is silent too.
    EXPECT_FALSE(f.form->Key(FrontKey::BandPlus)->isEnabled());
    EXPECT_TRUE(f.form->Key(FrontKey::On)->isEnabled());
    // sendEvent handles each event before it returns, so all three key strokes have been dealt
    // with when the query count is taken below.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
        QApplication::sendEvent(f.form.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
        QApplication::sendEvent(f.form.get(), &release);
    }
    // The simulator hears every frame while it is silent: two more polls, no key.
    const int queries = sim_.Count("command 80 query");
    // The count was taken after the last key. Two further queries give a key that had been queued
    // time to go out, so that the zero checked below means something.
    ASSERT_TRUE(Eventually([&] { return sim_.Count("command 80 query") >= queries + 2; }));
    ASSERT_EQ(sim_.Console("fault none"), "ok");
    ASSERT_TRUE(Eventually([&] { return f.form->Key(FrontKey::BandPlus)->isEnabled(); }));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    // The full log line is "command 03 BAND+"; the code at its start is enough to count it. The
    // check comes after the answers are back, so a key held until then would be counted as well.
    EXPECT_EQ(sim_.Count("command 03"), 0);

    // The same key must work now. Exactly one logged command shows that BAND+ is recorded when it
    // is sent, and that none of the three earlier strokes comes along with it.
    f.form->Key(FrontKey::BandPlus)->trigger();
    ASSERT_TRUE(Eventually([&] { return sim_.Count("command 03") == 1; }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, HangUpEndsPollingWithOneBoxAndNoDialog) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_.Console("fault hangup");
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    // Leaves time for a second box, which a poll still under way could raise, before the boxes are
    // counted.
    Settle(300);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    const QString text = f.dialogs.boxes[0].text;
    // The number after the bracket depends on which call met the hang-up, so only the fixed start
    // of the text is compared.
    EXPECT_TRUE(text.startsWith("FATAL ERROR ON SERIAL LINK...  #[")) << text.toStdString();
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    // A link lost while online must not lead to the COM dialog, unlike a failed connect, which
    // opens it.
    EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty());

    // The simulator offers a new line under the same COM number: connect again.
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
}

TEST_F(TerminalOverPty, NoPortChosenFailsAtOnceThenOpensTheComDialog) {
    FormFixture& f = Form(0);
    f.form->actOpen->trigger();
    // The dialog comes after the error box, so once it has been shown the box can be counted
    // without another wait.
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "CAN'T OPEN SERIAL LINK...  #[2031]");
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgCom"});
}

TEST_F(TerminalOverPty, AbortWhileThePortIsMissing) {
    // A device that may yet be plugged in: the attempts go on until the abort.
    const auto ports = sim_.Home() / "Kavro" / "ports";
    std::filesystem::create_directories(ports);
    // The link points to a name that does not exist, so com21 is listed but can't be opened. The
    // directory has to be made first, since create_symlink does not create parents.
    std::filesystem::create_symlink(sim_.Home() / "absent", ports / "com21");
    FormFixture& f = Form(21);
    f.form->actOpen->trigger();
    // A progress of 3 shows that the window has kept trying after the first failures, so the click
    // below really interrupts a running wait.
    ASSERT_TRUE(Eventually([&] { return f.form->WaitForm->pbWait->value() >= 3; }));
    f.form->WaitForm->btnAbort->click();
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "PROCESS ABORTED...  #[2031]");
}

TEST_F(TerminalOverPty, DisconnectDuringSilenceThenConnectAgain) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_.Console("fault silent");
    Settle(200);  // an exchange is now waiting for its read time-out
    // The checks below follow without any wait: by the time the action returns, the poll thread
    // must be gone and the port closed.
    f.form->actClose->trigger();
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_FALSE(Link().IsOpen());
    sim_.Console("fault none");
    ASSERT_TRUE(f.Connect());  // the port is free again
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverPty, DisconnectCutsATruncatedReplyShort) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_.Console("fault truncated");
    Settle(400);  // the data read now waits for 260 bytes that never come
    QElapsedTimer took;
    took.start();
    f.form->actClose->trigger();
    // Left to run out, that read alone would take 1000 + 100 x 260 ms.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_FALSE(Link().IsOpen());
    // An error posted by the ended poll would arrive through the event loop. This lets it run
    // before the test claims that no box was shown.
    Settle(100);
    EXPECT_TRUE(f.dialogs.boxes.empty());

    // Closing the window during the same stall is as quick, and quiet.
    sim_.Console("fault none");
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim_.Console("fault truncated");
    Settle(400);
    took.restart();
    // Takes the other way out, the window's own close instead of the disconnect action. It too
    // must stop the stalled read and release the port before it returns.
    f.form->close();
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_FALSE(Link().IsOpen());
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace linamp

namespace linamp {
namespace {

// Delivers one key event directly and returns when the window has handled it. The text must be
// what a keyboard would give: for Ctrl with a letter that is its place in the alphabet, so P, the
// 16th, gives \x10 and L, the 12th, gives \x0c.
void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
             const QString& text) {
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(to, &event);
}

TEST_F(TerminalOverPty, TypedKeysReachTheAmplifierAsTheirCodesAndTheScreenFollows) {
    sim_.StartSim();
    FormFixture& f = Form(kCom);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    // Listed in the order BAND+ steps through them, so the band expected after one key is the next
    // element.
    const std::vector<std::string> bands{"160m", "80m", "60m", "40m", "30m", "20m",
                                         "17m",  "15m", "12m", "10m", "6m"};
    // Reads the band from columns 10 to 13 of the top row and drops leading blanks: "160m" fills
    // the cell, while " 80m" becomes "80m". It reads the shown frame anew at each call, so it can
    // be used inside a wait.
    auto band = [&] {
        std::string cell = ScreenRow(f.form->Session().ShownFrame(), 0).substr(10, 4);
        return cell.substr(cell.find_first_not_of(' '));
    };
    const auto at = std::find(bands.begin(), bands.end(), band());
    ASSERT_NE(at, bands.end()) << ScreenRow(f.form->Session().ShownFrame(), 0);
    // The band in use at the start must not be the last one, or there would be no next element to
    // compare with.
    ASSERT_NE(at + 1, bands.end());

    QWidget* w = f.form.get();
    SendKey(w, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    SendKey(w, QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
    ASSERT_TRUE(Eventually([&] { return band() == *(at + 1); })) << ScreenRow(f.form->Session().ShownFrame(), 0);

    // Ctrl+P latches POWER on key-up; the next L+ goes out as the latched code.
    SendKey(w, QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier, "\x10");
    SendKey(w, QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier, "\x10");
    SendKey(w, QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
    SendKey(w, QEvent::KeyRelease, Qt::Key_L, Qt::NoModifier, "l");
    SendKey(w, QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, "\x0c");
    SendKey(w, QEvent::KeyRelease, Qt::Key_L, Qt::ControlModifier, "\x0c");
    std::vector<std::string> keys;
    ASSERT_TRUE(Eventually([&] {
        // The whole log is read again on each try, so the list is emptied first. Queries and the
        // normal-operation command are left out, as their number depends on timing.
        keys.clear();
        for (const auto& c : sim_.Logged())
            if (c.rfind("command 80", 0) != 0 && c.rfind("command 65", 0) != 0) keys.push_back(c);
        return keys.size() >= 3;
    }));
    // Four strokes give three commands: Ctrl+P sends nothing itself but changes the codes of the L
    // keys after it. The lists are compared whole, so a wrong order fails too.
    EXPECT_EQ(keys, (std::vector<std::string>{"command 03 BAND+", "command 1D L+ (POWER latched)",
                                              "command 1C L- (POWER latched)"}));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

}  // namespace
}  // namespace linamp
