// A connect that keeps failing says why at once and in its box: the real
// links against what makes them fail, and a scripted link for what a test
// run as root cannot bring about (a refusal by permission).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ChildHolding.h"
#include "FakeFtdiUsb.h"
#include "GuiFixture.h"
#include "PortCases.h"
#include "PtyPeer.h"
#include "Ser2netProcess.h"
#include "TempConfigHome.h"
#include "ui/qt/TWaitForm.h"
#include "ui/qt/programs/SerialProgramLink.h"
#include "ui/qt/programs/UsbProgramLink.h"
#include "link/serial/ComPorts.h"
#include "link/usb/LibFtdiApi.h"

namespace linamp {
namespace {

using test::Eventually;
using test::FakeFtdiUsb;
using test::Settle;

// Notes the bar's position each time the reason line is shown: the worker
// waits in the attempt's hand-off meanwhile, so 3 means "after the first
// attempt, before the second".
class ShownAt : public QObject {
public:
    // The filter goes on before the attempts start, so the first showing is caught. wait_ is a
    // plain reference, so the wait window has to outlive this object; in the test it is declared
    // after the fixture and therefore goes first.
    explicit ShownAt(TWaitForm& wait) : wait_(wait) { wait.stReason->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            bars.push_back(wait_.pbWait->value());
            texts.push_back(wait_.stReason->text());
        }
        // False passes the event on to the label; true would swallow the show event that is being
        // watched.
        return false;
    }
    // Both lists grow together, one entry per showing, so the same index in each describes the
    // same moment.
    std::vector<int> bars;
    QStringList texts;

private:
    TWaitForm& wait_;
};

struct Row {
    const char* name;
    const ProgramProfile& profile;
    // Builds a new link and returns a bare pointer to it; the test's programLink keeps the
    // ownership.
    std::function<ProgramLink*()> link;  // nullptr: the fixture's scripted link
    // Runs once the fixture exists but before Connect is triggered, so it can change the session's
    // settings as well as the fake device.
    std::function<void(test::FormFixture&)> arrange;
    std::string box;
    std::string reason;  // begins so
    std::string mend;    // the second line has it (a node's own mend varies with the machine)
};

// The rows share one set of ports, and each gets its own link and fixture. A row connects, waits
// for the final box, then compares the first reason shown in the wait window with the one in the
// box: both must begin with the same text.
TEST(ConnectReason, EachLastingFailureShowsItsReasonAtOnceAndInTheFinalBox) {
    test::TempConfigHome home;
    test::PortCases ports(home);
    test::PtyPeer shared;
    home.Link(12, shared.SlavePath());
    test::ChildHolding rival(shared.SlavePath());
    // The expected reasons start with the path the number resolves to, so the paths are looked up
    // here instead of being written into the table.
    const std::string missing = ComDevicePath(test::PortCases::kMissing).value();
    const std::string locked = ComDevicePath(test::PortCases::kInUse).value();
    const std::string closeIt = "close that program, then connect again";
    const std::string node = "/dev/bus/usb/001/002";

    // Declared outside the loop because the fixture is handed a bare pointer. The next row's
    // factory replaces the link when the previous fixture is already gone.
    std::unique_ptr<ProgramLink> programLink;
    test::FakeDialogs idBoxes;
    // Points into the fake that the current USB link owns, so it is good until the next factory
    // call replaces that link. The rows capture it by reference and so see the value set last.
    FakeFtdiUsb* usb = nullptr;
    // The link is pointed at the lock directory of the prepared ports, so the "in use by a lock"
    // row depends on the lock set up there and not on the machine's own.
    const auto serial = [&] {
        auto link = std::make_unique<SerialProgramLink>();
        static_cast<SerialLink&>(link->Link()).SetLockDirectory(ports.LockDir().string());
        programLink = std::move(link);
        return programLink.get();
    };
    // Starts from one attached device with the ID AMP1. The rows then spoil one thing: they remove
    // it, hold it, refuse to open it, or ask for AMP9, which does not match.
    const auto usbLink = [&] {
        auto fake = std::make_unique<FakeFtdiUsb>();
        usb = fake.get();
        usb->devices = {{"AMP1"}};
        programLink = std::make_unique<UsbProgramLink>(
            std::make_unique<LibFtdiApi>(std::move(fake), [](const std::string&) {}), idBoxes);
        return programLink.get();
    };
    // n is captured by value, since the returned function runs long after this call has ended.
    const auto com = [](int n) {
        return [n](test::FormFixture& f) { f.form->Session().EditSettings().comId = n; };
    };
    const Row rows[] = {
        {"missing device", SerialProfile(), serial, com(test::PortCases::kMissing),
         "CAN'T OPEN SERIAL LINK...  #[2031]", missing + ": no such device",
         "plug the serial adapter in, or choose another COM port"},
        {"in use by a lock", SerialProfile(), serial, com(test::PortCases::kInUse),
         "CAN'T OPEN SERIAL LINK...  #[2031]",
         locked + ": in use by PID " + std::to_string(::getpid()), closeIt},
        {"held open without a lock", SerialProfile(), serial, com(12),
         "CAN'T OPEN SERIAL LINK...  #[2031]",
         shared.SlavePath() + ": in use by PID " + std::to_string(rival.pid()), closeIt},
        {"no permission", SerialProfile(), nullptr,
         [](test::FormFixture& f) {
             // The two strings are the reason and its remedy; they come back as the first and
             // second line of the box's informative text.
             f.link().SetOpenStatus(status::InvalidHandle,
                                    {"/dev/ttyS1: permission denied", "only root may open it"});
         },
         "CAN'T OPEN SERIAL LINK...  #[2031]", "/dev/ttyS1: permission denied",
         "only root may open it"},
        {"no USB device", UsbProfile(), usbLink, [&](test::FormFixture&) { usb->devices.clear(); },
         "USB DEVICE NOT FOUND...  #[1022]", "no FTDI device is attached",
         "plug the amplifier's USB cable in"},
        {"wrong ID", UsbProfile(), usbLink,
         [](test::FormFixture& f) {
             f.form->Session().EditSettings().ftdiIdEnable = true;
             f.form->Session().EditSettings().ftdiIdString = "AMP9";
         },
         "USB DEVICE NOT FOUND...  #[1022]", "no FTDI device has the ID string 'AMP9'",
         "plug that amplifier in, or acquire the ID of this one again"},
        {"USB device held", UsbProfile(), usbLink,
         [&](test::FormFixture&) { usb->devices[0].portHeld = true; },
         "FT_DEVICE_NOT_OPENED  #[1022]", "the FTDI device " + node + " was not opened", closeIt},
        {"USB no permission", UsbProfile(), usbLink,
         [&](test::FormFixture&) { usb->devices[0].open = FtdiUsb::Result::NoPermission; },
         "FT_DEVICE_NOT_OPENED  #[1022]", node + ": permission denied", "install the udev rule"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The factory runs here, before arrange, so usb already points at this row's fake when
        // arrange changes it.
        test::FormFixture f(r.profile, r.link ? r.link() : nullptr);
        r.arrange(f);
        f.form->show();
        // Has to exist before the connect is triggered, or the first showing of the reason could
        // be missed.
        ShownAt shown(*f.form->WaitForm);
        f.form->actOpen->trigger();
        ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 30000));

        ASSERT_FALSE(shown.bars.empty());
        EXPECT_EQ(shown.bars.front(), 3) << "shown after the first attempt, before the second";
        EXPECT_TRUE(shown.texts.front().startsWith(QString::fromStdString(r.reason)))
            << shown.texts.front().toStdString();
        EXPECT_EQ(shown.bars.size(), 1u) << "one showing while the reason stays the same";

        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        const auto& box = f.dialogs.boxes[0];
        EXPECT_EQ(box.text.toStdString(), r.box);
        const std::string informative = box.informative.toStdString();
        EXPECT_TRUE(informative.starts_with(r.reason)) << informative;
        // The informative text is the reason, a line break, then the remedy. The position is found
        // in the UTF-8 copy but cuts the QString, so it fits as long as the first line is plain
        // ASCII.
        const auto newline = informative.find('\n');
        ASSERT_NE(newline, std::string::npos) << informative;
        const QString mendLine = box.informative.mid(static_cast<int>(newline) + 1);
        EXPECT_TRUE(mendLine.contains(QString::fromStdString(r.mend), Qt::CaseInsensitive))
            << informative;
        f.form->close();
    }
}

