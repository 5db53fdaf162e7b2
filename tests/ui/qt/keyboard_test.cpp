// The front panel from the keyboard, the mouse and the wheel: event
// sequences in, command frames on the link and drawn presses and latches out;
// and the keypads' lamps from the status byte.
#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "ui/qt/keypad/KeyInput.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<int>;
using test::Eventually;
using test::FormFixture;
using test::Settle;

Bytes Screen() { return Bytes(360, 33); }

// A main window, online on a scripted link answering every query.
struct Panel {
    explicit Panel(const ProgramProfile& p = SerialProfile(), bool online = true) : f(p) {
        f.form->show();
        f.AnswerQueries([] { return BuildResponseFrame(0xFE, Screen()); });
        if (online) {
            EXPECT_TRUE(f.Connect());
            EXPECT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
        }
        mark = f.link().Writes().size();
    }

    // Front-panel codes written since the last call: every command frame
    // but the poll query and the start-up "normal operation".
    Codes Sent() {
        f.form->Session().Controller().WaitWritten();
        const auto writes = f.link().Writes();
        Codes codes;
        for (std::size_t i = mark; i < writes.size(); ++i) {
            const Bytes& w = writes[i];
            if (w.size() == 6 && w[3] == 0x01 && w[4] != 0x80 && w[4] != 0x65) codes.push_back(w[4]);
        }
        mark = writes.size();
        return codes;
    }

    void Send(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
              const QString& text, bool repeat = false) {
        QKeyEvent event(type, key, mods, text, repeat);
        QApplication::sendEvent(to, &event);
    }
    // One key held through `repeats` X11 auto-repeat pairs, then let go.
    void Hold(QWidget* to, int key, Qt::KeyboardModifiers mods, const QString& text,
              int repeats = 0) {
        Send(to, QEvent::KeyPress, key, mods, text);
        for (int i = 0; i < repeats; ++i) {
            Send(to, QEvent::KeyRelease, key, mods, text, true);
            Send(to, QEvent::KeyPress, key, mods, text, true);
        }
        Send(to, QEvent::KeyRelease, key, mods, text);
    }
    void Type(const QString& text) {
        for (QChar c : text) {
            const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                            : c == u'+'  ? Qt::Key_Plus
                                         : Qt::Key_Minus;
            const auto mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
            Hold(f.form.get(), key, mods, QString(c));
        }
    }

    TKeyForm& pad() { return *f.form->KeyForm; }
    TJKeypad& jpad() { return *f.form->JKeypad; }

    FormFixture f;
    std::size_t mark = 0;
};

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto None = Qt::NoModifier;

TEST(MainWindowKeys, TypedCharactersSendTheirKeyOnlyWhileOnline) {
    struct Case {
        const char* typed;
        Codes online;
    };
    const Case cases[] = {
        {"b", {3}}, {"B", {3}}, {"iacdlopstu", {1, 4, 8, 12, 6, 13, 11, 17, 14, 9}},
        {"+-", {16, 15}}, {"fkxz", {}},
    };
    Panel p;
    for (const Case& c : cases) {
        p.Type(c.typed);
        EXPECT_EQ(p.Sent(), c.online) << c.typed;
    }

    // N is the ON pulse, not a frame: it powers on through the lines.
    Panel offline(SerialProfile(), false);
    for (const Case& c : cases) {
        offline.Type(c.typed);
        EXPECT_EQ(offline.Sent(), Codes{}) << c.typed;
    }
}

