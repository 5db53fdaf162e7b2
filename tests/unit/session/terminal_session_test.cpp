// The session through a recording view: flows as an operator drives them,
// each row checked for what the view was told and which threads still live.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "LinkProbe.h"
#include "FakeSettingsBackend.h"
#include "ScriptedLink.h"
#include "session/TerminalSession.h"
#include "session/WindowTexts.h"
#include "display/BmpWriter.h"
#include "firmware/Package.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;
using Bytes = test::ScriptedLink::Bytes;
using S = ConnectionState;

// MakeCommandFrame yields a fixed-size frame; copied into Bytes it compares directly with what
// ScriptedLink recorded. The command code sits at index 4 of the six bytes, which the key test
// further down relies on.
Bytes Command(std::uint8_t code) {
    const auto f = MakeCommandFrame(code);
    return {f.begin(), f.end()};
}

// Builds the very string ShowKeypads logs, so a test can look up a lamp state by value. The byte
// is printed as two upper-case hex digits: 0 gives "lamps 00". With its terminator the text takes
// nine of the sixteen characters.
std::string LampsText(std::uint8_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "lamps %02X", bits);
    return text;
}

// Hands the session a scripted link instead of a real port. The link is a member, so it lives as
// long as the target, and tests reach into it to inject failures. Setting hasTarget to false
// before Connect takes the branch where nothing was chosen, and NoTargetReason then supplies the
// text of the box.
struct FakeTarget : ConnectTarget {
    DeviceLink& Link() override { return link; }
    void ApplySettings(const SettingsValues&) override {}
    bool HasTarget(const SettingsValues&) const override { return hasTarget; }
    OpenFailure NoTargetReason() const override { return {"no port chosen", "choose one"}; }
    // The fixture stores COM_ID 7, so the device half of the panel entries reads "COM7", as in
    // "panels OFF-LINE|COM7".
    std::string DeviceText(const SettingsValues& v) const override {
        return "COM" + std::to_string(v.comId);
    }
    test::ScriptedLink link;
    bool hasTarget = true;
};

// Every call in order, as text; modal calls answer from the fields below.
struct RecordingView : TerminalView {
    explicit RecordingView(MainThreadQueue& q) : queue(q) {}
    // The log has no lock, which works because view calls belong on the main thread. A call from
    // another thread fails the test and names the entry, so new overrides that log should go
    // through here rather than push to log themselves.
    void Note(std::string what) {
        EXPECT_TRUE(queue.IsMainThread()) << what;
        log.push_back(std::move(what));
    }
    void ShowDisplay(const LcdBitmap& b) override {
        Note("display");
        back = b.CurrentBackColor();
    }
    void ShowPanels(const SessionPanels& p) override { Note("panels " + p.state + "|" + p.device); }
    void ShowActions(const ActionStates& a, bool f) override {
        actions = a;
        frozen = f;
    }
    // The fixture sets the session pointer after the session is constructed, so a keypad drawn
    // during construction leaves no entry. Later calls read the lamp bits from the session's own
    // keypad model, as a real keypad window would have to.
    void ShowKeypads() override {
        if (session) Note(LampsText(session->Keypad().LampBits()));
    }
    // The last state stays in wait, but the log gains an entry only when there is a reason to
    // show. Progress updates without one therefore leave no trace in the log.
    void ShowWait(const WaitState& w) override {
        wait = w;
        if (!w.reason.empty()) Note("wait: " + w.reason);
    }
    void RequestAttention() override { Note("attention"); }
    // The informative part is joined with " / " and left out entirely when empty, so an expected
    // string also proves whether the box had a second text. The entry is logged before Modal runs,
    // so whatever a test does inside the box comes after it in the log.
    void ShowBox(BoxKind kind, const std::string& text, const std::string& informative) override {
        Note((kind == BoxKind::Error ? "box: " : "info: ") + text +
             (informative.empty() ? "" : " / " + informative));
        Modal();
    }
    // The answer is read after Modal returns. An action placed in inModal thus happens while the
    // question is open, and the session gets the answer only afterwards, with whatever that action
    // changed already in effect.
    bool AskYesNo(const std::string& text) override {
        Note("ask: " + text);
        Modal();
        return yes;
    }
    std::string AskOpenFile(const std::string& title, const std::string&) override {
        Note("open: " + title);
        Modal();
        return openAnswer;
    }
    std::string AskSaveFile(const std::string& title, const std::string&,
                            const std::string&) override {
        Note("save: " + title);
        Modal();
        return saveAnswer;
    }
    // Logs without calling Modal, so an action waiting in inModal is not used up by the port
    // dialog. Tests that need something to happen inside that kind of dialog pass it to RunModal
    // instead.
    void RunConnectionDialog() override { Note("port dialog"); }
    void ShowModal(bool up) override { modal.push_back(up); }
    void PlaceWaitWindow() override { ++waitPlaced; }
    // The pad's enum value is the index: tests set shown[0] for the full keypad and shown[1] for
    // the basic one.
    bool KeypadShown(Pad pad) const override { return shown[static_cast<int>(pad)]; }
    void RaiseKeypad(Pad pad) override { Note(pad == Pad::Full ? "raise full" : "raise basic"); }
    void CloseNow() override { Note("close now"); }
    void HoldSessionEnd(const std::string& reason) override {
        EXPECT_TRUE(queue.IsMainThread());
        holds.push_back(reason);
    }
    // Jobs are only stored here; SessionFixture::Serve runs them. A box posted this way appears
    // once the test serves again, which is why many waits also demand that later is empty before
    // the boxes are compared.
    void Later(std::function<void()> job) override { later.push_back(std::move(job)); }

    // A modal loop serves events while it waits; a test may act there.
    void Modal() {
        // The action is taken out before it is called, so it runs once. Were it left in place, a
        // box opened from within the action would start it again without end.
        if (auto act = std::exchange(inModal, nullptr)) act();
    }
    // Keeps errors, infos and the port dialog, in log order. Questions and file dialogs are left
    // out, so a test that answers one can still expect an empty list.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const auto& l : log)
            if (l.rfind("box: ", 0) == 0 || l.rfind("info: ", 0) == 0 || l == "port dialog")
                boxes.push_back(l);
        return boxes;
    }
    // Compares whole entries, not parts of them, over the log since the view was made. Counts
    // therefore never go down, and tests either expect a total or take a count beforehand and
    // compare with that.
    int Count(const std::string& what) const {
        return static_cast<int>(std::count(log.begin(), log.end(), what));
    }

    MainThreadQueue& queue;
    // Not owned, and null until the fixture has finished building the session.
    const TerminalSession* session = nullptr;
    std::vector<std::string> log;
    std::vector<std::function<void()>> later;
    ActionStates actions;
    bool frozen = false;
    WaitState wait;
    std::uint32_t back = 0;
    bool yes = false;
    std::string openAnswer, saveAnswer;
    std::function<void()> inModal;
    std::vector<bool> modal;  // what ShowModal was told, in order
    int waitPlaced = 0;
    bool shown[kPadCount] = {};
    std::vector<std::string> holds;  // HoldSessionEnd's reasons, in order
};

// Wires a session to the fakes and plays the event loop for it. The members are declared in
// dependency order: queue before the view that refers to it, and the session last. The link's hook
// and the note callback capture this, so a fixture has to stay where it was built.
struct SessionFixture {
    explicit SessionFixture(const ProgramProfile& p = SerialProfile()) : profile(p), view(queue) {
        settings.values["COM_ID"] = std::int32_t{7};
        // Plays the amplifier: a query frame is answered with the current status byte and 360
        // copies of the screen byte, any other frame with nothing. Clearing answer makes the
        // amplifier silent while the link itself stays open. The queries are written off the main
        // thread, so the three values a test changes meanwhile are atomics.
        target.link.OnWrite = [this](const Bytes& frame) {
            if (frame == Bytes(kQueryFrame.begin(), kQueryFrame.end()) && answer)
                target.link.Feed(BuildResponseFrame(status.load(), Bytes(360, screen.load())));
        };
        // The stored device and the link's hook are set before this point because the constructor
        // already tells the view what to show; the first panel entry reads COM7 for that reason.
        // The short durations keep each silence and retry brief enough for a unit test.
        session = std::make_unique<TerminalSession>(
            SessionDeps{p,
                        queue,
                        target,
                        settings,
                        view,
                        {2ms, 100ms, 5ms},
                        5ms,
                        [this](const std::string& line) { notes.push_back(line); }});
        view.session = session.get();
    }
    // Ends the session's threads while the queue, the link and the view they use still exist. A
    // test may have reset the session already; a second reset does nothing.
    ~SessionFixture() { session.reset(); }

