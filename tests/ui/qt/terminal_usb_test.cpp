// Linamp_USB end to end: the main window on the real USB link and the
// simulated-device backend, talking to `ampsim --usb` in a child process.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <mutex>

#include "Amplifier.h"
#include "Clock.h"
#include "ScreenComposer.h"
#include "SimFixture.h"
#include "ui/qt/THelpDlg.h"
#include "ui/qt/programs/TdlgPreferences.h"
#include "ui/qt/keypad/TKeyForm.h"
#include "link/CheckStatus.h"
#include "link/usb/SimFtdiApi.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FormFixture;
using test::Settle;
using test::SimFixture;
using test::SimProcess;
namespace fs = std::filesystem;

// The simulated backend with every call's name noted, to see the order of
// the link-loss calls.
class NotingFtdi : public FtdiApi {
public:
    // The directory is the meeting point with the simulator process, so it must be the one under
    // the fixture's home.
    explicit NotingFtdi(fs::path dir) : api_(std::move(dir)) {}
    // Returns a copy made under the lock, because the poll thread may add to the list while a test
    // looks at it.
    std::vector<std::string> Ops() const {
        std::lock_guard lock(mutex_);
        return ops_;
    }

    LinkStatus OpenByIndex(std::uint32_t i, FtdiHandle& h) override {
        return Note("OpenByIndex", api_.OpenByIndex(i, h));
    }
    LinkStatus OpenBySerial(const std::string& s, FtdiHandle& h) override {
        return Note("OpenBySerial", api_.OpenBySerial(s, h));
    }
    // Passed on without a note, since it only reports on an open that has been noted already.
    OpenFailure LastOpenFailure() const override { return api_.LastOpenFailure(); }
    // The set-up, line and device-list calls go straight through. Ops therefore holds just the
    // opens, purges, reads, writes, closes and port cycles, and lists of them can be compared
    // whole.
    LinkStatus SetResetPipeRetryCount(FtdiHandle h, std::uint32_t c) override {
        return api_.SetResetPipeRetryCount(h, c);
    }
    LinkStatus ResetDevice(FtdiHandle h) override { return api_.ResetDevice(h); }
    LinkStatus SetBaudRate(FtdiHandle h, std::uint32_t b) override { return api_.SetBaudRate(h, b); }
    LinkStatus SetDataCharacteristics(FtdiHandle h, std::uint8_t w, std::uint8_t s,
                                      std::uint8_t p) override {
        return api_.SetDataCharacteristics(h, w, s, p);
    }
    LinkStatus SetFlowControl(FtdiHandle h, std::uint16_t m, std::uint8_t on,
                              std::uint8_t off) override {
        return api_.SetFlowControl(h, m, on, off);
    }
    LinkStatus SetTimeouts(FtdiHandle h, std::uint32_t r, std::uint32_t w) override {
        return api_.SetTimeouts(h, r, w);
    }
    LinkStatus SetDtr(FtdiHandle h) override { return api_.SetDtr(h); }
    LinkStatus ClrDtr(FtdiHandle h) override { return api_.ClrDtr(h); }
    LinkStatus SetRts(FtdiHandle h) override { return api_.SetRts(h); }
    LinkStatus ClrRts(FtdiHandle h) override { return api_.ClrRts(h); }
    LinkStatus Purge(FtdiHandle h, std::uint32_t m) override { return Note("Purge", api_.Purge(h, m)); }
    LinkStatus Read(FtdiHandle h, std::uint8_t* b, std::uint32_t n, std::uint32_t& got) override {
        return Note("Read", api_.Read(h, b, n, got));
    }
    LinkStatus Write(FtdiHandle h, const std::uint8_t* b, std::uint32_t n,
                     std::uint32_t& w) override {
        return Note("Write", api_.Write(h, b, n, w));
    }
    // Returns no status, so there is nothing to note.
    void SetIoCancelled(FtdiHandle h, bool c) override { api_.SetIoCancelled(h, c); }
    LinkStatus Close(FtdiHandle h) override { return Note("Close", api_.Close(h)); }
    LinkStatus CyclePort(FtdiHandle h) override { return Note("CyclePort", api_.CyclePort(h)); }
    LinkStatus CreateDeviceInfoList(std::uint32_t& n) override {
        return api_.CreateDeviceInfoList(n);
    }
    LinkStatus GetDeviceInfoDetail(std::uint32_t i, std::uint32_t& f, std::string& s) override {
        return api_.GetDeviceInfoDetail(i, f, s);
    }

private:
    // The forwarded call is an argument, so it has finished before this body starts. Calls are
    // thus noted in the order they end, and the lock is never held during a read that waits for
    // its time-out.
    LinkStatus Note(const char* op, LinkStatus st) {
        std::lock_guard lock(mutex_);
        // Failures are what a link loss is made of: note them with their status.
        ops_.push_back(st == status::Ok ? std::string(op) : std::string(op) + " " + std::to_string(st));
        return st;
    }
    SimFtdiApi api_;
    // Mutable, so that the const Ops can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> ops_;
};