TEST(MainWindowKeys, PressesShowOnBothKeypadsUntilTheKeyIsLetGo) {
    Panel p(SerialProfile(), false);
    QWidget* w = p.f.form.get();
    p.Send(w, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B");
    EXPECT_TRUE(p.pad().sb_BandPlus->Down());
    p.Send(w, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier, "B");
    EXPECT_FALSE(p.pad().sb_BandPlus->Down());

    p.Send(w, QEvent::KeyPress, Qt::Key_P, None, "p");
    EXPECT_TRUE(p.pad().sb_Power->Down());
    EXPECT_TRUE(p.jpad().sb_Power->Down());
    p.Send(w, QEvent::KeyRelease, Qt::Key_P, None, "p");
    EXPECT_FALSE(p.jpad().sb_Power->Down());

    // The numeric pad's plus and the main keyboard's =/+ key both show +.
    for (auto [key, mods] : {std::pair{Qt::Key_Plus, Qt::KeypadModifier},
                             std::pair{Qt::Key_Equal, Qt::NoModifier}}) {
        p.Send(w, QEvent::KeyPress, key, mods, "+");
        EXPECT_TRUE(p.pad().sb_Right->Down()) << key;
        p.Send(w, QEvent::KeyRelease, key, mods, "+");
        EXPECT_FALSE(p.pad().sb_Right->Down()) << key;
    }
    EXPECT_EQ(p.Sent(), Codes{});
}

TEST(MainWindowKeys, CtrlMinusKeysRepeatAndLatchesToggleOncePerPress) {
    Panel p;
    QWidget* w = p.f.form.get();
    // Ctrl+L held: L- at every repetition, the button down all along.
    p.Send(w, QEvent::KeyPress, Qt::Key_L, Ctrl, "\x0c");
    for (int i = 0; i < 2; ++i) {
        p.Send(w, QEvent::KeyRelease, Qt::Key_L, Ctrl, "\x0c", true);
        EXPECT_TRUE(p.pad().sb_LMinus->Down());
        p.Send(w, QEvent::KeyPress, Qt::Key_L, Ctrl, "\x0c", true);
    }
    p.Send(w, QEvent::KeyRelease, Qt::Key_L, Ctrl, "\x0c");
    EXPECT_FALSE(p.pad().sb_LMinus->Down());
    EXPECT_EQ(p.Sent(), (Codes{5, 5, 5}));
    // Ctrl let go first: the minus button still comes up with the letter.
    p.Send(w, QEvent::KeyPress, Qt::Key_C, Ctrl, "\x03");
    p.Send(w, QEvent::KeyRelease, Qt::Key_C, None, "c");
    EXPECT_FALSE(p.pad().sb_CMinus->Down());
    EXPECT_EQ(p.Sent(), Codes{7});

    // Ctrl+P held with repeats latches POWER once; L+ then sends 29.
    p.Hold(w, Qt::Key_P, Ctrl, "\x10", 3);
    EXPECT_EQ(p.pad().Latch(), ModifierLatch::Power);
    EXPECT_EQ(p.Sent(), Codes{});
    p.Type("l");
    EXPECT_EQ(p.Sent(), Codes{29});
    EXPECT_EQ(p.pad().Latch(), ModifierLatch::Power);

    // The + key's press joins the right panel's group: the latch goes.
    p.Type("+");
    EXPECT_EQ(p.Sent(), Codes{16});
    EXPECT_EQ(p.pad().Latch(), ModifierLatch::None);

    // Ctrl let go before P: the key-up releases instead of latching.
    p.Send(w, QEvent::KeyPress, Qt::Key_Control, Ctrl, "");
    p.Send(w, QEvent::KeyPress, Qt::Key_P, Ctrl, "\x10");
    p.Send(w, QEvent::KeyRelease, Qt::Key_Control, Ctrl, "");
    p.Send(w, QEvent::KeyRelease, Qt::Key_P, None, "p");
    EXPECT_EQ(p.pad().Latch(), ModifierLatch::None);

    // Ctrl+D latches DISPLAY on the hidden full keypad; the basic keypad's
    // INPUT then sends 19.
    p.Hold(w, Qt::Key_D, Ctrl, "\x04");
    ASSERT_EQ(p.pad().Latch(), ModifierLatch::Display);
    p.jpad().sb_Input->click();
    EXPECT_EQ(p.Sent(), Codes{19});
}

TEST(MainWindowKeys, FAsksOncePerPressAndOnlyWhileOffIsEnabled) {
    Panel p;
    QWidget* w = p.f.form.get();
    p.Hold(w, Qt::Key_F, None, "f", 5);
    EXPECT_EQ(p.f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.Sent(), Codes{});  // answered No

    // While an update runs OFF is disabled and F does nothing.
    std::promise<void> finish;
    ASSERT_TRUE(p.f.form->Session().Controller().BeginUpdate(
        [done = finish.get_future().share()](TFW_UpdateThread&) { done.wait(); }));
    ASSERT_TRUE(Eventually([&] { return !p.f.form->Key(FrontKey::Off)->isEnabled(); }));
    p.Hold(w, Qt::Key_F, None, "f");
    p.Type("b");
    finish.set_value();
    ASSERT_TRUE(Eventually([&] { return !p.f.form->Session().WorkerRunning() && p.f.form->Session().PollThread(); }));
    EXPECT_EQ(p.f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.Sent(), Codes{});

    Panel offline(SerialProfile(), false);
    offline.Hold(offline.f.form.get(), Qt::Key_F, None, "f");
    EXPECT_TRUE(offline.f.dialogs.boxes.empty());
}

// Keys as the platform delivers them: a press goes to the shortcuts first and
// reaches the window only if none takes it; a release always reaches it.
// script: "Ctrl+ F+ Ctrl- F-" (+ pressed, - let go; Ctrl, Shift or a letter).
void Keys(QWidget* to, const char* script) {
    Qt::KeyboardModifiers held;
    for (const QString& step : QString(script).split(u' ', Qt::SkipEmptyParts)) {
        const bool press = step.back() == u'+';
        const QString name = step.chopped(1);
        if (name == "Ctrl" || name == "Shift") {
            const auto mod = name == "Ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
            held.setFlag(mod, press);
            QTest::simulateEvent(to, press, name == "Ctrl" ? Qt::Key_Control : Qt::Key_Shift, held,
                                 QString(), false);
            continue;
        }
        const QChar letter = name.front();
        const QString text = held.testFlag(Qt::ControlModifier)
                                 ? QString(QChar(letter.unicode() - '@'))
                             : held.testFlag(Qt::ShiftModifier) ? QString(letter)
                                                                : QString(letter.toLower());
        const int key = Qt::Key_A + (letter.unicode() - 'A');
        if (step.back() == u'*') {  // one auto-repeat of a held key, as X11 sends it
            QTest::simulateEvent(to, false, key, held, text, true);
            QTest::simulateEvent(to, true, key, held, text, true);
            continue;
        }
        QTest::simulateEvent(to, press, key, held, text, false);
    }
}

TEST(MainWindowKeys, AKeyUpWhoseKeyDownAShortcutTookDoesNothing) {
    struct Case {
        const char* script;
        int questions;
        bool frozen;
        ModifierLatch latch;
        Codes sent;
    };
    const ModifierLatch none = ModifierLatch::None;
    const Case cases[] = {
        {"F+ F-", 1, false, none, {}},
        {"Shift+ F+ F- Shift-", 1, false, none, {}},
        {"Ctrl+ F+ F- Ctrl-", 0, true, none, {}},
        // Ctrl let go before F: the F that is let go is a plain one.
        {"Ctrl+ F+ Ctrl- F-", 0, true, none, {}},
        {"Ctrl+ F+ Ctrl- F- Ctrl+ F+ Ctrl- F-", 0, false, none, {}},
        {"Ctrl+ F+ Ctrl- F- F+ F-", 1, true, none, {}},
        // Held, Ctrl+F freezes once: a toggle must not flicker at the repeat rate.
        {"Ctrl+ F+ F* F- Ctrl-", 0, true, none, {}},
        // Keypad Ctrl functions are no action shortcuts: they still act.
        {"Ctrl+ P+ P- Ctrl-", 0, false, ModifierLatch::Power, {}},
        {"Ctrl+ T+ T- Ctrl-", 0, false, ModifierLatch::Cat, {}},
        {"Ctrl+ O+ O- Ctrl- Ctrl+ D+ D- Ctrl-", 0, false, ModifierLatch::Display, {}},
        {"Ctrl+ L+ L- B+ B- C+ C- Ctrl-", 0, false, none, {5, 2, 7}},
        // The minus keys repeat while held.
        {"Ctrl+ L+ L* L* L- Ctrl-", 0, false, none, {5, 5, 5}},
        // Ctrl+Shift+C copies the display: no C- with it, held or not.
        {"Ctrl+ Shift+ C+ C- Shift- Ctrl-", 0, false, none, {}},
        {"Shift+ Ctrl+ C+ C* C- Ctrl- Shift-", 0, false, none, {}},
    };
    for (const Case& c : cases) {
        Panel p;
        QWidget* w = p.f.form.get();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        Keys(w, c.script);
        EXPECT_EQ(p.f.dialogs.boxes.size(), std::size_t(c.questions)) << c.script;
        EXPECT_EQ(p.f.form->actFreeze->isChecked(), c.frozen) << c.script;
        EXPECT_EQ(p.pad().Latch(), c.latch) << c.script;
        EXPECT_EQ(p.Sent(), c.sent) << c.script;
    }
}

// A held keypad toggle shows or hides its keypad once, not at the repeat rate.
TEST(MainWindowKeys, AHeldKeypadShortcutTogglesOnce) {
    Panel p(SerialProfile(), false);
    QWidget* w = p.f.form.get();
    const std::pair<const char*, QWidget*> cases[] = {
        {"Ctrl+ K+ K* K- Ctrl-", p.f.form->KeyForm},
        {"Ctrl+ J+ J* J- Ctrl-", p.f.form->JKeypad},
    };
    for (const auto& [script, keypad] : cases) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const bool before = keypad->isVisible();
        Keys(w, script);
        EXPECT_NE(keypad->isVisible(), before) << script;
    }
}