    // Serves hand-offs and the view's later jobs, as the event loop would.
    bool Serve(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            queue.Drain();
            // The jobs are moved out before they run. A job may post another one, or open a box
            // whose action calls Serve again; looping over the live vector would break when it
            // grows, and the nested call would run the same jobs twice. New jobs wait for the next
            // pass.
            for (auto jobs = std::exchange(view.later, {}); auto& job : jobs) job();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    // Waits until the connect is wholly over: online, polling, the connect worker gone, and the
    // lamps of the current status drawn from a first reply. The last condition looks through the
    // whole log, so on a second connect in the same fixture an older entry can satisfy it; such a
    // test needs its own wait for fresh lamps.
    bool Online() {
        session->Connect();
        return Serve([&] {
            return session->State() == S::Online && session->Polling() &&
                   !session->WorkerRunning() && view.Count(LampsText(LampBits(status))) > 0;
        });
    }
    // Nothing runs; a thread that has ended is joined at the next start.
    bool Idle() {
        return Serve([&] { return !session->Polling() && !session->WorkerRunning(); });
    }
    // Waits for the writer to finish first, because a frame just sent by a key may still be
    // queued. Queries are filtered out, as is anything not six bytes long, so what remains is the
    // command frames in wire order. The first one after a connect is NormalOperation.
    std::vector<Bytes> Commands() {
        session->Controller().WaitWritten();
        std::vector<Bytes> out;
        for (const Bytes& w : target.link.Writes())
            if (w.size() == 6 && w != Bytes(kQueryFrame.begin(), kQueryFrame.end()))
                out.push_back(w);
        return out;
    }

    const ProgramProfile& profile;
    MainThreadQueue queue;
    FakeTarget target;
    FakeSettingsBackend settings;
    RecordingView view;
    std::vector<std::string> notes;  // what went to standard error
    std::atomic<bool> answer{true};
    // Not the built-in values: a status that allows an update (lamps ON,
    // ALARM and TUNE lit), a screen of '*'.
    std::atomic<std::uint8_t> status{0xF8}, screen{0x2A};
    std::unique_ptr<TerminalSession> session;
};

TEST(TerminalSession, StartsOfflineWithTheStoredDevice) {
    SessionFixture f;
    // The list is compared in full without serving the queue, so the constructor alone must have
    // drawn the display and the panels, in this order and once each. Neither ShowActions nor the
    // keypads add an entry at this stage.
    EXPECT_EQ(f.view.log, (std::vector<std::string>{"display", "panels OFF-LINE|COM7"}));
    EXPECT_EQ(f.view.back, f.profile.offlineBackColor);
    EXPECT_TRUE(f.view.actions.open);
    EXPECT_FALSE(f.view.actions.keys);
}

TEST(TerminalSession, ConnectOutcomesShowTheirBoxesInOrder) {
    struct Row {
        const char* name;
        bool hasTarget;
        LinkStatus open;
        bool abort;  // the operator aborts once the first attempt failed
        std::vector<std::string> boxes;
    };
    // The box text is put together from the two parts of an OpenFailure. "no port chosen" and
    // "choose one" become "no port chosen.", a new line and "Choose one."; the aborted row has an
    // empty second part, so its text ends after the first sentence.
    const Row rows[] = {
        {"no port",
         false,
         status::Ok,
         false,
         {"box: CAN'T OPEN SERIAL LINK...  #[2031] / no port chosen.\nChoose one.", "port dialog"}},
        {"aborted",
         true,
         status::DeviceNotFound,
         true,
         {"box: PROCESS ABORTED...  #[2031] / nothing at COM7.", "port dialog"}},
        {"online", true, status::Ok, false, {}},
    };
    for (const Row& r : rows) {
        SessionFixture f;
        f.target.hasTarget = r.hasTarget;
        f.target.link.SetOpenStatus(r.open, {"nothing at COM7", ""});
        f.session->Connect();
        // Checked before anything is served: Connect itself puts the wait window up, even in the
        // row where no port was chosen and no attempt can be made.
        EXPECT_TRUE(f.view.wait.shown) << r.name;
        if (r.abort) {
            // Progress above zero is the sign that the first attempt has failed and its reason
            // reached the view. Aborting earlier could end the connect before there is any reason
            // to show in the box.
            ASSERT_TRUE(f.Serve([&] { return f.view.wait.percent > 0; })) << r.name;
            EXPECT_EQ(f.view.wait.reason, "nothing at COM7") << r.name;
            f.session->AbortConnect();
        }
        // Three conditions, because they come true at different times: the state leaves
        // Connecting, the worker ends, and the box and port dialog still have to come out of the
        // view's later jobs. Comparing the boxes sooner could miss the second entry.
        ASSERT_TRUE(f.Serve([&] {
            return !f.session->WorkerRunning() && f.view.later.empty() &&
                   f.session->State() != S::Connecting;
        })) << r.name;
        // An empty box list marks the row that is expected to succeed; state, polling and
        // background colour are all derived from it.
        const bool online = r.boxes.empty();
        EXPECT_EQ(f.session->State(), online ? S::Online : S::Offline) << r.name;
        EXPECT_FALSE(f.view.wait.shown) << r.name;
        EXPECT_EQ(f.view.Boxes(), r.boxes) << r.name;
        EXPECT_EQ(f.session->Polling(), online) << r.name;
        EXPECT_EQ(f.view.back, online ? f.profile.onlineBackColor : f.profile.offlineBackColor)
            << r.name;
        if (online) {
            // The command that puts the amplifier into normal operation must be the first one on
            // the wire. The panel is waited for rather than checked at once, since it may change
            // with a later hand-off, and it must have done so only once.
            EXPECT_EQ(f.Commands().front(), Command(cmd::NormalOperation));
            EXPECT_TRUE(f.Serve([&] { return f.view.Count("panels ON-LINE|COM7") == 1; }));
        }
    }
}

TEST(TerminalSession, ALinkLossGoesOfflineWithOneBoxThatSaysWhyAndNoThreads) {
    struct Row {
        const char* name;
        const ProgramProfile& profile;
        const char* fails;  // "read", "write" or "purge"
        OpenFailure why;    // what the link says of it
        std::string box;
    };
    // The rows cover three link calls that can fail and both profiles, and the number in the box
    // depends on both: a failed read is 2150 on the serial profile and 1141 on the USB one. In the
    // last row the link gives no reason, so the box has no second part at all.
    const Row rows[] = {
        {"pty other side closed",
         SerialProfile(),
         "read",
         {"/dev/pts/4: the line hung up (input/output error)", "plug it in again"},
         "box: FATAL ERROR ON SERIAL LINK...  #[2150] / /dev/pts/4: the line hung up "
         "(input/output error).\nPlug it in again."},
        {"RFC 2217 server closed",
         SerialProfile(),
         "write",
         {"127.0.0.1:4001: the server closed the connection", "start it again"},
         "box: FATAL ERROR ON SERIAL LINK...  #[2115] / 127.0.0.1:4001: the server closed the "
         "connection.\nStart it again."},
        {"simulated USB device gone",
         UsbProfile(),
         "purge",
         {"the simulated device AMP01 went away", ""},
         "box: FATAL ERROR ON USB LINK...  #[1104] / the simulated device AMP01 went away."},
        {"a link that can't tell",
         UsbProfile(),
         "read",
         {},
         "box: FATAL ERROR ON USB LINK...  #[1141]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f(r.profile);
        ASSERT_TRUE(f.Online());
        // Set before the failure is injected. The link's threads are running, and the session may
        // want the reason as soon as the next read, write or purge fails.
        f.target.link.SetLossReason(r.why);
        const std::string fails = r.fails;
        if (fails == "read") f.target.link.FailReads(status::IoError);
        if (fails == "write") f.target.link.FailWrites(status::IoError);
        if (fails == "purge") f.target.link.FailPurge(status::IoError);
        // Offline alone is not enough to go on, because the box is a later job and may follow the
        // state change.
        ASSERT_TRUE(
            f.Serve([&] { return f.session->State() == S::Offline && f.view.later.empty(); }));
        EXPECT_TRUE(f.Idle());
        EXPECT_EQ(f.view.Boxes(), std::vector<std::string>{r.box});
        // The box must be the last thing in the log: lamps, display and panels are brought to
        // their offline look before the operator is stopped by it. The lamps go dark once,
        // although several parts of the session notice the loss.
        EXPECT_EQ(f.view.log.back().rfind("box: ", 0), 0u);
        EXPECT_EQ(f.view.Count("lamps 00"), 1);
        EXPECT_EQ(f.view.back, f.profile.offlineBackColor);
        EXPECT_FALSE(f.target.link.IsOpen());
    }
}

TEST(TerminalSession, AnUnchangedReplyRepaintsNothing) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    const int before = f.view.Count("display");
    // Counts the query frames written so far, which is how the test knows that polling went on
    // while nothing was drawn.
    const auto polls = [&] {
        int n = 0;
        for (const Bytes& w : f.target.link.Writes())
            n += w == Bytes(kQueryFrame.begin(), kQueryFrame.end());
        return n;
    };
    const int start = polls();
    // At least six more queries have to go out, so several identical replies must have been
    // handled in between. A single one would prove little, since its reply might still be on the
    // way.
    ASSERT_TRUE(f.Serve([&] { return polls() > start + 5; }));
    EXPECT_EQ(f.view.Count("display"), before);
    EXPECT_EQ(f.view.Count(LampsText(LampBits(0xF8))), 1);
    // Now one byte value differs, and one repaint must follow. The frame shown afterwards has to
    // hold the new code, which shows that the comparison with the previous reply did not keep the
    // old frame. The status is changed separately to check the lamps on their own.
    f.screen = 0x2B;
    ASSERT_TRUE(f.Serve([&] { return f.view.Count("display") == before + 1; }));
    EXPECT_EQ(f.session->ShownFrame().Character(0, 0), 0x2B);
    f.status = 0x01;
    ASSERT_TRUE(f.Serve([&] { return f.view.Count(LampsText(LampBits(0x01))) == 1; }));
}

TEST(TerminalSession, AnAlarmAsksForAttentionOncePerAlarm) {
    struct Step {
        const char* what;
        std::function<bool(SessionFixture&)> act;  // true once done
        int calls;                                 // attention asked for so far
    };
    // Waits for a poll reply with this status byte (active low; AL is bit 7).
    auto reply = [](std::uint8_t s) {
        return [s](SessionFixture& f) {
            f.status = s;
            return f.Serve([&] { return f.session->ShownFrame().StatusByte == s; });
        };
    };
    // The steps run on one session and build on each other, so calls is a running total and the
    // order of the rows matters. What counts is the change from dark to lit as the operator sees
    // it; a silence or a disconnect darkens the lamp, so the same alarm asks again afterwards.
    const Step steps[] = {
        {"online, no alarm", reply(0xF8), 0},
        {"AL lights", reply(0x78), 1},
        {"AL stays lit while other lamps change", reply(0x68), 1},
        {"the same reply polled again",
         [](SessionFixture& f) {
             const auto polls = [&] { return f.target.link.Writes().size(); };
             const std::size_t start = polls();
             return f.Serve([&] { return polls() > start + 3; });
         },
         1},
        {"AL goes dark", reply(0xE8), 1},
        {"a new alarm", reply(0x7E), 2},
        {"a silence darkens it",
         [](SessionFixture& f) {
             f.answer = false;
             return f.Serve([&] { return f.session->Keypad().LampBits() == 0; });
         },
         2},
        {"AL lit again after the silence",
         [](SessionFixture& f) {
             f.answer = true;
             return f.Serve([&] { return AlarmLit(f.session->Keypad().LampBits()); });
         },
         3},
        {"disconnect",
         [](SessionFixture& f) {
             f.session->Disconnect();
             return f.Idle() && f.session->Keypad().LampBits() == 0;
         },
         3},
        {"online again with AL lit",
         [](SessionFixture& f) {
             // Online may be satisfied by the lamp entry logged for this same status before the
             // disconnect, so the lit lamp is waited for separately. Without that the count could
             // be read before the first new reply arrived.
             return f.Online() &&
                    f.Serve([&] { return AlarmLit(f.session->Keypad().LampBits()); });
         },
         4},
    };
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    for (const Step& step : steps) {
        ASSERT_TRUE(step.act(f)) << step.what;
        EXPECT_EQ(f.view.Count("attention"), step.calls) << step.what;
    }
    // Asked for after the lamp is drawn lit.
    const auto first = std::find(f.view.log.begin(), f.view.log.end(), "attention");
    // Guards the step back on the next line: were "attention" the first entry, there would be
    // nothing before it to look at.
    ASSERT_NE(first, f.view.log.begin());
    EXPECT_EQ(*std::prev(first), LampsText(LampBits(0x78)));
}

TEST(TerminalSession, KeysUseTheLatchAndNeedTheLink) {
    SessionFixture f;
    KeypadModel& keypad = f.session->Keypad();
    // Offline, the key must neither send a frame nor use up the latch. Power is picked here, and
    // DISPLAY and OPERATE below, to cover latches that stay after a key as well as latches that
    // end with it.
    keypad.ToggleLatch(Pad::Full, FrontKey::Power);
    f.session->SendKey(FrontKey::LPlus);
    EXPECT_TRUE(f.Commands().empty()) << "offline: nothing is written";
    EXPECT_EQ(keypad.Latch(), ModifierLatch::Power);
    keypad.ReleaseLatch(ModifierLatch::Power);
    ASSERT_TRUE(f.Online());
    struct Row {
        FrontKey key;
        FrontKey latchButton;  // On: none
        std::uint8_t code;
        bool usedUp;
    };
    // With POWER latched, LPlus sends a combined code and the latch stays for the next press;
    // DISPLAY and OPERATE are used up by one key. The last row uses On as a marker for no latch
    // and must send the plain Input code.
    const Row rows[] = {
        {FrontKey::LPlus, FrontKey::Power, cmd::LPlusPower, false},
        {FrontKey::Input, FrontKey::Display, cmd::InputDisplay, true},
        {FrontKey::Tune, FrontKey::Operate, cmd::TuneOperate, true},
        {FrontKey::Input, FrontKey::On, cmd::Input, false},
    };
    for (const Row& r : rows) {
        // The POWER row leaves its latch standing, so each row starts by releasing what the one
        // before left over.
        if (keypad.Latch() != ModifierLatch::None) keypad.ReleaseLatch(keypad.Latch());
        if (r.latchButton != FrontKey::On) keypad.ToggleLatch(Pad::Full, r.latchButton);
        const ModifierLatch latch = keypad.Latch();
        // Counted after the latch is made, so the difference of one is the frame of the key alone.
        const std::size_t before = f.Commands().size();
        f.session->SendKey(r.key);
        const auto sent = f.Commands();
        ASSERT_EQ(sent.size(), before + 1) << int(r.code);
        EXPECT_EQ(sent.back(), Command(r.code));
        EXPECT_EQ(keypad.Latch(), r.usedUp ? ModifierLatch::None : latch) << int(r.code);
    }
}

// Keys never wait on the wire: frames go out on the writer's thread in the
// order pressed, and a write the line stopped taking is cut by Disconnect.
TEST(TerminalSession, KeyFramesLeaveOffTheMainThreadAndAStalledOneIsCut) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    const FrontKey keys[] = {FrontKey::Ant, FrontKey::BandPlus, FrontKey::Set, FrontKey::Cat};
    for (FrontKey k : keys) f.session->SendKey(k);
    f.session->Controller().WaitWritten();
    std::vector<std::uint8_t> codes;
    // Looks at the raw call record instead of Commands because the thread of each write matters
    // here. Index 4 holds the code; queries and the NormalOperation of the connect are skipped,
    // which leaves the four keys in the order they were pressed.
    for (const auto& c : f.target.link.Calls())
        if (c.op == "Write" && c.bytes.size() == 6 && c.bytes[4] != kQueryCode &&
            c.bytes[4] != cmd::NormalOperation) {
            EXPECT_NE(c.thread, std::this_thread::get_id());
            codes.push_back(c.bytes[4]);
        }
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{cmd::Ant, cmd::BandPlus, cmd::Set, cmd::Cat}));

    // Frozen, the poll thread writes no query: the one write held is the key's.
    f.session->SetFrozen(true);
    // The condition never comes true, so this simply serves for 200 ms; the result is ignored on
    // purpose.
    f.Serve([] { return false; }, 200ms);  // an exchange under way ends
    f.target.link.HoldWrites(true);
    f.session->SendKey(FrontKey::Tune);
    f.session->SendKey(FrontKey::Input);  // queued behind the stalled one
    // The test goes on only once the writer is really stuck inside the held write. A Disconnect
    // before that would find Tune still in the queue and drop it, and the cut would not be tested.
    ASSERT_TRUE(f.Serve([&] { return f.target.link.WriteWaiting(); }));
    f.session->Disconnect();
    EXPECT_EQ(f.session->State(), S::Offline);
    // Checked with no serving in between, so Disconnect must have cut the write and joined the
    // threads by the time it returns. Waiting for the stalled write instead would hang here, as
    // nothing lets it go.
    EXPECT_EQ(f.session->LiveThreads(), 0u);
    const auto calls = f.target.link.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& c) {
                                return c.op == "WriteCut" && c.bytes == Command(cmd::Tune);
                            }),
              1);
    const auto sent = f.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Command(cmd::Input)), 0)
        << "dropped, never written";
}