// Each test starts one or more simulated devices, known by serial number, then builds a window
// over a noting backend. The window takes ownership of that backend; ftdi_ merely looks into it
// and follows the newest window.
class TerminalOverUsb : public ::testing::Test {
protected:
    // A simulated device; its frames are logged to sim_.LogOf(serial).
    SimProcess& StartSim(const std::string& serial, std::vector<std::string> extra = {}) {
        return sim_.StartSim(std::move(extra), serial);
    }

    // By default the ID switch is off and the ON pulse lasts 50 ms, which keeps tests that don't
    // power the amplifier on short.
    FormFixture& Form(bool idEnable = false, const std::string& id = {},
                      std::chrono::milliseconds pulse = std::chrono::milliseconds(50)) {
        auto api = std::make_unique<NotingFtdi>(sim_.Home() / "Kavro" / "ftdi");
        // The raw pointer is taken before the move hands the backend over. Every call makes a new
        // backend, so the noted calls start empty with each window.
        ftdi_ = api.get();
        return sim_.Window(
            {.pulseLength = pulse, .idEnable = idEnable, .id = id, .ftdi = std::move(api)});
    }

    SimFixture sim_{test::Transport::Usb};
    // Bound to a part of sim_, which must therefore be declared first.
    test::FakeDialogs& idBoxes_ = sim_.LinkDialogs();  // the ID dialog's own boxes
    // Null until Form has been called, and good only as long as the window that owns the backend.
    NotingFtdi* ftdi_ = nullptr;
};

TEST_F(TerminalOverUsb, ConnectSendsNormalOperationFirstAndDrawsTheAmplifiersScreen) {
    StartSim("AMP01");
    FormFixture& f = Form();
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));

    const auto commands = sim_.Logged("AMP01");
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "command 65 normal operation");
    EXPECT_EQ(commands[1], "command 80 query");

    // The reference: the same amplifier, freshly on, composed in this process
    // and drawn in the online colours.
    ampsim::ManualClock clock;
    // The manual clock does not run by itself, so the composed screen does not depend on how long
    // the test takes.
    ampsim::Amplifier amp(clock);
    const ampsim::Screen screen = ampsim::ScreenComposer::Compose(amp);
    ScreenFrame reference;
    // The screen's data and its status byte are kept apart in the frame, so both have to be copied
    // for the drawing to match.
    std::copy(screen.data.begin(), screen.data.end(), reference.ReceiveBuffer.begin());
    reference.StatusByte = screen.status;
    LcdBitmap expected;
    expected.SetColors(UsbProfile().onlineBackColor, UsbProfile().foreColor);
    expected.ClearDisplay();
    expected.DrawScreenFrame(reference);
    EXPECT_EQ(0, std::memcmp(expected.Bits(), f.form->Bitmap()->Bits(),
                             LcdBitmap::Stride * LcdBitmap::Height));
    EXPECT_EQ(f.form->PanelText(0), "ON-LINE");
    EXPECT_EQ(f.form->PanelText(4), "USB_ID: Not enabled");
    EXPECT_TRUE(f.form->actLoadUpdate->isEnabled());
    EXPECT_TRUE(f.dialogs.boxes.empty());
    // The window keeps its caption; the About box says which devices are in use.
    EXPECT_EQ(f.form->windowTitle().toStdString(), UsbProfile().mainCaption);
    // The label is found by its object name, and findChild gives null when there is none, hence
    // the check before its text is read.
    const auto* note = f.form->HelpDlg->findChild<QLabel*>("LinkNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Simulated USB devices are in use.");
}