TEST(CopyDisplayText, CtrlShiftCAndThePopUpCopyTheTextAndNeverSendCMinus) {
    Panel p;
    QWidget* w = p.f.form.get();
    QAction* copy = p.f.form->actCopyText;
    ASSERT_TRUE(Eventually([&] { return copy->isEnabled(); })) << "a frame is drawn";
    ASSERT_TRUE(p.f.form->PopupMenu->actions().contains(copy));
    EXPECT_EQ(copy->text(), "Copy display text");
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = QString::fromStdString(p.f.form->Session().DisplayText());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.endsWith(u'\n'));

    // From the main window and from the full keypad, while the copy is
    // enabled (its shortcut takes the key) and while it is not (no frame on
    // the display: the key reaches the windows' key handlers).
    for (QWidget* window : {w, static_cast<QWidget*>(&p.pad())}) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        clipboard->clear();
        Keys(window, "Ctrl+ Shift+ C+ C- Shift- Ctrl-");
        EXPECT_EQ(clipboard->text(), text) << window->objectName().toStdString();
        EXPECT_EQ(p.Sent(), Codes{}) << window->objectName().toStdString();
    }
    clipboard->clear();
    p.f.form->PopupMenu->actions().last()->trigger();
    EXPECT_EQ(clipboard->text(), text);

    // No frame on the display, keys live: online again to an amplifier whose
    // every reply fails its checksum (silence would turn the keys off).
    p.f.form->actClose->trigger();
    p.f.AnswerQueries([] {
        Bytes frame = BuildResponseFrame(0xFE, Screen());
        frame.back() ^= 0xFF;
        return frame;
    });
    ASSERT_TRUE(p.f.Connect());
    ASSERT_FALSE(copy->isEnabled());
    ASSERT_TRUE(p.f.form->Key(FrontKey::CMinus)->isEnabled());
    for (QWidget* window : {w, static_cast<QWidget*>(&p.pad())}) {
        p.Sent();
        clipboard->clear();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Keys(window, "Ctrl+ Shift+ C+ C- Shift- Ctrl-");
        EXPECT_EQ(clipboard->text(), QString());
        EXPECT_EQ(p.Sent(), Codes{}) << window->objectName().toStdString();
        Keys(window, "Ctrl+ C+ C- Ctrl-");
        EXPECT_EQ(p.Sent(), Codes{7}) << "C- itself still works";
    }
}