// Keys pressed while the amplifier does not answer would reach it when it
// answers again, unseen and all at once: they are off from the first silent
// cycle to the next answer, and panel 0 says why. ON stays: its pulse is how
// a silent amplifier that is switched off comes on.
TEST(TerminalSession, KeysAreOffWhileTheAmplifierIsSilentAndPanel0SaysSo) {
    SessionFixture f;
    // An OFF question, if one were asked during the silence, would be answered yes and send a
    // frame, so both the question count and the frame count below would show it.
    f.view.yes = true;
    ASSERT_TRUE(f.Online());
    ASSERT_TRUE(f.view.actions.keys);
    const std::size_t sentBefore = f.Commands().size();

    f.answer = false;
    ASSERT_TRUE(f.Serve([&] { return !f.view.actions.keys; }));
    // From the first silent cycle: the panel changes in the same hand-off
    // that blanks the display.
    const std::vector<std::string> firstSilence = {"display", LampsText(0),
                                                   "panels NO ANSWER|COM7"};
    // Searches for the three entries as one unbroken run. Were the panel changed in a later
    // hand-off, another entry could come between, and the operator would see a blank display still
    // marked ON-LINE.
    EXPECT_NE(
        std::search(f.view.log.begin(), f.view.log.end(), firstSilence.begin(), firstSilence.end()),
        f.view.log.end());
    EXPECT_TRUE(f.view.actions.on);
    EXPECT_TRUE(f.view.actions.close);
    EXPECT_FALSE(f.view.actions.loadUpdate);
    // BandPlus is pressed twice because that is the harmful case: queued presses would move the
    // amplifier two bands as soon as it answered.
    for (FrontKey k : {FrontKey::BandPlus, FrontKey::BandPlus, FrontKey::Ant})
        f.session->SendKey(k);
    f.session->AskOff();
    EXPECT_EQ(f.view.Count("ask: Do you wish to switch the ORVANT linear off?"), 0);

    // The pulse keeps the keys off: still no answer.
    f.session->PowerOn();
    EXPECT_EQ(f.session->State(), S::Pulsing);
    EXPECT_FALSE(f.view.actions.keys);
    EXPECT_EQ(f.session->Panels().state, "NO ANSWER");
    f.answer = true;
    ASSERT_TRUE(f.Serve([&] { return f.view.actions.keys; }));
    EXPECT_EQ(f.session->State(), S::Online);
    // The pulse works through the control lines and adds no command frame, so the count must be
    // exactly what it was before the silence. A larger one would mean that a dropped key had only
    // been delayed.
    EXPECT_EQ(f.Commands().size(), sentBefore) << "a key pressed during the silence went out";

    f.session->SendKey(FrontKey::Ant);
    const auto sent = f.Commands();
    ASSERT_EQ(sent.size(), sentBefore + 1);
    EXPECT_EQ(sent.back(), Command(cmd::Ant));

    // Panel 0 through it all, each change once.
    std::vector<std::string> panels;
    for (const auto& l : f.view.log)
        if (l.rfind("panels ", 0) == 0) panels.push_back(l);
    // Four entries for the whole run. Starting the pulse adds none, because the panel goes on
    // saying NO ANSWER until a reply arrives.
    EXPECT_EQ(panels, (std::vector<std::string>{"panels OFF-LINE|COM7", "panels ON-LINE|COM7",
                                                "panels NO ANSWER|COM7", "panels ON-LINE|COM7"}));
    f.session->Disconnect();
    EXPECT_EQ(f.session->Panels().state, "OFF-LINE");
}