// A failure no attempt can mend ends the attempts after the first; one that
// may pass (a device still to come, a server still to start) goes on, and a
// device that turns up meanwhile goes online. Attempts are counted by the
// wait window's bar, 3 a step while it is shown.
TEST(ConnectAttempts, LastingFailuresEndAtOnceAndPassingOnesGoOn) {
    test::TempConfigHome home;
    test::PtyPeer peer;
    // The port after the colon is no number, so trying again cannot help and one attempt must be
    // enough.
    const auto entry = home.Ports() / "com21";
    std::ofstream(entry) << "rfc2217://127.0.0.1:notaport\n";
    const auto later = home.Root() / "later";  // the adapter's node, once it is plugged in
    // The link exists while its target does not: COM22 is mapped, but its device is still to come.
    home.Link(22, later);
    std::ofstream(home.Ports() / "com23")
        << "rfc2217://127.0.0.1:" << test::Ser2netProcess::FreePort() << "\n";

    enum class Then { Box, PlugIn, Escape };
    struct Row {
        const char* name;
        int com;
        Then then;
        std::string box;     // empty: online, no box
        std::string reason;  // the box's informative text begins so
    };
    const Row rows[] = {
        {"a port line that is no address", 21, Then::Box, "CAN'T OPEN SERIAL LINK...  #[2031]",
         entry.string() + ": "},
        {"a number with no device mapping", 200, Then::Box, "CAN'T OPEN SERIAL LINK...  #[2031]",
         "COM200 has no device"},
        {"a mapped device plugged in during the attempts", 22, Then::PlugIn, "", ""},
        {"a refused connection, then Escape", 23, Then::Escape, "PROCESS ABORTED...  #[2031]",
         "127.0.0.1:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SerialProgramLink link;
        test::FormFixture f(SerialProfile(), &link);
        f.form->Session().EditSettings().comId = r.com;
        f.form->show();
        TWaitForm& wait = *f.form->WaitForm;
        // Keeps the highest position seen, so a bar that is set back later does not hide how many
        // attempts were made: 3 is one attempt, 6 two, 9 three.
        int most = 0;
        QObject::connect(wait.pbWait, &QProgressBar::valueChanged,
                         [&](int v) { most = std::max(most, v); });
        f.form->actOpen->trigger();
        if (r.then == Then::Box) {
            ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 10000));
            EXPECT_EQ(most, 3) << "one attempt";
        } else {
            // At 6 two attempts have failed, which proves that the connect goes on after a passing
            // failure before the test steps in.
            ASSERT_TRUE(Eventually([&] { return wait.pbWait->value() >= 6; }, 10000));
            if (r.then == Then::PlugIn) {
                // Completes the chain com22, later, pty while the attempts are running, so the
                // next one finds a device to open.
                std::filesystem::create_symlink(peer.SlavePath(), later);
                ASSERT_TRUE(Eventually([&] { return f.form->Session().IsOnline(); }, 10000));
                EXPECT_GE(most, 9) << "a later attempt opens it";
            } else {
                // The window must be hidden as soon as the key is handled, while the box may come
                // later, when the worker has ended.
                QTest::keyClick(wait.btnAbort, Qt::Key_Escape);
                EXPECT_FALSE(wait.isVisible());
                ASSERT_TRUE(Eventually([&] { return !f.dialogs.boxes.empty(); }, 10000));
                EXPECT_EQ(most, 6) << "the attempt under way moves the hidden bar no more";
            }
        }
        // Leaves time for a second or unwanted box to turn up before the boxes are counted.
        Settle(50);
        if (r.box.empty()) {
            EXPECT_TRUE(f.dialogs.boxes.empty());
        } else {
            ASSERT_EQ(f.dialogs.boxes.size(), 1u);
            EXPECT_EQ(f.dialogs.boxes[0].text.toStdString(), r.box);
            const std::string informative = f.dialogs.boxes[0].informative.toStdString();
            EXPECT_TRUE(informative.starts_with(r.reason)) << informative;
        }
        f.form->close();
    }
}

}  // namespace
}  // namespace linamp