// Counts the times a window is brought to the front.
struct RaiseCounter : QObject {
    int raised = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        raised += e->type() == QEvent::ZOrderChange;
        return false;
    }
};

TEST(MainWindowKeys, KBringsTheShownKeypadForward) {
    Panel p(SerialProfile(), false);
    RaiseCounter full, basic;
    p.pad().installEventFilter(&full);
    p.jpad().installEventFilter(&basic);
    QWidget* w = p.f.form.get();

    p.pad().hide();
    p.jpad().hide();
    p.Hold(w, Qt::Key_K, None, "k");
    EXPECT_EQ(full.raised + basic.raised, 0);
    EXPECT_FALSE(p.pad().isVisible() || p.jpad().isVisible());

    p.jpad().show();
    basic.raised = 0;
    p.Hold(w, Qt::Key_K, Qt::ShiftModifier, "K");
    EXPECT_EQ(basic.raised, 1);
    EXPECT_EQ(full.raised, 0);
    EXPECT_FALSE(p.pad().isVisible());

    // Ctrl+Alt+K is an action's shortcut, taken before the key handler.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(basic.raised, 2);
}

// Keys and clicks as the platform delivers them: through the window, to the
// open menu or the focus widget, with the shortcuts first.
struct Desktop {
    explicit Desktop(TForm1& form) : form(form), window(form.windowHandle()) {}
    void Click(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Target(), key, mods);
    }
    // Alt pressed and let go with nothing between.
    void TapAlt() {
        QTest::keyPress(Target(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(Target(), Qt::Key_Alt, Qt::NoModifier);
    }
    // The open menu's window while there is one: the platform grabs the keys for it.
    QWindow* Target() const {
        QWidget* popup = QApplication::activePopupWidget();
        return popup ? popup->windowHandle() : window;
    }
    // An open menu takes the click wherever it is.
    void ClickAt(QWidget* on, QPoint at) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          window->mapFromGlobal(on->mapToGlobal(at)));
    }
    QMenu* Menu(const char* title) const {
        for (QAction* a : form.menuBar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }
    bool Opened(const char* title) const {
        return Eventually([&] { return QApplication::activePopupWidget() == Menu(title); }, 2000);
    }
    bool Closed() const {
        return Eventually([] { return !QApplication::activePopupWidget(); }, 2000);
    }

    TForm1& form;
    QWindow* window;
};