TEST(TerminalSession, OffIsAskedAndSentOnlyWhileStillOnline) {
    struct Row {
        const char* name;
        bool yes;
        bool linkLostDuringQuestion;
        bool offSent;
    };
    const Row rows[] = {{"no", false, false, false},
                        {"yes", true, false, true},
                        {"yes after the link went", true, true, false}};
    for (const Row& r : rows) {
        SessionFixture f;
        ASSERT_TRUE(f.Online()) << r.name;
        f.view.yes = r.yes;
        // The read failure is injected while the question is open, and the session is served there
        // until it is offline. AskOff then gets yes for a link that is gone, so it has to look at
        // the state again after the question and not rely on what it saw before asking.
        if (r.linkLostDuringQuestion)
            f.view.inModal = [&] {
                f.target.link.FailReads(status::IoError);
                ASSERT_TRUE(f.Serve([&] { return f.session->State() == S::Offline; }));
            };
        f.session->AskOff();
        EXPECT_EQ(f.view.Count("ask: Do you wish to switch the ORVANT linear off?"), 1) << r.name;
        const auto sent = f.Commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), Command(cmd::Off)), r.offSent ? 1 : 0)
            << r.name;
    }
}

TEST(TerminalSession, OnPulsesAndADisconnectDuringThePulseEndsEverything) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    f.session->PowerOn();
    EXPECT_EQ(f.session->State(), S::Pulsing);
    EXPECT_TRUE(f.session->WorkerRunning());
    EXPECT_FALSE(f.session->Polling());
    f.session->Disconnect();
    EXPECT_EQ(f.session->State(), S::Offline);
    // Nothing is served between the pulse and this check, so Disconnect alone has to stop the
    // worker in mid-pulse and join it.
    EXPECT_EQ(f.session->LiveThreads(), 0u);
    const auto calls = f.target.link.Calls();
    std::vector<std::string> lines;
    for (const auto& c : calls)
        if (c.op.find("Dtr") != std::string::npos || c.op.find("Rts") != std::string::npos)
            lines.push_back(c.op);
    // Cut short, the lines still go back to rest.
    EXPECT_EQ(lines, (std::vector<std::string>{"ClearDtr", "SetRts", "SetDtr", "ClearRts"}));
}