TEST_F(TerminalOverUsb, IdAddressingOpensTheDeviceWithThatSerialOrTheFirstOne) {
    // Two devices: index 0 is AMP01, the first serial in the list.
    StartSim("AMP01");
    StartSim("AMP02");
    struct Case {
        bool enable;
        std::string id;
        const char* opened;  // nullptr: none, and a box
    };
    // In order: the switch on with a listed serial opens that device; on with no string it falls
    // back to the first; off it ignores the string, so AMP02 still gives AMP01; and an unknown
    // serial opens nothing.
    const Case cases[] = {
        {true, "AMP02", "AMP02"},
        {true, "", "AMP01"},
        {false, "AMP02", "AMP01"},
        {true, "NOSUCH", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The two simulators run through all the cases and their logs keep growing. Only growth
        // since this point tells which device the current case talked to.
        const std::size_t before1 = sim_.Logged("AMP01").size();
        const std::size_t before2 = sim_.Logged("AMP02").size();
        FormFixture& f = Form(c.enable, c.id);
        f.form->actOpen->trigger();
        if (c.opened == nullptr) {
            // The box comes after the last of many attempts, so this wait is given 30 seconds.
            ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 30000));
            EXPECT_EQ(f.dialogs.boxes[0].text, "USB DEVICE NOT FOUND...  #[1022]");
            EXPECT_EQ(f.dialogs.boxes[0].informative,
                      "no simulated FTDI device has the ID string 'NOSUCH' (served: AMP01, "
                      "AMP02).\nStart ampsim --usb NOSUCH, or acquire the ID again.");
            EXPECT_FALSE(f.form->Session().IsOnline());
            EXPECT_TRUE(f.form->actOpen->isEnabled());
            int opens = 0;
            // A failed open has its status after the name, so the start of the entry is compared.
            // An unknown serial is tried 100 times before the window gives up.
            for (const auto& op : ftdi_->Ops()) opens += op.starts_with("OpenBySerial");
            EXPECT_EQ(opens, 100);
        } else {
            ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
            // Both logs are checked, so the case also fails if the other device hears anything.
            const bool on1 = sim_.Logged("AMP01").size() > before1;
            const bool on2 = sim_.Logged("AMP02").size() > before2;
            EXPECT_EQ(on1, std::string(c.opened) == "AMP01");
            EXPECT_EQ(on2, std::string(c.opened) == "AMP02");
            EXPECT_TRUE(f.dialogs.boxes.empty());
            // Frees the device, since the next case may need to open the same one.
            f.form->actClose->trigger();
        }
    }
}

TEST_F(TerminalOverUsb, IdDialogAcquiresTheSerialAndRefusesADeviceOpenElsewhere) {
    SimProcess& sim = StartSim("AMP77");
    struct Case {
        bool elsewhere;
        const char* kind;
        const char* startOfText;
    };
    const Case cases[] = {
        {false, "info", "USB_ID string [AMP77] has been\ncorrectly acquired"},
        {true, "error", "Data acquisition error thru the USB data-link.\n"},
    };
    for (const Case& c : cases) {
        sim.Say(c.elsewhere ? "elsewhere on" : "elsewhere off");
        // The simulator answers each setting with a line. Reading it makes sure the new state
        // holds before the dialog asks for the device, and leaves no old line for the next round.
        ASSERT_EQ(sim.Line(), "ok");
        FormFixture& f = Form();
        // These boxes belong to the fixture and outlast a single window, so the first case's box
        // would otherwise be counted in the second.
        idBoxes_.boxes.clear();
        // Stands in for the modal run of the dialog: it shows it, clicks Acquire, ends it with OK
        // and returns the same result to the window. The cast holds because the action triggered
        // below opens this dialog.
        f.dialogs.onExec = [&](QDialog& d) {
            auto& dlg = static_cast<TdlgPreferences&>(d);
            dlg.show();
            dlg.btnAcquire->click();
            dlg.done(QDialog::Accepted);
            return QDialog::Accepted;
        };
        f.form->actConfigureConnection->trigger();
        ASSERT_EQ(idBoxes_.boxes.size(), 1u);
        EXPECT_EQ(idBoxes_.boxes[0].kind, c.kind);
        EXPECT_TRUE(idBoxes_.boxes[0].text.startsWith(c.startOfText))
            << idBoxes_.boxes[0].text.toStdString();
        // OK was pressed in both cases. After a failed acquisition the switch must still be off,
        // so that no later connect goes looking for a serial that was never read.
        EXPECT_EQ(f.form->Settings().ftdiIdEnable, !c.elsewhere);
        EXPECT_EQ(f.form->PanelText(4), c.elsewhere ? "USB_ID: Not enabled" : "USB_ID: [AMP77]");
        if (!c.elsewhere) {
            // The acquired serial is what the next connect opens.
            ASSERT_TRUE(f.Connect());
            ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
            EXPECT_NE(std::find(ftdi_->Ops().begin(), ftdi_->Ops().end(), "OpenBySerial"),
                      ftdi_->Ops().end());
            f.form->actClose->trigger();
        } else {
            // And a device held elsewhere is not taken over by a connect either.
            f.form->actOpen->trigger();
            // The connect keeps trying a held device before it reports it, so this wait is long as
            // well.
            ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 30000));
            EXPECT_EQ(f.dialogs.boxes[0].text, "FT_DEVICE_NOT_OPENED  #[1022]");
            EXPECT_EQ(f.dialogs.boxes[0].informative,
                      "the simulated device AMP77 is held by another program.\nClose that "
                      "program, then connect again.");
        }
    }
}

