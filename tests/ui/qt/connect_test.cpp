/*
 * Drives the main window through connecting, polling, key commands, freezing, disconnecting and
 * closing, against a scripted link and dialogs that are recorded instead of shown. A test builds a
 * fixture from a program profile, sets what the link answers, triggers an action and waits with
 * Eventually until the result has reached the main thread. It then checks the link's call log, the
 * lamps, the enabled actions, the status panel and the recorded boxes. The answer functions run on
 * the poll thread, so whatever they capture by reference has to be declared before the fixture,
 * which is destroyed first.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "GuiFixture.h"
#include "ui/qt/TWaitForm.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Eventually;
using test::FormFixture;
using test::Settle;

// Builds 360 bytes of screen data whose first 320 bytes run through the values 33 to 92. The seed
// shifts the pattern so that tests can use different pictures: with seed 5, byte 0 is 33 + 5 = 38,
// and byte 55 wraps round to 33. The bytes after 320 stay zero.
Bytes Screen(std::uint8_t seed) {
    Bytes data(360);
    for (int i = 0; i < 320; ++i) data[i] = static_cast<std::uint8_t>(33 + (i + seed) % 60);
    data[320] = 0x81;  // rows 0 and 7 of column 0 inverted
    return data;
}

// Counts the calls whose name matches op exactly; the comparison adds 1 or 0.
int Count(const std::vector<test::ScriptedLink::Call>& calls, const std::string& op) {
    int n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
}

// Checks the whole way from the first bytes written to the picture on the display: the order of
// the first two commands, the decoded frame in the bitmap, and the lamps and actions of the online
// state.
TEST(Connect, SendsNormalOperationBeforeTheFirstQueryAndShowsTheFrame) {
    FormFixture f(UsbProfile());
    f.form->show();
    const Bytes data = Screen(5);
    // The lambda takes its own copy of the data because it is called on the poll thread.
    f.AnswerQueries([data] { return BuildResponseFrame(0xFE, data); });
    ASSERT_TRUE(f.Connect());
    // The frame belongs to the poll thread outside a hand-off; the lamps are the main thread's.
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    Settle(50);

    const auto writes = f.link().Writes();
    // Has to stop the test, since the next two lines index the list.
    ASSERT_GE(writes.size(), 2u);
    // Three 0x55 bytes, a count of 1, the code, and a last byte that repeats the code. 0x65 must
    // go out ahead of the first 0x80 query.
    EXPECT_EQ(writes[0], (Bytes{0x55, 0x55, 0x55, 0x01, 0x65, 0x65}));
    EXPECT_EQ(writes[1], (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    EXPECT_EQ(Count(f.link().Calls(), "Open"), 1);
    EXPECT_FALSE(f.form->WaitForm->isVisible());

    // Draws the same data into a second bitmap with the online background and compares all the
    // bytes, so one wrong pixel is enough to fail.
    ScreenFrame frame;
    std::copy(data.begin(), data.end(), frame.ReceiveBuffer.begin());
    LcdBitmap expected;
    expected.SetColors(UsbProfile().onlineBackColor, 0);
    expected.ClearDisplay();
    expected.DrawScreenFrame(frame);
    ASSERT_NE(f.form->Bitmap(), nullptr);
    EXPECT_EQ(0, std::memcmp(expected.Bits(), f.form->Bitmap()->Bits(),
                             LcdBitmap::Stride * LcdBitmap::Height));

    EXPECT_TRUE(f.form->KeyForm->stON->Lit());
    EXPECT_FALSE(f.form->KeyForm->stOP->Lit());
    EXPECT_TRUE(f.form->actLoadUpdate->isEnabled());  // 0xFE allows an update
    EXPECT_TRUE(f.form->actClose->isEnabled());
    EXPECT_FALSE(f.form->actOpen->isEnabled());
    EXPECT_FALSE(f.form->actConfigureConnection->isEnabled());
    EXPECT_TRUE(f.form->Key(FrontKey::Tune)->isEnabled());
    EXPECT_TRUE(f.form->actFreeze->isEnabled());
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// An amplifier that stops answering is not a lost link: the picture and lamps go dark and the
// panel says so, but the session stays online and no box appears.
TEST(Connect, SilentAmplifierBlanksTheDisplayAndLampsWithoutABox) {
    std::atomic<bool> answer{true};  // outlives the poll thread that reads it
    FormFixture f(SerialProfile());
    f.form->show();
    // An empty reply stands for silence; the flag switches to it while polling is running.
    f.AnswerQueries([&] { return answer ? BuildResponseFrame(0x6E, Screen(1)) : Bytes{}; });
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    answer = false;
    ASSERT_TRUE(Eventually([&] { return !f.form->KeyForm->stON->Lit(); }));
    Settle(50);
    const LcdBitmap* bmp = f.form->Bitmap();
    // Steps through the pixels three bytes at a time, blue first and red last, so the whole
    // display must have the plain online background.
    for (int i = 0; i < LcdBitmap::Stride * LcdBitmap::Height; i += 3) {
        ASSERT_EQ(bmp->Bits()[i + 2], RedOf(SerialProfile().onlineBackColor)) << i;
        ASSERT_EQ(bmp->Bits()[i], BlueOf(SerialProfile().onlineBackColor)) << i;
    }
    EXPECT_FALSE(f.form->KeyForm->stTUNE->Lit());
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    EXPECT_TRUE(f.form->Session().IsOnline());
    EXPECT_EQ(f.form->PanelText(0), "NO ANSWER");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

// Runs for both programs, since the text and number of the box depend on the kind of link: 1141
// for USB, 2150 for serial.
TEST(Connect, LinkFailureWhilePollingEndsWithOneBoxAndTheOfflineState) {
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        FormFixture f(*p);
        f.form->show();
        f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(2)); });
        ASSERT_TRUE(f.Connect());
        ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
        f.link().FailReads(status::IoError);
        ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
        // A further failing read could raise a second box; this gives it time to show before the
        // count.
        Settle(300);
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        const bool usb = p->link == LinkKind::Usb;
        EXPECT_EQ(f.dialogs.boxes[0].text, usb ? "FATAL ERROR ON USB LINK...  #[1141]"
                                               : "FATAL ERROR ON SERIAL LINK...  #[2150]");
        EXPECT_EQ(f.dialogs.boxes[0].kind, "error");
        EXPECT_FALSE(f.form->Session().IsOnline());
        EXPECT_EQ(f.form->Session().PollThread(), nullptr);
        EXPECT_TRUE(f.form->actOpen->isEnabled());
        EXPECT_FALSE(f.form->actClose->isEnabled());
        EXPECT_FALSE(f.form->actFreeze->isEnabled());
        EXPECT_FALSE(f.form->KeyForm->stON->Lit());
        EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
        EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty()) << "no configuration request after a link loss";
        const auto calls = f.link().Calls();
        // Close as the last call and a single Open show that the link was released and that no new
        // connect was tried.
        EXPECT_EQ(calls.back().op, "Close");
        EXPECT_EQ(Count(calls, "Open"), 1);
    }
}

// Without a target the connect gives up before it touches the link, so the log holds no Open, and
// the serial program asks for its settings.
TEST(Connect, NoPortConfiguredFailsAtOnceThenOpensTheDialog) {
    FormFixture f(SerialProfile());
    f.testLink.hasTarget = false;
    f.form->show();
    f.form->actOpen->trigger();
    // Waits for the dialog and not for the box, because the dialog comes second; the box can then
    // be checked without a further wait.
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "CAN'T OPEN SERIAL LINK...  #[2031]");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_232");
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgLink"});
    EXPECT_EQ(Count(f.link().Calls(), "Open"), 0);
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_FALSE(f.form->WaitForm->isVisible());
}

TEST(Connect, NoDeviceMakesOneHundredAttemptsThenOneBox) {
    FormFixture f(UsbProfile());
    // This status may pass, as a device can still be plugged in, so the attempts run to their
    // limit: 100 attempts at 3 a step bring the bar to 300.
    f.link().SetOpenStatus(status::DeviceNotFound);
    int highest = 0;
    QObject::connect(f.form->WaitForm->pbWait, &QProgressBar::valueChanged,
                     [&](int v) { highest = std::max(highest, v); });
    f.form->show();
    f.form->actOpen->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 20000));
    // A configuration request would arrive after the box, so the test waits a little before it
    // claims there was none.
    Settle(20);
    EXPECT_EQ(Count(f.link().Calls(), "Open"), 100);
    EXPECT_EQ(highest, 300);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "USB DEVICE NOT FOUND...  #[1022]");
    EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty()) << "Linamp_USB posts no configuration request";
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_TRUE(f.form->actConfigureConnection->isEnabled());
    EXPECT_FALSE(f.form->Session().IsOnline());
}

// The failing status would keep the attempts going to 100; fewer Open calls show that Abort cut
// them short. The serial program still opens its settings dialog afterwards, as it does after
// other failed connects.
TEST(Connect, AbortDuringTheAttemptsReportsProcessAborted) {
    FormFixture f(SerialProfile());
    f.link().SetOpenStatus(status::InvalidHandle);
    f.form->show();
    f.form->actOpen->trigger();
    // A position of 3 means that one attempt is over, so Abort is pressed while the worker is
    // running.
    ASSERT_TRUE(Eventually([&] { return f.form->WaitForm->pbWait->value() >= 3; }));
    f.form->WaitForm->btnAbort->click();
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    EXPECT_EQ(f.dialogs.boxes[0].text, "PROCESS ABORTED...  #[2031]");
    EXPECT_LT(Count(f.link().Calls(), "Open"), 100);
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.shownDialogs.isEmpty(); }));
    EXPECT_EQ(f.dialogs.shownDialogs, QStringList{"dlgLink"});
}

// Without a mouse: the wait window comes up with the keyboard on Abort, is a
// window of its own for the switcher, and each of its keys aborts; the
// keyboard then goes back to the display window.
TEST(Connect, TheWaitWindowTakesTheKeyboardAndItsKeysAbort) {
    const struct {
        const char* name;
        Qt::Key key;
    } rows[] = {{"Escape", Qt::Key_Escape}, {"Enter", Qt::Key_Return}, {"Space", Qt::Key_Space}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FormFixture f(SerialProfile());
        f.link().SetOpenStatus(status::InvalidHandle);
        f.form->show();
        // The display window must be active first, or its getting the keyboard back at the end
        // would prove nothing.
        f.form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
        f.form->actOpen->trigger();
        TWaitForm& wait = *f.form->WaitForm;
        // Waits for both: attempts under way, and the window activated, since the focus widget is
        // looked up next.
        ASSERT_TRUE(Eventually([&] { return wait.pbWait->value() >= 3 && wait.isActiveWindow(); }));
        EXPECT_EQ(wait.windowType(), Qt::Dialog) << "a tool window is left out of the switcher";
        // Has to stop the test on failure: the next line sends the key to whatever has the focus,
        // which could be nothing.
        ASSERT_EQ(QApplication::focusWidget(), wait.btnAbort);
        QTest::keyClick(QApplication::focusWidget(), r.key);
        ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
        EXPECT_EQ(f.dialogs.boxes[0].text, "PROCESS ABORTED...  #[2031]");
        EXPECT_FALSE(wait.isVisible());
        EXPECT_EQ(f.form->Session().State(), ConnectionState::Offline);
        EXPECT_LT(Count(f.link().Calls(), "Open"), 100);
        // Activation is reported through events, so the window may not be active yet when the box
        // appears.
        EXPECT_TRUE(Eventually([&] { return f.form->isActiveWindow(); }));
    }
}

// Disconnect must first cancel the read that is waiting, let the poll thread finish, and close the
// link last. Without the cancel it would wait on a read that does not end.
TEST(Disconnect, CancelsAStalledExchangeThenClosesTheLink) {
    FormFixture f(UsbProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(3)); });
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));

    // A reply that stops part-way: the read would wait for as long as nobody cancels it.
    f.link().HoldReads(true);
    // Makes sure that a read is really blocked, so that the disconnect meets a running exchange
    // and not a pause between two.
    ASSERT_TRUE(Eventually([&] { return f.link().ReadWaiting(); }));
    f.form->actClose->trigger();

    // Nothing is waited for here: when trigger returns, the disconnect is complete, and the checks
    // below rely on that.
    const auto calls = f.link().Calls();
    ASSERT_EQ(calls.back().op, "Close");
    EXPECT_EQ(calls[calls.size() - 2].op, "Read") << "the link closed under a running exchange";
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_FALSE(f.form->KeyForm->stON->Lit());
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_FALSE(f.form->actClose->isEnabled());
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    const LcdBitmap* bmp = f.form->Bitmap();
    // Byte 2 is the red part of the first pixel, which must now have the offline background.
    EXPECT_EQ(bmp->Bits()[2], RedOf(UsbProfile().offlineBackColor));
    Settle(50);
    EXPECT_TRUE(f.dialogs.boxes.empty()) << "a cancelled exchange is no link loss";

    // The next connect reads again.
    f.link().HoldReads(false);
    // Shows that the cancel does not outlast its connection: a second connect on the same form
    // reads and lights the lamp again.
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
}

TEST(Disconnect, ActionsFollowTheConnectionStateTable) {
    FormFixture f(SerialProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xF8, Screen(1)); });
    const std::vector<const char*> names = {
        "actOpen", "actClose", "actConfigureConnection", "actLoadUpdate", "actExit",
        "actKeypad", "actJKeypad", "actTune", "actOn", "actFreeze", "actSave",
        "actHome", "actPark", "actPreset1", "actDefPreset5"};
    // Gives one digit per action in the order of names, 1 for enabled. In the offline row
    // "101011100001111" the first three digits say that Open is enabled, Close disabled and
    // Configure enabled.
    auto row = [&] {
        std::string bits;
        for (const char* n : names) bits += f.Action(n)->isEnabled() ? '1' : '0';
        return bits;
    };
    //                    oCcueKjTnfsHPpd
    EXPECT_EQ(row(), "101011100001111") << "offline";

    // A failing status holds the form in the connecting state long enough to read the row; setting
    // it to Ok afterwards lets a later attempt succeed within the same connect.
    f.link().SetOpenStatus(status::InvalidHandle);
    f.form->actOpen->trigger();
    EXPECT_EQ(row(), "000011100001111") << "connecting";
    f.link().SetOpenStatus(status::Ok);
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    EXPECT_EQ(row(), "010111111101111") << "online, status 0xF8";

    f.form->actFreeze->trigger();
    EXPECT_EQ(row(), "010111111111111") << "frozen";
    EXPECT_TRUE(f.form->actFreeze->isChecked());

    // Disconnecting while frozen must also clear the check mark, or the next connection would
    // start out marked as frozen.
    f.form->actClose->trigger();
    EXPECT_EQ(row(), "101011100001111") << "after Disconnect while frozen";
    EXPECT_FALSE(f.form->actFreeze->isChecked());
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
}

// An exception must not leave the worker thread, where it would end the program. It arrives as a
// box with the exception's own text, and the form goes offline with the link closed.
TEST(Failures, AnUnexpectedExceptionOnAWorkerGivesOneBoxAndTheOfflineState) {
    std::atomic<bool> explode{false};  // outlives the poll thread that reads it
    FormFixture f(UsbProfile());
    f.form->show();
    // Set before the connect, because the poll thread calls it during reads; the flag holds the
    // exception back until the connection is up.
    f.link().OnDriverRead = [&] {
        if (explode) throw std::runtime_error("driver exploded");
    };
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(2)); });
    ASSERT_TRUE(f.Connect());
    explode = true;
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    Settle(100);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "driver exploded");
    EXPECT_EQ(f.dialogs.boxes[0].caption, "Linamp_USB");
    EXPECT_EQ(f.dialogs.boxes[0].kind, "error");
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_TRUE(f.form->actOpen->isEnabled());
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_FALSE(f.link().IsOpen());
}

// Closing the window ends the attempts like Abort does, but without the box and the settings
// dialog that follow Abort.
TEST(Closing, WhileConnectingAbortsQuietly) {
    FormFixture f(SerialProfile());
    f.link().SetOpenStatus(status::InvalidHandle);
    f.form->show();
    f.form->actOpen->trigger();
    ASSERT_TRUE(Eventually([&] { return f.form->WaitForm->pbWait->value() >= 3; }));
    f.form->close();
    // Checked without waiting: close returns only after the worker has ended, so no thread is left
    // to use the form.
    EXPECT_FALSE(f.form->Session().WorkerRunning());
    EXPECT_LT(Count(f.link().Calls(), "Open"), 100);
    Settle(50);
    EXPECT_TRUE(f.dialogs.boxes.empty());
    EXPECT_TRUE(f.dialogs.shownDialogs.isEmpty());
}

TEST(Closing, WhilePollingStopsTheThreadFirst) {
    FormFixture f(UsbProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(4)); });
    ASSERT_TRUE(f.Connect());
    // A weak pointer lets the test look at the thread without keeping it alive. After the close it
    // is either gone or finished; both are right.
    std::weak_ptr<TExecThread> poll = f.form->Session().PollThread();
    f.form->actFreeze->trigger();  // a held thread is resumed before the stop
    f.form->close();
    auto t = poll.lock();
    EXPECT_TRUE(!t || t->Finished());
    EXPECT_EQ(f.form->Bitmap(), nullptr);
    EXPECT_EQ(f.link().Calls().back().op, "Close");
}

TEST(Keys, CommandsFollowTheLatchAndOffAsksFirst) {
    FormFixture f(UsbProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(6)); });
    ASSERT_TRUE(f.Connect());
    // Returns the code of the last command that is not a query, or -1 if there is none. Keys are
    // written in the background, so it first waits for the writes, then searches backwards past
    // the queries that polling keeps adding.
    auto lastCode = [&] {
        f.form->Session().Controller().WaitWritten();
        const auto writes = f.link().Writes();
        for (auto w = writes.rbegin(); w != writes.rend(); ++w)
            if ((*w)[4] != kQueryCode) return int((*w)[4]);
        return -1;
    };
    f.form->Key(FrontKey::BandPlus)->trigger();
    EXPECT_EQ(lastCode(), 3);
    // The latch changes the next key and is then used up: Input sends 19 with Display latched, and
    // 1 when pressed again.
    f.form->Session().Keypad().ToggleLatch(Pad::Full, FrontKey::Display);
    f.form->Key(FrontKey::Input)->trigger();
    EXPECT_EQ(lastCode(), 19);
    EXPECT_EQ(f.form->KeyForm->Latch(), ModifierLatch::None);
    f.form->Key(FrontKey::Input)->trigger();
    EXPECT_EQ(lastCode(), 1);

    // A refused question must send nothing, so the last code is still the 1 from Input; after a
    // yes it becomes 10.
    f.dialogs.answerYes = false;
    f.form->Key(FrontKey::Off)->trigger();
    EXPECT_EQ(lastCode(), 1);
    f.dialogs.answerYes = true;
    f.form->Key(FrontKey::Off)->trigger();
    EXPECT_EQ(lastCode(), 10);
    // Two boxes for two presses of Off: the other keys were sent without a question.
    ASSERT_EQ(f.dialogs.boxes.size(), 2u);
    EXPECT_EQ(f.dialogs.boxes[0].text, "Do you wish to switch the ORVANT linear off?");
    EXPECT_EQ(f.dialogs.boxes[0].kind, "question");
}

TEST(Keys, OnStopsPollingPulsesTheLinesAndPollsAgain) {
    FormFixture f(SerialProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(7)); });
    ASSERT_TRUE(f.Connect());
    // Holding on to the old thread object keeps its address from being reused, so a different
    // pointer below really means a new thread.
    const auto before = f.form->Session().PollThread();
    f.form->Key(FrontKey::On)->trigger();
    // Polling has stopped by the time trigger returns, so no query can fall between the line
    // changes.
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    ASSERT_TRUE(Eventually([&] { return f.form->Session().PollThread() && f.form->Session().PollThread() != before; }));
    std::vector<std::string> lines;
    for (const auto& c : f.link().Calls())
        if (c.op.find("Dtr") != std::string::npos || c.op.find("Rts") != std::string::npos)
            lines.push_back(c.op);
    // Both lines change and then change back, in exactly this order; the other calls in the log
    // are filtered out.
    EXPECT_EQ(lines, (std::vector<std::string>{"ClearDtr", "SetRts", "SetDtr", "ClearRts"}));
    EXPECT_TRUE(f.form->actFreeze->isEnabled());
}

// The pulse normally ends by starting to poll again. If the user disconnects meanwhile, that
// restart must be dropped, or a thread would poll a closed link.
TEST(Keys, DisconnectDuringThePulseDoesNotRestartPolling) {
    FormFixture f(UsbProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(8)); });
    ASSERT_TRUE(f.Connect());
    f.form->Key(FrontKey::On)->trigger();
    f.form->actClose->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.form->Session().WorkerRunning(); }));
    // Gives a restart that is still queued for the main thread the chance to show itself.
    Settle(50);
    EXPECT_EQ(f.form->Session().PollThread(), nullptr);
    EXPECT_FALSE(f.form->actFreeze->isEnabled());
}

TEST(StillImage, FreezeHoldsPollingAndSaveWritesTheBitmap) {
    FormFixture f(UsbProfile());
    f.form->show();
    f.AnswerQueries([&] { return BuildResponseFrame(0xFE, Screen(9)); });
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    f.form->actFreeze->trigger();
    EXPECT_TRUE(f.form->actFreeze->isChecked());
    EXPECT_EQ(f.form->PanelText(0), "STILL IMAGE");
    EXPECT_TRUE(f.form->actSave->isEnabled());
    // Lets an exchange that was already running finish, so that its query is not counted as one
    // sent while held.
    Settle(200);
    const auto queries = f.link().Writes().size();
    Settle(300);
    EXPECT_EQ(f.link().Writes().size(), queries) << "a held thread sends no query";

    QTemporaryDir dir;
    f.dialogs.saveFile = dir.filePath("still.bmp");
    f.form->actSave->trigger();
    QFile saved(f.dialogs.saveFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The exact size catches a file that was cut short, which the "BM" mark at its start would
    // not.
    EXPECT_EQ(bytes.size(), 49830);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(f.dialogs.fileTitles.back(), "Save STILL IMAGE as");

    // The directory does not exist, so the file cannot be created. The single box belongs to this
    // save and shows that the first one raised none.
    f.dialogs.saveFile = dir.filePath("missing/dir/still.bmp");
    f.form->actSave->trigger();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].kind, "error");

    f.form->actFreeze->trigger();
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_FALSE(f.form->actSave->isEnabled());
    // New queries after the second trigger show that the held thread carries on.
    ASSERT_TRUE(Eventually([&] { return f.link().Writes().size() > queries; }));
}

}  // namespace
}  // namespace linamp