// The stop before ON or an update waits for the poll thread and serves its
// hand-offs: a poll thread that dies there of an unexpected exception takes
// the connection offline, and nothing may start on the closed link.
TEST(TerminalSession, AnUnexpectedExceptionDuringTheStopStartsNoWorker) {
    for (const bool update : {false, true}) {
        std::atomic<bool> armed{false}, inRead{false};  // outlive the poll thread that reads them
        SessionFixture f;
        // Installed before the connect, while no thread reads yet. Unarmed it returns at once, so
        // the connect and the first polls go through normally; armed, the next read blocks and
        // then throws.
        f.target.link.OnDriverRead = [&] {
            if (!armed) return;
            inRead = true;
            // The read blocks until the stop cancels it, as a driver's would.
            test::Within(test::kWaitPatience, [&] { return f.target.link.IoCancelled(); });
            armed = false;
            throw std::runtime_error("driver fault");
        };
        ASSERT_TRUE(f.Online());
        f.view.openAnswer = "/nonexistent/fw.pk1";
        armed = true;
        // The poll thread must already be inside the armed read when the stop begins. Otherwise it
        // could end between two reads and the exception would never be thrown.
        ASSERT_TRUE(f.Serve([&] { return inRead.load(); }));
        if (update)
            f.session->LoadUpdate();
        else
            f.session->PowerOn();
        // Checked straight after the call returns: the stop has served the failure's hand-off
        // itself, so the session is already offline, and starting a pulse or a transfer must have
        // been given up on the strength of that. The box comes later and carries the exception's
        // text without an error number.
        EXPECT_EQ(f.session->State(), S::Offline) << update;
        EXPECT_FALSE(f.session->WorkerRunning()) << update;
        ASSERT_TRUE(f.Serve([&] { return f.view.later.empty(); }));
        EXPECT_EQ(f.view.Boxes(), std::vector<std::string>{"box: driver fault"}) << update;
        EXPECT_TRUE(f.Idle());
    }
}

TEST(TerminalSession, AnUpdateStartsOnlyWhenEverythingBeforeItHeld) {
    struct Row {
        const char* name;
        const ProgramProfile& profile;
        std::string file;
        std::function<void(SessionFixture&)> duringDialog;
        LinkStatus timeouts;
        std::vector<Bytes> commands;  // after the 101 of the connect
        std::vector<std::string> boxes;
        S after;
    };
    // The request for an update goes out before the file dialog, so it appears in each row.
    // Cancelling has to take it back with NormalOperation; after a lost link nothing more can be
    // written; with refused time-outs the session stays online and the request is the last
    // command.
    const Row rows[] = {
        {"cancelled",
         SerialProfile(),
         "",
         nullptr,
         status::Ok,
         {Command(cmd::UpdateRequested), Command(cmd::NormalOperation)},
         {},
         S::Online},
        {"link lost in the dialog",
         SerialProfile(),
         "/tmp/x.pk1",
         [](SessionFixture& f) {
             // Frames still queued at a link loss are dropped: the 100 must be out first.
             f.session->Controller().WaitWritten();
             f.target.link.FailReads(status::IoError);
             ASSERT_TRUE(f.Serve([&] { return f.session->State() == S::Offline; }));
         },
         status::Ok,
         {Command(cmd::UpdateRequested)},
         {"box: FATAL ERROR ON SERIAL LINK...  #[2150]"},
         S::Offline},
        {"time-outs refused",
         UsbProfile(),
         "/tmp/x.pk1",
         nullptr,
         status::IoError,
         {Command(cmd::UpdateRequested)},
         {"box: timeouts"},
         S::Online},
    };
    for (const Row& r : rows) {
        SessionFixture f(r.profile);
        f.target.link.OfferTimeouts(r.timeouts);
        ASSERT_TRUE(f.Online()) << r.name;
        f.view.openAnswer = r.file;
        // Runs while the file dialog is open, since AskOpenFile calls Modal. The file name is
        // returned only after it, so LoadUpdate meets a link that was lost in the meantime.
        if (r.duringDialog) f.view.inModal = [&] { r.duringDialog(f); };
        f.session->LoadUpdate();
        ASSERT_TRUE(f.Serve([&] { return f.view.later.empty(); })) << r.name;
        EXPECT_FALSE(f.session->WorkerRunning()) << r.name;
        EXPECT_EQ(f.session->State(), r.after) << r.name;
        auto sent = f.Commands();
        // Drops the NormalOperation of the connect. Online has succeeded by now, so the list is
        // not empty.
        sent.erase(sent.begin());
        EXPECT_EQ(sent, r.commands) << r.name;
        auto boxes = f.view.Boxes();
        // The wording of the time-out box is not compared in this test: whatever was shown becomes
        // the one placeholder, and what counts is that there was a box.
        if (!boxes.empty() && r.timeouts != status::Ok) boxes = {"box: timeouts"};
        EXPECT_EQ(boxes, r.boxes) << r.name;
    }
}

TEST(TerminalSession, AFailedUpdateBoxesAndPollsAgain) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    f.view.openAnswer = "/nonexistent/fw.pk1";
    f.session->LoadUpdate();
    // The state is Updating even though the file does not exist, because the package is read by
    // the worker and not before it starts. The failure comes back as a hand-off, and the session
    // must then return to online and start polling again by itself.
    EXPECT_EQ(f.session->State(), S::Updating);
    ASSERT_TRUE(f.Serve([&] {
        return f.session->State() == S::Online && f.session->Polling() &&
               !f.session->WorkerRunning() && f.view.later.empty();
    }));
    ASSERT_EQ(f.view.Boxes().size(), 1u);
    EXPECT_NE(f.view.Boxes()[0].find("fw.pk1"), std::string::npos) << f.view.Boxes()[0];
}

TEST(TerminalSession, FreezeShowsTheStillImageAndSavesItWhole) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    f.session->SetFrozen(true);
    EXPECT_TRUE(f.view.frozen);
    EXPECT_EQ(f.view.log.back(), "panels STILL IMAGE|COM7");
    ASSERT_TRUE(f.view.actions.save);

    namespace fs = std::filesystem;
    // The clock's tick count makes the directory name differ from run to run, so leftovers of an
    // earlier run do not make create_directory fail.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string dir =
        (fs::temp_directory_path() / ("still-" + std::to_string(stamp))).string();
    ASSERT_TRUE(fs::create_directory(dir));
    const std::string good = std::string(dir) + "/still.bmp";
    f.view.saveAnswer = good;
    f.session->SaveStillImage();
    {
        // The stream lives in its own block so that the file is closed before the directory is
        // removed; Windows does not delete a file that is open this way. The session is still
        // frozen, so the display encoded for comparison is the one that was saved.
        std::ifstream in(good, std::ios::binary);
        const Bytes written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(written, EncodeBmp(f.session->Display()));
    }
    EXPECT_TRUE(f.view.Boxes().empty());

    // A directory that does not exist makes the write fail without depending on permissions, which
    // would not stop a test run as root.
    f.view.saveAnswer = std::string(dir) + "/missing/still.bmp";
    f.session->SaveStillImage();
    ASSERT_EQ(f.view.Boxes().size(), 1u);
#ifdef _WIN32
    const char* missing = "";  // the system's wording differs between Windows and Wine
#else
    const char* missing = "No such file or directory";
#endif
    EXPECT_EQ(
        f.view.Boxes()[0].rfind("box: Cannot write " + f.view.saveAnswer + ".\n" + missing, 0), 0u)
        << f.view.Boxes()[0];
    fs::remove_all(dir);

    f.session->SetFrozen(false);
    EXPECT_FALSE(f.view.frozen);
    EXPECT_EQ(f.view.log.back(), "panels ON-LINE|COM7");
}

TEST(TerminalSession, TheDisplayAsTextFollowsFramesFreezeSilenceAndOffline) {
    SessionFixture f;
    EXPECT_EQ(f.session->DisplayText(), "OFF-LINE");
    EXPECT_FALSE(f.session->FrameDrawn());
    ASSERT_TRUE(f.Online());
    // Code 0x2A is 'J'; the attribute bytes (0x2A too) invert rows 1, 3 and 5.
    const std::string row(40, 'J'), selected = row + " [selected]";
    const std::string rows = row + "\n" + selected + "\n" + row + "\n" + selected + "\n" + row +
                             "\n" + selected + "\n" + row + "\n" + row;
    EXPECT_TRUE(f.session->FrameDrawn());
    EXPECT_EQ(f.session->DisplayText(), rows);
    f.session->SetFrozen(true);
    EXPECT_EQ(f.session->DisplayText(), rows + "\nSTILL IMAGE");
    f.session->SetFrozen(false);
    EXPECT_EQ(f.session->DisplayText(), rows);

    f.answer = false;  // silence clears the display and is said
    ASSERT_TRUE(f.Serve([&] { return !f.session->FrameDrawn(); }));
    EXPECT_EQ(f.session->DisplayText(), "NO ANSWER");
    // Changed while the amplifier is silent, so the text after the silence can't be the old frame
    // kept from before.
    f.screen = 0x21;  // 'A' everywhere, rows 0 and 5 inverse
    f.answer = true;
    ASSERT_TRUE(f.Serve([&] { return f.session->FrameDrawn(); }));
    // 52 characters are the first row: 40 letters, the 11 of " [selected]" and the line break.
    EXPECT_EQ(f.session->DisplayText().substr(0, 52), std::string(40, 'A') + " [selected]\n");

    f.session->Disconnect();
    EXPECT_TRUE(f.Idle());
    EXPECT_FALSE(f.session->FrameDrawn());
    EXPECT_EQ(f.session->DisplayText(), "OFF-LINE");
}