TEST_F(TerminalOverUsb, DeviceVanishingCyclesThePortClosesItAndShowsOneBox) {
    SimProcess& sim = StartSim("AMP01");
    FormFixture& f = Form();
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
    sim.Say("fault hangup");
    ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }));
    // Gives a second box the chance to appear before the count.
    Settle(300);
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    const QString text = f.dialogs.boxes[0].text;
    EXPECT_TRUE(text.startsWith("FATAL ERROR ON USB LINK...  #[")) << text.toStdString();
    EXPECT_FALSE(f.form->Session().IsOnline());
    EXPECT_EQ(f.form->PanelText(0), "OFF-LINE");
    EXPECT_TRUE(f.form->actOpen->isEnabled());

    // After the failing call: CyclePort, then Close, and nothing else.
    const auto ops = ftdi_->Ops();
    // The first noted call that ended with status 4 is where the loss was met. It may be a read, a
    // write or a purge, depending on where the poll stood, so the name is left open.
    const auto failed = std::find_if(ops.begin(), ops.end(),
                                     [](const std::string& op) { return op.ends_with(" 4"); });
    ASSERT_NE(failed, ops.end());
    // Compared up to the end of the list: a read or write tried after the loss, or a second close,
    // would show up here and fail.
    EXPECT_EQ(std::vector<std::string>(failed + 1, ops.end()),
              (std::vector<std::string>{"CyclePort", "Close"}));

    // The device is back on the bus: connect again.
    ASSERT_EQ(sim.LineStartingWith("usb: ").empty(), false);
    ASSERT_TRUE(f.Connect());
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }));
}

TEST_F(TerminalOverUsb, OnPulsePowersTheAmplifierOn) {
    SimProcess& sim = StartSim("AMP01", {"--off"});
    // Uses a full 1000 ms pulse in place of the 50 ms default, because here the simulated
    // amplifier has to react to it.
    FormFixture& f = Form(false, {}, std::chrono::milliseconds(1000));
    ASSERT_TRUE(f.Connect());  // an amplifier that is off is silent, not missing
    Settle(200);
    EXPECT_FALSE(f.form->KeyForm->stON->Lit());
    f.form->Key(FrontKey::On)->trigger();
    // The wait must cover the pulse itself, the amplifier coming up and the next answered poll,
    // hence 8 seconds.
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }, 8000));
    sim.Say("status");
    EXPECT_EQ(sim.LineStartingWith("power: "), "power: on");
    // Looks at the lines after the pulse: they must be back at this level, not left as they were
    // during it.
    EXPECT_EQ(sim.LineStartingWith("lines: "), "lines: DTR set, RTS clear");
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

TEST_F(TerminalOverUsb, SilentAmplifierReadReturnsAfterTheReadTimeoutWithNothing) {
    SimProcess& sim = StartSim("AMP01");
    sim.Say("fault silent");
    ASSERT_EQ(sim.Line(), "ok");
    // The first half drives a link directly, without a window, so that one read can be timed. The
    // backend is declared before the link that uses it and so is destroyed after it.
    SimFtdiApi api(sim_.Home() / "Kavro" / "ftdi");
    UsbLink link(api);
    ASSERT_EQ(link.Open(), status::Ok);
    const StatusChecker checker(UsbProfile());
    // The link is configured after the open and before any traffic, since the time-outs set here
    // are what the read below is measured against.
    link.Configure(checker);
    std::uint32_t n = 0;
    ASSERT_EQ(link.Write(kQueryFrame.data(), kQueryFrame.size(), n), status::Ok);
    EXPECT_EQ(n, kQueryFrame.size());
    std::uint8_t header[3];
    // Starts at a value the read can't give for a 3-byte request, so the zero checked below must
    // have been written by the call.
    std::uint32_t got = 99;
    const auto start = std::chrono::steady_clock::now();
    // A time-out is a good status with no bytes, not an error. This is what lets the window tell a
    // silent amplifier from a lost link.
    EXPECT_EQ(link.Read(header, 3, got), status::Ok);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, 0u);
    // The read must wait its full 1200 ms and not come back early. The upper bound of 6200 ms
    // leaves 5 seconds for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1200));
    EXPECT_LT(waited, std::chrono::milliseconds(1200 + 5000)) << "waited for more than the timeout";

    // The window: blank in the online colour, no box, still online.
    link.Close();
    FormFixture& f = Form();
    ASSERT_TRUE(f.Connect());
    // Longer than the 1200 ms read time-out, so at least one exchange has had time to end
    // unanswered.
    Settle(1500);
    EXPECT_TRUE(f.form->Session().IsOnline());
    EXPECT_FALSE(f.form->KeyForm->stON->Lit());
    EXPECT_FALSE(f.form->actLoadUpdate->isEnabled());
    EXPECT_TRUE(f.dialogs.boxes.empty());
    sim.Say("fault none");
    ASSERT_TRUE(Eventually([&] { return f.form->KeyForm->stON->Lit(); }, 5000));
}

}  // namespace
}  // namespace linamp