TEST(MenuBarKeys, AClosedMenuLeavesTheNextLetterToThePanel) {
    struct Case {
        const char* name;
        std::function<void(Desktop&)> sequence;
    };
    const Case cases[] = {
        {"Alt+F Esc Esc",
         [](Desktop& d) {
             d.Click(Qt::Key_F, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&File"));
             d.Click(Qt::Key_Escape);
             d.Click(Qt::Key_Escape);
         }},
        {"Alt+F Esc",
         [](Desktop& d) {
             d.Click(Qt::Key_F, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&File"));
             d.Click(Qt::Key_Escape);
         }},
        {"Alt+F, Right to the next menu, Esc",
         [](Desktop& d) {
             d.Click(Qt::Key_F, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&File"));
             d.Click(Qt::Key_Right);
             ASSERT_TRUE(d.Opened("&View"));
             d.Click(Qt::Key_Escape);
         }},
        {"menu opened by mouse, Esc",
         [](Desktop& d) {
             QMenuBar* bar = d.form.menuBar();
             d.ClickAt(bar, bar->actionGeometry(d.Menu("&View")->menuAction()).center());
             ASSERT_TRUE(d.Opened("&View"));
             d.Click(Qt::Key_Escape);
         }},
        {"Alt tapped alone", [](Desktop& d) { d.TapAlt(); }},
        {"Alt tapped twice",
         [](Desktop& d) {
             d.TapAlt();
             d.TapAlt();
         }},
        {"a command chosen: Alt+V H",
         [](Desktop& d) {
             d.Click(Qt::Key_V, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&View"));
             d.Click(Qt::Key_H);
         }},
        {"a click elsewhere: Alt+H, click on the display",
         [](Desktop& d) {
             d.Click(Qt::Key_H, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&Help"));
             d.ClickAt(d.form.DisplayArea(), QPoint(20, 20));
         }},
        {"Alt+F Esc Esc, click on the display",
         [](Desktop& d) {
             d.Click(Qt::Key_F, Qt::AltModifier);
             ASSERT_TRUE(d.Opened("&File"));
             d.Click(Qt::Key_Escape);
             d.Click(Qt::Key_Escape);
             d.ClickAt(d.form.DisplayArea(), QPoint(20, 20));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        TForm1& form = *p.f.form;
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        Desktop d(form);
        c.sequence(d);
        ASSERT_TRUE(d.Closed());
        // The offscreen platform leaves no window active after a menu opened
        // by the mouse; a desktop gives the activation back.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::focusWidget(), form.DisplayArea());
        p.Sent();

        // Letters of the menus' titles: B is BAND+, F the OFF question, V and H nothing.
        for (Qt::Key key : {Qt::Key_B, Qt::Key_V, Qt::Key_H}) {
            d.Click(key);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << char(key);
        }
        EXPECT_EQ(p.Sent(), Codes{3});
        d.Click(Qt::Key_F);
        EXPECT_TRUE(Eventually([&] { return p.f.dialogs.boxes.size() == 1; }));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(p.f.dialogs.fileTitles, QStringList{}) << "no firmware update";
        EXPECT_TRUE(form.Session().IsOnline()) << "no disconnect";

        // Alt and a letter still open that menu.
        d.Click(Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(d.Opened("&File"));
        d.Click(Qt::Key_Escape);
        EXPECT_TRUE(d.Closed());
    }
}

// The amplifier's status byte (a lamp lit while its bit is 0) as both keypads
// show it, from the poll reply on.
TEST(KeypadLamps, StatusBytesLightTheLampsOfBothKeypads) {
    using namespace lampcolour;
    struct Case {
        std::uint8_t status;
        const char* full;                    // lit lamps of the full keypad: AL TUNE SET OP TX ON
        std::array<std::uint32_t, 4> basic;  // bars of the basic keypad: AL TUNE OP ON
    };
    const Case cases[] = {
        {0xFF, "------", {Maroon, Olive, Olive, Green}},
        {0x00, "ATSOXN", {Red, Yellow, Red, Lime}},
        {0x7F, "A-----", {Red, Olive, Olive, Green}},
        {0xBF, "-T----", {Maroon, Yellow, Olive, Green}},
        {0xDF, "--S---", {Maroon, Olive, Olive, Green}},  // no SET bar on the basic keypad
        {0xEF, "---O--", {Maroon, Olive, Yellow, Green}},
        {0xE7, "---OX-", {Maroon, Olive, Red, Green}},    // transmitting overrides OP
        {0xF7, "------", {Maroon, Olive, Olive, Green}},  // TX needs OP
        {0xFE, "-----N", {Maroon, Olive, Olive, Lime}},
        {0xF9, "------", {Maroon, Olive, Olive, Green}},  // bits 1 and 2 show nowhere
        {0x4A, "A-SO-N", {Red, Olive, Yellow, Lime}},
    };
    std::atomic<std::uint8_t> status{0xFF};  // outlives the poll thread that reads it
    FormFixture f(SerialProfile());
    f.AnswerQueries([&] { return BuildResponseFrame(status, Screen()); });
    ASSERT_TRUE(f.Connect());
    TKeyForm& pad = *f.form->KeyForm;
    TJKeypad& jpad = *f.form->JKeypad;
    const std::pair<Lamp*, std::array<std::uint32_t, 2>> full[] = {
        {pad.stALARM, {Maroon, Red}}, {pad.stTUNE, {Olive, Yellow}}, {pad.stSET, {Green, Lime}},
        {pad.stOP, {Olive, Yellow}},  {pad.stTX, {Maroon, Red}},     {pad.stON, {Green, Lime}},
    };
    const Lamp* bars[] = {jpad.stALARM, jpad.stTUNE, jpad.stOP, jpad.stON};
    auto colours = [](const Lamp* lamp) {
        const QPalette& p = lamp->palette();
        return std::pair{p.color(QPalette::Window), p.color(QPalette::WindowText)};
    };
    for (const Case& c : cases) {
        status = c.status;
        ASSERT_TRUE(Eventually([&] { return f.form->Session().ShownFrame().StatusByte == c.status; }));
        for (int i = 0; i < 6; ++i) {
            const bool lit = c.full[i] != '-';
            const auto& [lamp, dark_lit] = full[i];
            EXPECT_EQ(colours(lamp),
                      std::pair(ColourOf(dark_lit[lit]), ColourOf(lit ? Black : Silver)))
                << lamp->objectName().toStdString() << " status " << int(c.status);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(colours(bars[i]).first, ColourOf(c.basic[i]))
                << bars[i]->objectName().toStdString() << " status " << int(c.status);
    }

    // A disconnect darkens both.
    status = 0x00;
    ASSERT_TRUE(Eventually([&] { return pad.stTX->Lit(); }));
    f.form->actClose->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.form->Session().IsOnline(); }));
    for (const auto& [lamp, dark_lit] : full) EXPECT_EQ(colours(lamp).first, ColourOf(dark_lit[0]));
    EXPECT_EQ(colours(jpad.stOP).first, ColourOf(Olive));
}

TEST(KeypadLamps, TheMainWindowAsksForAttentionOncePerAlarm) {
    std::atomic<std::uint8_t> status{0xEE};  // OP and ON lit, no alarm; outlives the poll thread
    FormFixture f(SerialProfile());
    f.AnswerQueries([&] { return BuildResponseFrame(status, Screen()); });
    ASSERT_TRUE(f.Connect());
    const Lamp* alarm = f.form->KeyForm->stALARM;
    auto shown = [&](std::uint8_t s) {
        status = s;
        return Eventually([&] { return f.form->Session().ShownFrame().StatusByte == s; });
    };
    ASSERT_TRUE(shown(0xEE));
    EXPECT_TRUE(f.alerted.empty());

    ASSERT_TRUE(shown(0x6E));  // AL lights
    EXPECT_TRUE(alarm->Lit());
    EXPECT_EQ(f.alerted, std::vector<QWidget*>{f.form.get()});
    ASSERT_TRUE(shown(0x66));  // still lit, transmitting now
    ASSERT_TRUE(shown(0xEE));  // dark
    EXPECT_EQ(f.alerted.size(), 1u);
    ASSERT_TRUE(shown(0x7F));  // the next alarm
    EXPECT_EQ(f.alerted.size(), 2u);

    f.form->actClose->trigger();
    ASSERT_TRUE(Eventually([&] { return !f.form->Session().IsOnline() && !alarm->Lit(); }));
    EXPECT_EQ(f.alerted.size(), 2u);
}

// Where a keypad control is, in the keypad window's own coordinates.
QPoint Inside(TKeyForm& pad, QWidget* control, QPoint at = QPoint(5, 5)) {
    return control->mapTo(&pad, at);
}

void MoveTo(TKeyForm& pad, QPoint at) { QTest::mouseMove(&pad, at); }

// One wheel notch (or a part of one) at the control under `at`.
void Wheel(TKeyForm& pad, QPoint at, int angleDeltaY) {
    QWidget* under = pad.childAt(at);
    if (!under) under = &pad;
    QWheelEvent event(under->mapFrom(&pad, QPointF(at)), pad.mapToGlobal(QPointF(at)), QPoint(),
                      QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(under, &event);
}

TEST(FullKeypadMouse, RightClickLatchesAndLeftClickReleasesBeforeSending) {
    Panel p;
    TKeyForm& pad = p.pad();
    pad.show();
    const ModifierLatch expected[] = {ModifierLatch::Power, ModifierLatch::Cat,
                                      ModifierLatch::None};
    SpeedButton* order[] = {pad.sb_Power, pad.sb_CAT, pad.sb_CAT};
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(order[i], Qt::RightButton);
        EXPECT_EQ(pad.Latch(), expected[i]) << i;
    }
    EXPECT_EQ(p.Sent(), Codes{});

    QTest::mouseClick(pad.sb_Power, Qt::RightButton);
    QTest::mouseClick(pad.sb_Power, Qt::LeftButton);
    EXPECT_EQ(p.Sent(), Codes{11});
    EXPECT_EQ(pad.Latch(), ModifierLatch::None);
    p.Type("l");
    EXPECT_EQ(p.Sent(), Codes{6});

    // A right click on a key that is no modifier does nothing.
    QTest::mouseClick(pad.sb_Input, Qt::RightButton);
    EXPECT_EQ(p.Sent(), Codes{});
    EXPECT_EQ(pad.Latch(), ModifierLatch::None);

    // The middle button releases a latch as the left one does, and clicks nothing.
    QTest::mouseClick(pad.sb_CAT, Qt::RightButton);
    QTest::mouseClick(pad.sb_CAT, Qt::MiddleButton);
    EXPECT_EQ(pad.Latch(), ModifierLatch::None);
    EXPECT_FALSE(pad.sb_CAT->Down());
    EXPECT_EQ(p.Sent(), Codes{});
}

TEST(FullKeypadMouse, WheelStepsThePairLastHovered) {
    Panel p;
    TKeyForm& pad = p.pad();
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));

    const QPoint antenna = Inside(pad, pad.sb_Antenna);
    Wheel(pad, antenna, -120);
    EXPECT_EQ(p.Sent(), Codes{}) << "no movement seen yet";

    // ANT reports no movement: the pairing stays with L-.
    MoveTo(pad, Inside(pad, pad.sb_LMinus));
    MoveTo(pad, antenna);
    EXPECT_EQ(pad.Model().Pair(), WheelPair::L);
    Wheel(pad, antenna, -120);
    Wheel(pad, antenna, 120);
    EXPECT_EQ(p.Sent(), (Codes{6, 5}));

    // A touchpad's small steps make one notch; a turn back drops the rest.
    MoveTo(pad, Inside(pad, pad.sb_Right));
    for (int i = 0; i < 4; ++i) Wheel(pad, antenna, -30);
    Wheel(pad, antenna, -60);
    Wheel(pad, antenna, 60);
    EXPECT_EQ(p.Sent(), Codes{16});

    // Crossing a panel's free area clears the pairing.
    MoveTo(pad, Inside(pad, pad.pnlLeft, QPoint(5, 45)));
    EXPECT_EQ(pad.Model().Pair(), WheelPair::None);
    Wheel(pad, antenna, -120);
    EXPECT_EQ(p.Sent(), Codes{});
}

TEST(KeypadKeys, AcceleratorsAnswerWithAndWithoutAlt) {
    for (bool full : {true, false}) {
        Panel p;
        KeypadWindow& pad = full ? static_cast<KeypadWindow&>(p.pad()) : p.jpad();
        p.f.form->actKeypad->setChecked(full);
        full ? p.pad().show() : p.jpad().show();
        pad.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));

        QTest::keyClick(&pad, Qt::Key_I);
        QTest::keyClick(&pad, Qt::Key_I, Qt::AltModifier);
        Codes sent;  // a mnemonic's click is animated: its code comes later
        EXPECT_TRUE(Eventually([&] {
            const Codes more = p.Sent();
            sent.insert(sent.end(), more.begin(), more.end());
            return sent.size() >= 2;
        }));
        EXPECT_EQ(sent, (Codes{1, 1})) << full;

        // Ctrl+O latches OPERATE on the full keypad, and is nothing on the basic one.
        QTest::keyClick(&pad, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(p.Sent(), Codes{}) << full;
        EXPECT_EQ(p.pad().Latch(), full ? ModifierLatch::Operate : ModifierLatch::None) << full;
        EXPECT_FALSE(p.jpad().sb_Operate->Down()) << full;

        // On the full keypad, the keys of the main window's table act too.
        if (full) {
            QTest::keyClick(&pad, '+');  // raises the OPERATE latch
            QTest::keyClick(&pad, Qt::Key_B);
            EXPECT_EQ(p.Sent(), (Codes{16, 3}));
            EXPECT_EQ(p.pad().Latch(), ModifierLatch::None);
        }
    }
}

// The letter a button's caption underlines is the one the model answers to.
TEST(KeypadKeys, CaptionsUnderlineTheModelsAccelerators) {
    Panel p(SerialProfile(), false);
    for (bool full : {true, false}) {
        KeypadWindow& pad = full ? static_cast<KeypadWindow&>(p.pad()) : p.jpad();
        const auto buttons = pad.findChildren<SpeedButton*>();
        EXPECT_EQ(buttons.size(), full ? 18 : 8);
        for (const SpeedButton* b : buttons) {
            const QChar letter = AcceleratorOf(b->defaultAction()->iconText());
            const std::string name = b->objectName().toStdString();
            if (letter.isNull()) {  // the minus keys: Ctrl reaches them
                EXPECT_TRUE(b->Key() == FrontKey::LMinus || b->Key() == FrontKey::CMinus ||
                            b->Key() == FrontKey::BandMinus)
                    << name;
                continue;
            }
            EXPECT_EQ(AcceleratorKey(full ? Pad::Full : Pad::Basic, letter.unicode()), b->Key())
                << name;
        }
    }
}

// A dark desktop palette, chosen before the keypads are made or while they
// are up: ON's green still reads on its dark face and stays; where it would
// not (a mid-grey face), it is the palette's button text. Arrows are drawn
// in the caption's colour.
TEST(KeypadKeys, CaptionsFollowTheDesktopsPalette) {
    const QPalette before = QApplication::palette();
    std::unique_ptr<Panel> panel;
    auto caption = [&](FrontKey key) {
        for (SpeedButton* b : panel->pad().findChildren<SpeedButton*>())
            if (b->Key() == key) return b->palette().color(QPalette::Active, QPalette::ButtonText);
        return QColor();
    };
    auto glyph = [&](FrontKey key) {
        for (SpeedButton* b : panel->pad().findChildren<SpeedButton*>())
            if (b->Key() == key)
                return b->defaultAction()
                    ->icon()
                    .pixmap(kArrowGlyphSize)
                    .toImage()
                    .pixelColor(kArrowGlyphSize / 2, kArrowGlyphSize / 2);
        return QColor();
    };
    const struct {
        const char* name;
        QColor face, text;
        QColor on;  // ON's caption
    } cases[] = {
        {"dark", QColor(0x10, 0x10, 0x10), QColor(0xF0, 0xE0, 0x20), ColourOf(lampcolour::Green)},
        {"mid grey", QColor(0x80, 0x80, 0x80), QColor(0x00, 0x00, 0x40), QColor(0x00, 0x00, 0x40)},
    };
    for (bool whileUp : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (whileUp ? ", chosen while up" : ""));
            QPalette palette = before;
            palette.setColor(QPalette::Button, c.face);
            palette.setColor(QPalette::ButtonText, c.text);
            if (whileUp) panel = std::make_unique<Panel>(SerialProfile(), false);
            QApplication::setPalette(palette);
            if (!whileUp) panel = std::make_unique<Panel>(SerialProfile(), false);
            EXPECT_EQ(caption(FrontKey::On), c.on);
            EXPECT_EQ(caption(FrontKey::LMinus), c.text);
            EXPECT_EQ(glyph(FrontKey::LMinus), c.text);
            EXPECT_EQ(glyph(FrontKey::RightArrow), c.text);
            panel.reset();
            QApplication::setPalette(before);
        }
    QApplication::setPalette(before);
}

TEST(KeypadLatch, SurvivesReconnectDrawnDownAndStillPicksTheCode) {
    Panel p;
    TKeyForm& pad = p.pad();
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    const QImage up = pad.sb_CAT->grab().toImage();
    QTest::mouseClick(pad.sb_CAT, Qt::RightButton);
    const QImage latched = pad.sb_CAT->grab().toImage();
    EXPECT_NE(latched, up) << "a latch is drawn down";

    p.f.form->actClose->trigger();
    ASSERT_TRUE(Eventually([&] { return !p.f.form->Session().IsOnline(); }));
    EXPECT_FALSE(pad.sb_CAT->isEnabled());
    EXPECT_EQ(pad.Latch(), ModifierLatch::Cat);
    ASSERT_TRUE(p.f.Connect());
    ASSERT_TRUE(Eventually([&] { return pad.sb_CAT->isEnabled(); }));
    EXPECT_EQ(pad.sb_CAT->grab().toImage(), latched);
    p.Sent();
    p.Type("c");
    EXPECT_EQ(p.Sent(), Codes{27});
}

// X11 auto-repeat pairs the toolkit failed to mark: a release and a press
// with one time stamp. Only physical key-ups reach the session, in order:
// here Ctrl+P, Ctrl+T and Ctrl+D key-ups, seen as latches toggled.
TEST(KeyInput, AutoRepeatFilterPassesOnlyPhysicalReleasesInOrder) {
    Panel p;
    TerminalSession& session = p.f.form->Session();
    AutoRepeatFilter filter(session.Keys(), KeyWindow::Main, std::chrono::milliseconds(20));
    auto press = [&](int key, quint64 t, Qt::KeyboardModifiers m = Ctrl) {
        QKeyEvent e(QEvent::KeyPress, key, m, QString());
        e.setTimestamp(t);
        filter.Pressed(e);
    };
    auto release = [&](int key, quint64 t, Qt::KeyboardModifiers m = Ctrl) {
        QKeyEvent e(QEvent::KeyRelease, key, m, QString());
        e.setTimestamp(t);
        filter.Released(e);
    };
    auto latch = [&] { return session.Keypad().Latch(); };

    press(Qt::Key_P, 100);
    for (quint64 t = 600; t < 800; t += 40) {
        release(Qt::Key_P, t);
        press(Qt::Key_P, t);
    }
    release(Qt::Key_P, 810);
    EXPECT_EQ(latch(), ModifierLatch::None) << "waits for a press that may pair with it";
    EXPECT_TRUE(Eventually([&] { return latch() == ModifierLatch::Power; }));
    filter.Flush();  // a second key-up still waiting would come now
    EXPECT_EQ(latch(), ModifierLatch::Power) << "toggled once";

    // The next key's press lets a waiting key-up through first.
    press(Qt::Key_P, 850);
    release(Qt::Key_P, 900);
    press(Qt::Key_L, 901, None);
    EXPECT_EQ(latch(), ModifierLatch::None);
    release(Qt::Key_L, 0, None);

    // Without time stamps (synthesised), at once.
    press(Qt::Key_T, 0);
    release(Qt::Key_T, 0);
    EXPECT_EQ(latch(), ModifierLatch::Cat);

    // No key-up without its key-down: one a shortcut took (F: no question),
    // one let go again, one held while the window lost the keyboard.
    release(Qt::Key_F, 0);
    release(Qt::Key_T, 0);
    press(Qt::Key_D, 0);
    filter.Forget();
    release(Qt::Key_D, 0);
    EXPECT_EQ(latch(), ModifierLatch::Cat);
    EXPECT_TRUE(p.f.dialogs.boxes.empty());
}

// A key held while its window loses the keyboard is let go there: the latch
// its press showed ends, and the next INPUT goes out plain (1, not 19).
TEST(MainWindowKeys, AKeyHeldAcrossAFocusChangeLeavesNoLatch) {
    for (const bool inKeypad : {false, true}) {
        for (const int key : {Qt::Key_D, Qt::Key_P, Qt::Key_T, Qt::Key_O}) {
            Panel p;
            QWidget* w = inKeypad ? static_cast<QWidget*>(&p.pad()) : p.f.form.get();
            const QString text(QChar('a' + (key - Qt::Key_A)));
            QTest::simulateEvent(w, true, key, None, text, false);
            ASSERT_NE(p.pad().Latch(), ModifierLatch::None) << text.toStdString();
            // The platform's word that the window is no longer the active one.
            ASSERT_FALSE(w->isActiveWindow());
            QEvent lost(QEvent::ActivationChange);
            QApplication::sendEvent(w, &lost);
            EXPECT_EQ(p.pad().Latch(), ModifierLatch::None) << text.toStdString();
            QTest::simulateEvent(w, false, key, None, text, false);  // let go later
            p.Sent();
            p.Type("i");
            EXPECT_EQ(p.Sent(), Codes{1}) << text.toStdString() << (inKeypad ? " keypad" : "");
        }
    }
}

TEST(KeyInput, VirtualKeysAndWheelNotches) {
    EXPECT_EQ(VirtualKeyOf(Qt::Key_P, Qt::ControlModifier), 'P');
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Plus, Qt::KeypadModifier), vk::Add);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Plus, Qt::ShiftModifier), vk::OemPlus);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Equal, Qt::NoModifier), vk::OemPlus);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Minus, Qt::KeypadModifier), vk::Subtract);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Underscore, Qt::ShiftModifier), vk::OemMinus);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_F1, Qt::NoModifier), vk::None);

    EXPECT_EQ(AcceleratorOf("CA&T"), QChar('T'));
    EXPECT_EQ(AcceleratorOf("    &+"), QChar('+'));
    EXPECT_EQ(AcceleratorOf("&Home display && keypad"), QChar('H'));
    EXPECT_EQ(AcceleratorOf("a && b"), QChar());
    EXPECT_EQ(AcceleratorOf("BAND"), QChar());

    WheelNotches n;
    EXPECT_EQ(n.Add(360), 3);
    EXPECT_EQ(n.Add(-60), 0);
    EXPECT_EQ(n.Add(-60), -1);
    EXPECT_EQ(n.Add(100), 0);
    EXPECT_EQ(n.Add(-100), 0) << "the turn back dropped the 100";
}

}  // namespace
}  // namespace linamp