TEST(TerminalSession, ClosingFromEveryStateEndsEveryThread) {
    struct Row {
        const char* name;
        std::function<void(SessionFixture&)> into;
        S state;
    };
    const Row rows[] = {
        {"offline", [](SessionFixture&) {}, S::Offline},
        {"connecting",
         [](SessionFixture& f) {
             // With no device found the worker keeps trying, so the state is still Connecting when
             // the close is asked for.
             f.target.link.SetOpenStatus(status::DeviceNotFound);
             f.session->Connect();
         },
         S::Connecting},
        {"online", [](SessionFixture& f) { ASSERT_TRUE(f.Online()); }, S::Online},
        {"frozen",
         [](SessionFixture& f) {
             ASSERT_TRUE(f.Online());
             f.session->SetFrozen(true);
         },
         S::Online},
        {"pulsing",
         [](SessionFixture& f) {
             ASSERT_TRUE(f.Online());
             f.session->PowerOn();
         },
         S::Pulsing},
    };
    for (const Row& r : rows) {
        SessionFixture f;
        r.into(f);
        EXPECT_EQ(f.session->State(), r.state) << r.name;
        // True means the window may close now. The thread count and the link are checked before
        // anything is served, so RequestClose has to end and join the threads itself, and no state
        // may leave a box behind for a window that is going away.
        EXPECT_TRUE(f.session->RequestClose()) << r.name;
        EXPECT_EQ(f.session->State(), S::Closing) << r.name;
        EXPECT_EQ(f.session->LiveThreads(), 0u) << r.name;
        EXPECT_FALSE(f.target.link.IsOpen()) << r.name;
        ASSERT_TRUE(f.Serve([&] { return f.view.later.empty(); }));
        EXPECT_TRUE(f.view.Boxes().empty()) << r.name;
    }
}

// While an update runs the close is held back and said once; it goes ahead
// when the update is over. A session destroyed in the middle joins cleanly.
TEST(TerminalSession, AnUpdateHoldsTheCloseBackUntilItIsOver) {
    for (const bool destroyMidway : {false, true}) {
        SessionFixture f;
        ASSERT_TRUE(f.Online());
        // A silent amplifier and held reads keep the worker waiting, so the update can't end
        // before the test lets it.
        f.answer = false;
        f.target.link.HoldReads(true);
        // mkstemp replaces the six X in place, so the path has to be a writable array. The
        // descriptor is closed at once, as just the name of an existing, empty file is needed.
        char path[] = "/tmp/pkg-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        f.view.openAnswer = path;
        f.session->LoadUpdate();
        ASSERT_EQ(f.session->State(), S::Updating);
        if (destroyMidway) {
            // Would hang here if the destructor did not cancel the blocked read before joining.
            // The fixture's own reset later finds nothing left to end.
            f.session.reset();  // joins the worker blocked in a read
            ::unlink(path);
            continue;
        }
        // Asked twice, as an impatient operator would: both times the answer is no, but the info
        // box is expected only once.
        EXPECT_FALSE(f.session->RequestClose());
        EXPECT_FALSE(f.session->RequestClose());
        ASSERT_TRUE(f.Serve([&] { return f.view.later.empty(); }));
        EXPECT_EQ(f.view.Boxes(),
                  std::vector<std::string>{"info: A firmware update is running.\nLinamp_232 "
                                           "closes as soon as it is over."});
        f.target.link.HoldReads(false);
        // The held-back close is carried out by the session: once the worker is done it tells the
        // view to close, without another request. The recording view does not really close, so the
        // test can ask again and now gets true.
        ASSERT_TRUE(f.Serve([&] { return f.view.Count("close now") == 1; }));
        EXPECT_TRUE(f.session->RequestClose());
        EXPECT_EQ(f.session->LiveThreads(), 0u);
        ::unlink(path);
    }
}

// A logoff or shutdown during a transfer would cut it: the desktop is told
// to hold its end from the update's start to its end, whichever way it ends,
// and never otherwise.
TEST(TerminalSession, TheSessionEndIsHeldExactlyWhileAnUpdateRuns) {
    const std::string held = SessionEndHeldText();
    EXPECT_NE(held.find("ORVANT linear amplifier"), std::string::npos);
    struct Row {
        const char* name;
        bool update;
        bool packageReadable;
        std::vector<std::string> holds;
    };
    // The empty string after the held text is how the hold is given up. A run without an update
    // must not call HoldSessionEnd at all, not even with an empty reason.
    const Row rows[] = {
        {"a transfer that completes", true, true, {held, ""}},
        {"a package that can't be read", true, false, {held, ""}},
        {"connected and disconnected", false, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        ASSERT_TRUE(f.Online());
        EXPECT_TRUE(f.session->MayEndSession());
        char path[] = "/tmp/pkg-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        if (r.update) {
            f.answer = false;
            // Reads are held only when there is a package to open. An unreadable one ends the
            // worker early, but that end takes effect in a hand-off, so the state is still
            // Updating until Serve runs.
            f.target.link.HoldReads(r.packageReadable);
            f.view.openAnswer = r.packageReadable ? path : "/nonexistent/fw.pk1";
            f.session->LoadUpdate();
            ASSERT_EQ(f.session->State(), S::Updating);
            EXPECT_FALSE(f.session->MayEndSession());
            // The hold is in place as soon as LoadUpdate returns, so there is no moment in which a
            // transfer runs and the desktop may end the session.
            EXPECT_EQ(f.view.holds, std::vector<std::string>{held});
            f.target.link.HoldReads(false);
            f.answer = true;
            ASSERT_TRUE(f.Serve([&] {
                return f.session->State() == S::Online && !f.session->WorkerRunning() &&
                       f.view.later.empty();
            }));
        }
        f.session->Disconnect();
        EXPECT_TRUE(f.session->MayEndSession());
        EXPECT_EQ(f.view.holds, r.holds);
        ::unlink(path);
    }
}

// The box named no reason; on a signal it held the exit until someone
// clicked OK, and nobody may be there to.
TEST(TerminalSession, AFailedSaveBoxesItsReasonOrSaysItOnStandardErrorWhenUnattended) {
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        SessionFixture f;
        f.settings.commitError = "The settings can't be written to /cfg/Kavro/Linamp_232.conf.";
        f.settings.commitReason = "Read-only file system";
        // Has to come before the close: from here on there is nobody to click a box away, so
        // failures go to the note callback.
        if (unattended) f.session->EndUnattended();
        ASSERT_TRUE(f.session->RequestClose());
        f.session->SaveSettings(std::nullopt, std::nullopt);
        const std::string text = f.settings.commitError;
        if (unattended) {
            EXPECT_TRUE(f.view.Boxes().empty());
            // The same two texts in two shapes: on standard error they form one line, with the
            // reason closed by a full stop, while the box keeps the reason apart as its second
            // text. Each way must leave the other one empty, so nothing is said twice.
            EXPECT_EQ(f.notes, (std::vector<std::string>{text + " Read-only file system."}));
        } else {
            EXPECT_EQ(f.view.Boxes(),
                      (std::vector<std::string>{"box: " + text + " / Read-only file system"}));
            EXPECT_TRUE(f.notes.empty());
        }
    }
}

// A package refused before the transfer: the box keeps the message as it is
// and says under it what was wrong, for an amplifier whose key is not the
// built-in one.
TEST(TerminalSession, APackageRefusedSaysWhyUnderTheMessage) {
    static constexpr std::uint8_t kAmplifierKey = 0x33;
    static_assert(kAmplifierKey != kDefaultPackageKey);
    // Makes a package of two blocks whose magic is scrambled for the given key. The key is
    // combined with kPackageKeyConstant before ScrambledMagic sees it, so the refusal can name the
    // key itself: scrambledFor(0x11) must be reported as 0x11.
    const auto scrambledFor = [](std::uint8_t key) {
        PackageLayout layout;
        layout.magic = ScrambledMagic(static_cast<std::uint8_t>(key ^ kPackageKeyConstant));
        layout.blocks.resize(2);
        return EncodePackage(layout);
    };
    PackageLayout plain;
    plain.blocks.resize(2);
    const Bytes whole = EncodePackage(plain);  // 8212 bytes: block 2 ends at 8207
    // The cuts are chosen around the end of block 2 at 8207. Taking off 100 leaves 8112, inside
    // the block; 5 leaves 8207, both blocks whole and nothing after them; 3 leaves 8209, past the
    // blocks but short of the 8212 that the total needs.
    const auto cut = [&](std::size_t n) { return Bytes(whole.begin(), whole.end() - n); };
    // Changes one character of the plain magic, so the file starts with ".PK2". That is 2E 50 4B
    // 32 00 in the message, and it fits neither the plain form nor a scrambled one.
    PackageLayout pk2 = plain;
    pk2.magic[3] = '2';

    struct Row {
        const char* name;
        const ProgramProfile& profile;
        std::optional<Bytes> bytes;  // nullopt: a directory, or nothing when missing
        PackageError kind;
        std::string reason;
        bool missing = false;
    };
    // The second row uses the amplifier's own key and is refused all the same, because the USB
    // profile needs a plain package. Its message leaves the key out, whereas the serial profile
    // names both keys.
    const Row rows[] = {
        {"scrambled for another key", SerialProfile(), scrambledFor(0x11),
         PackageError::AuthenticationFailed,
         "It is scrambled for another key (0x11), not for the key in use (0x33)."},
        {"scrambled where a plain one is read", UsbProfile(), scrambledFor(kAmplifierKey),
         PackageError::AuthenticationFailed,
         "It is scrambled for another key; a plain package is needed here."},
        {"no package magic", SerialProfile(), EncodePackage(pk2),
         PackageError::AuthenticationFailed,
         "It is no package: it begins with 2E 50 4B 32 00, neither the plain magic \".PK1\" nor "
         "one scrambled for a key."},
        {"cut in the last block", SerialProfile(), cut(100), PackageError::ReadFailed,
         "The file has 8112 bytes; it needs 8207 for block 2."},
        {"cut in the total", SerialProfile(), cut(3), PackageError::ReadFailed,
         "The file has 8209 bytes; it needs 8212 for the package total."},
        {"no end marker", SerialProfile(), cut(5), PackageError::ReadFailed,
         "The file has 8207 bytes; it needs 8212 for the end marker and the package total "
         "after block 2."},
        {"a directory", SerialProfile(), std::nullopt, PackageError::OpenFailed,
         "It is a directory, not a package file."},
#ifndef _WIN32  // the system's words differ there
        {"not there to read", SerialProfile(), std::nullopt, PackageError::OpenFailed,
         "No such file or directory", true},
#endif
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("linamp_session_pk1_" + std::to_string(::getpid()));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared for each row, since one of them leaves a directory under the package's name,
        // which would keep a later row from getting the missing file it expects.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "fw.pk1").string();
        if (r.bytes) {
            std::string error;
            ASSERT_TRUE(WriteFileBytes(path, *r.bytes, &error)) << error;
        } else if (!r.missing) {
            std::filesystem::create_directory(path);
        }
        SessionFixture f(r.profile);
        f.target.link.OfferTimeouts();
        // The amplifier answers the identification request with its own key.
        const auto queries = f.target.link.OnWrite;
        // Wraps the fixture's hook instead of replacing it. The old one is copied first and
        // captured by value, because the assignment destroys the original; frames other than
        // Identify are passed on, so polling is still answered.
        f.target.link.OnWrite = [&f, queries](const Bytes& frame) {
            if (frame != Command(cmd::Identify)) return queries(frame);
            Bytes reply(kIdentificationPrefix.begin(), kIdentificationPrefix.end());
            // The reply is the prefix, the key and one more byte, 0x02 plus the key: 0x02 + 0x33 =
            // 0x35. The cast keeps the sum within a byte should the key be changed to a high
            // value.
            reply.push_back(kAmplifierKey);
            reply.push_back(static_cast<std::uint8_t>(0x02 + kAmplifierKey));
            f.target.link.Feed(reply);
        };
        ASSERT_TRUE(f.Online());
        f.view.openAnswer = path;
        f.session->LoadUpdate();
        ASSERT_TRUE(f.Serve([&] {
            return f.session->State() == S::Online && f.session->Polling() &&
                   !f.session->WorkerRunning() && f.view.later.empty();
        }));
        // Both texts are compared whole: the prefix for the kind of error with the path behind it,
        // then the reason. The wait above also needs the session back online and polling, so a
        // refused package must not leave the update state standing.
        EXPECT_EQ(f.view.Boxes(),
                  std::vector<std::string>{"box: " + std::string(PackageErrorPrefix(r.kind)) +
                                           path + " / " + r.reason});
    }
    std::filesystem::remove_all(dir);
}

// ---- keys from every window ---------------------------------------------------

KeyEventValue Key(int key, bool ctrl = false) {
    return {key, ctrl, 0, false};
}

// A key held while its window loses the keyboard is let go there: the
// press it shows ends, so the next key goes out without a latch, and its
// key-up, arriving later or never, does nothing.
TEST(SessionKeys, AKeyHeldAcrossAFocusChangeLeavesNoLatchBehind) {
    struct Row {
        KeyWindow window;
        int key;
    };
    const Row rows[] = {{KeyWindow::Main, 'D'},       {KeyWindow::Main, 'P'},
                        {KeyWindow::Main, 'T'},       {KeyWindow::Main, 'O'},
                        {KeyWindow::FullKeypad, 'D'}, {KeyWindow::FullKeypad, 'O'}};
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        for (const Row& r : rows) {
            const std::string what = std::string(p->programName) + " " + char(r.key) + " in " +
                                     std::to_string(static_cast<int>(r.window));
            SessionFixture f(*p);
            ASSERT_TRUE(f.Online()) << what;
            TerminalSession& s = *f.session;
            // Holding one of these letters already counts as a latch. If the focus change left it
            // standing, the Input below would go out as a combined code, for instance
            // InputDisplay, instead of the plain one.
            s.Keys().Pressed(r.window, Key(r.key));
            ASSERT_NE(s.Keypad().Latch(), ModifierLatch::None) << what << ": shown as held";
            s.Keys().Lost(r.window);
            EXPECT_EQ(s.Keypad().Latch(), ModifierLatch::None) << what;
            EXPECT_FALSE(s.Keypad().Down(Pad::Basic, FrontKey::Display)) << what;
            // Comes to the window later: no key of its own.
            s.Keys().Released(r.window, Key(r.key));
            const std::size_t before = f.Commands().size();
            s.ExecuteKey(FrontKey::Input);
            const auto sent = f.Commands();
            ASSERT_EQ(sent.size(), before + 1) << what;
            EXPECT_EQ(sent.back(), Command(cmd::Input)) << what;
        }
    }
}

TEST(SessionKeys, AFocusChangeEndsOnlyWhatIsHeldAndRunsNothing) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    TerminalSession& s = *f.session;
    // A latch made while the window had the keyboard stays.
    s.Keys().Pressed(KeyWindow::Main, Key('P', true));
    s.Keys().Released(KeyWindow::Main, Key('P', true));
    ASSERT_EQ(s.Keypad().Latch(), ModifierLatch::Power);
    s.Keys().Lost(KeyWindow::Main);
    s.Keys().Lost(KeyWindow::FullKeypad);
    EXPECT_EQ(s.Keypad().Latch(), ModifierLatch::Power);
    // F let go elsewhere asks nothing; an arrow let go elsewhere comes up.
    s.Keys().Pressed(KeyWindow::Main, Key('F'));
    s.Keys().Pressed(KeyWindow::BasicKeypad, Key('U'));
    s.Keys().Lost(KeyWindow::Main);
    s.Keys().Lost(KeyWindow::BasicKeypad);
    EXPECT_EQ(f.view.Count("ask: Do you wish to switch the ORVANT linear off?"), 0);
    EXPECT_FALSE(s.Keypad().Down(Pad::Basic, FrontKey::Tune));
    // A seen F release still asks.
    s.Keys().Pressed(KeyWindow::Main, Key('F'));
    s.Keys().Released(KeyWindow::Main, Key('F'));
    EXPECT_EQ(f.view.Count("ask: Do you wish to switch the ORVANT linear off?"), 1);
}

TEST(SessionKeys, KBringsTheShownKeypadForwardTheFullOneFirst) {
    struct Row {
        bool full, basic;
        const char* raised;  // nullptr: none
    };
    const Row rows[] = {{true, true, "raise full"},
                        {false, true, "raise basic"},
                        {true, false, "raise full"},
                        {false, false, nullptr}};
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        for (const Row& r : rows) {
            SessionFixture f(*p);  // offline: K needs no link
            f.view.shown[0] = r.full;
            f.view.shown[1] = r.basic;
            // K acts on the press, so no release is needed. When both keypads are shown only the
            // full one is raised; with neither shown the log gains no such entry.
            f.session->Keys().Pressed(KeyWindow::Main, Key('K', true));
            std::vector<std::string> raised;
            for (const auto& l : f.view.log)
                if (l.rfind("raise", 0) == 0) raised.push_back(l);
            EXPECT_EQ(raised,
                      r.raised ? std::vector<std::string>{r.raised} : std::vector<std::string>{})
                << p->programName << " " << r.full << r.basic;
        }
    }
}

// While a box, question or dialog is up, no window's key runs an action and
// nothing asks again; the view is told once, however deep the boxes nest.
TEST(SessionModality, NoKeyActionRunsWhileABoxOrQuestionIsUp) {
    struct Row {
        const char* name;
        std::function<void(SessionFixture&, std::function<void()>)> open;
    };
    // Each row opens its dialog in its own way and runs the given action while it is up. Saving
    // needs a frozen display, so that row freezes first and lets go afterwards. The port dialog
    // goes through RunModal directly, because the recording view does not run inModal for it.
    const Row rows[] = {
        {"the OFF question",
         [](SessionFixture& f, std::function<void()> inside) {
             f.view.inModal = std::move(inside);
             f.session->AskOff();
         }},
        {"the save dialog",
         [](SessionFixture& f, std::function<void()> inside) {
             f.session->SetFrozen(true);
             f.view.inModal = std::move(inside);
             f.session->SaveStillImage();
             f.session->SetFrozen(false);
         }},
        {"the update's file dialog",
         [](SessionFixture& f, std::function<void()> inside) {
             f.view.inModal = std::move(inside);
             f.session->LoadUpdate();
         }},
        {"the port dialog",
         [](SessionFixture& f, std::function<void()> inside) { f.session->RunModal(inside); }},
    };
    const std::string question = "ask: Do you wish to switch the ORVANT linear off?";
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        for (const Row& r : rows) {
            const std::string what = std::string(p->programName) + ": " + r.name;
            SessionFixture f(*p);
            ASSERT_TRUE(f.Online()) << what;
            f.view.shown[0] = f.view.shown[1] = true;
            // Set inside the dialog and checked afterwards. If a dialog did not open, the checks
            // in the action would be skipped silently and the row would look as if it had passed.
            bool inside = false, nested = false;
            r.open(f, [&] {
                inside = true;
                TerminalSession& s = *f.session;
                // Both counts are taken with the dialog already open, so its own entry in the log,
                // and the update request sent before the file dialog, are not mistaken for effects
                // of the keys.
                const std::size_t sent = f.Commands().size();
                EXPECT_TRUE(s.ModalUp()) << what;
                const std::size_t logged = f.view.log.size();
                // Both keypads' OFF and INPUT, ON, the typed letter, Ctrl+L, K, F.
                for (FrontKey k : {FrontKey::Off, FrontKey::Off, FrontKey::Input, FrontKey::On})
                    s.ExecuteKey(k);
                s.Typed(U'i');
                for (KeyWindow w : {KeyWindow::Main, KeyWindow::FullKeypad, KeyWindow::BasicKeypad})
                    for (int key : {'L', 'K', 'F'}) {
                        s.Keys().Pressed(w, Key(key, key == 'L'));
                        s.Keys().Released(w, Key(key, key == 'L'));
                    }
                s.RecallKeypad();
                s.AskOff();
                s.LoadUpdate();
                s.SaveStillImage();
                s.Connect();
                // Not run on the spot but put off: nested is still false when the outer dialog
                // closes and turns true once the loop is served.
                s.RunModal([&] { nested = true; });
                // Presses still show: only the keypads are drawn again.
                std::vector<std::string> told;
                for (auto l = f.view.log.begin() + logged; l != f.view.log.end(); ++l)
                    if (l->rfind("lamps", 0) != 0) told.push_back(*l);
                EXPECT_EQ(told, std::vector<std::string>{}) << what << ": nothing asked or raised";
                EXPECT_EQ(f.Commands().size(), sent) << what << ": nothing sent";
                EXPECT_EQ(s.State(), S::Online) << what;
                EXPECT_FALSE(s.WorkerRunning()) << what << ": no ON pulse";
            });
            ASSERT_TRUE(inside) << what;
            EXPECT_FALSE(nested) << what;
            EXPECT_FALSE(f.session->ModalUp()) << what;
            // One true and one false: the calls refused inside must not tell the view again, or it
            // would enable its windows while the outer box is still up.
            EXPECT_EQ(f.view.modal, (std::vector<bool>{true, false})) << what;
            // The dialog asked for meanwhile follows, on its own.
            ASSERT_TRUE(f.Serve([&] { return nested; })) << what;
            EXPECT_EQ(f.view.modal, (std::vector<bool>{true, false, true, false})) << what;
            // Over: the keys work again.
            ASSERT_TRUE(f.Serve([&] { return f.session->Polling(); })) << what;
            f.session->ExecuteKey(FrontKey::Input);
            const auto after = f.Commands();
            ASSERT_FALSE(after.empty()) << what;
            EXPECT_EQ(after.back(), Command(cmd::Input)) << what;
        }
    }
}

// The Connect command from the menu, its shortcut or the start-up request:
// the wait window is placed only when a connect starts.
TEST(SessionConnect, StartsOnlyOfflineAndWithNoBoxUp) {
    for (const ProgramProfile* p : {&UsbProfile(), &SerialProfile()}) {
        SessionFixture f(*p);
        // Offline, but with a dialog up: the request is ignored, and not put off like a dialog, so
        // the Online below makes the first and only connect. Asking again while online must not
        // place or show the wait window either.
        f.session->RunModal([&] { f.session->Connect(); });
        EXPECT_EQ(f.session->State(), S::Offline) << p->programName;
        EXPECT_EQ(f.view.waitPlaced, 0) << p->programName;
        ASSERT_TRUE(f.Online()) << p->programName;
        EXPECT_EQ(f.view.waitPlaced, 1) << p->programName;
        f.session->Connect();
        EXPECT_EQ(f.view.waitPlaced, 1) << p->programName;
        EXPECT_FALSE(f.view.wait.shown) << p->programName;
    }
}

// A box the link asks for while a question is up waits for the question:
// never two at once.
TEST(SessionModality, ABoxDueWhileAQuestionIsUpFollowsIt) {
    SessionFixture f;
    ASSERT_TRUE(f.Online());
    f.view.yes = true;
    f.view.inModal = [&] {
        f.target.link.FailReads(status::IoError);
        ASSERT_TRUE(f.Serve([&] { return f.session->State() == S::Offline; }));
        // One extra pass, which gives the box that is now due its chance to appear. It must not,
        // because the question is still open.
        f.Serve([] { return true; });
        EXPECT_TRUE(f.view.Boxes().empty());
    };
    f.session->AskOff();
    ASSERT_TRUE(f.Serve([&] { return !f.view.Boxes().empty(); }));
    EXPECT_EQ(f.view.Boxes().size(), 1u);
    // Two separate pairs show that the question was closed before the box went up. Nesting would
    // have given a single pair, since the view is told only about the outermost one.
    EXPECT_EQ(f.view.modal, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace linamp
