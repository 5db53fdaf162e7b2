/*
 * Drives the port dialog through its scroll bar and checks the labels that follow it. Each test
 * has its own configuration directory and its own dialog, and writes the port entries it needs, as
 * symlinks or small text files, before selecting their numbers. The readout, device line and local
 * device state are read straight after the value changes. The state of a network port arrives
 * later through the event loop, so those tests serve events until the text appears or five seconds
 * have passed.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <chrono>
#include <fstream>
#include <memory>

#include "PortCases.h"
#include "TempConfigHome.h"
#include "WindowFit.h"
#include "ui/qt/programs/TdlgCom.h"

namespace linamp {
namespace {

class ComDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The platform is read when the application object is built, so it has to be set first. A
        // value already in the environment wins.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, hence the statics.
        static int argc = 1;
        static char name[] = "test_serial";
        static char* argv[] = {name, nullptr};
        // A process can have only one application object, so an existing one is reused. It is left
        // alive for later tests.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    // The widgets Tab visits, in order, starting from the first one.
    QList<QWidget*> TabOrder() const {
        QList<QWidget*> order;
        QWidget* w = dlg_.get();
        // The focus chain is a ring through the dialog itself, so the walk ends on coming back to
        // it. Widgets that do not take focus by Tab, such as plain labels, are passed over.
        while ((w = w->nextInFocusChain()) != dlg_.get()) {
            if (w->focusPolicy() & Qt::TabFocus) order.append(w);
        }
        return order;
    }

    QColor TextColor() const { return dlg_->stReadout->palette().color(QPalette::WindowText); }

    test::TempConfigHome home_;  // before the dialog: it reads the ports directory
    // Members are destroyed in reverse order, so the dialog is gone before its ports directory is
    // deleted. Keep the two in this order.
    std::unique_ptr<TdlgCom> dlg_ = std::make_unique<TdlgCom>();
};

TEST_F(ComDialogTest, FormHasItsCaptionSizeAndControls) {
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Linamp_232: Virtual Com Port "));
    EXPECT_GE(dlg_->height(), 160);
    test::ExpectTitleAndTextsFit(*dlg_, 218);
    EXPECT_EQ(dlg_->Label1->text(), QStringLiteral("&COM Port:"));
    // The buddy is what makes the "&" in the caption work: Alt+C moves the focus to the scroll
    // bar.
    EXPECT_EQ(dlg_->Label1->buddy(), dlg_->sbSet);
    EXPECT_EQ(dlg_->OKBtn->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg_->OKBtn->isDefault());
    EXPECT_EQ(dlg_->CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dlg_->sbSet->orientation(), Qt::Horizontal);
    EXPECT_EQ(dlg_->sbSet->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(dlg_->stReadout->alignment(), Qt::AlignCenter);
    EXPECT_EQ(dlg_->stReadout->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(dlg_->stReadout->font().bold());
    EXPECT_EQ(dlg_->stReadout->font().pixelSize(), 13);
    EXPECT_EQ(TabOrder(), (QList<QWidget*>{dlg_->sbSet, dlg_->OKBtn, dlg_->CancelBtn}));
}

TEST_F(ComDialogTest, ScrollBarCoversZeroTo256AndClampsOutsiders) {
    QScrollBar* sb = dlg_->sbSet;
    // Values outside the range are pulled to the nearer end and not refused: 257 gives 256 and -1
    // gives 0.
    const struct {
        int set;
        int position;
    } cases[] = {{0, 0}, {7, 7}, {256, 256}, {257, 256}, {100000, 256}, {-1, 0}, {-70000, 0}};
    for (const auto& c : cases) {
        sb->setValue(c.set);
        EXPECT_EQ(sb->value(), c.position) << "set " << c.set;
    }
}

TEST_F(ComDialogTest, StepsAreOneAndSixteen) {
    QScrollBar* sb = dlg_->sbSet;
    sb->setValue(0);
    sb->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(sb->value(), 16);
    EXPECT_EQ(dlg_->stReadout->text(), QStringLiteral("COM16"));
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(sb->value(), 17);
    // A page step is cut at the end of the range: 250 + 16 would be 266 and stops at 256. One page
    // back from there is 240, not 250.
    sb->setValue(250);
    sb->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(sb->value(), 256);
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(dlg_->stReadout->text(), QStringLiteral("COM256"));
    sb->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(sb->value(), 240);
}

TEST_F(ComDialogTest, KeysStepTheNumberAsOnWindows) {
    // Right and Down add one, Left and Up take one away. A page is 16: 7 goes down to 23, while
    // Page Up from 7 would give -9 and stops at 0.
    const struct {
        Qt::Key key;
        int from, to;
    } cases[] = {
        {Qt::Key_Right, 7, 8},     {Qt::Key_Down, 7, 8},      {Qt::Key_Left, 7, 6},
        {Qt::Key_Up, 7, 6},        {Qt::Key_PageDown, 7, 23}, {Qt::Key_PageUp, 20, 4},
        {Qt::Key_PageUp, 7, 0},    {Qt::Key_Home, 7, 0},      {Qt::Key_End, 7, 256},
        {Qt::Key_Right, 256, 256}, {Qt::Key_Left, 0, 0},
    };
    for (const auto& c : cases) {
        dlg_->sbSet->setValue(c.from);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // The event goes straight to the scroll bar, so the dialog needs neither to be shown nor
        // to have the focus.
        QApplication::sendEvent(dlg_->sbSet, &press);
        EXPECT_EQ(dlg_->sbSet->value(), c.to) << c.key << " from " << c.from;
        EXPECT_EQ(dlg_->stReadout->text(), c.to ? QStringLiteral("COM%1").arg(c.to) : "NONE");
    }
}

TEST_F(ComDialogTest, ReadoutShowsThePortInLimeAndNoneInYellow) {
    const QColor lime(0x00, 0xFF, 0x00), yellow(0xFF, 0xFF, 0x00);
    EXPECT_EQ(dlg_->stReadout->text(), QStringLiteral("NONE")) << "fresh dialog";
    EXPECT_EQ(TextColor(), yellow);
    // The order matters: 1 comes after 0, so the colour has to return to lime once NONE has turned
    // it yellow.
    const struct {
        int n;
        const char* text;
        QColor color;
    } cases[] = {{7, "COM7", lime}, {0, "NONE", yellow}, {1, "COM1", lime}, {256, "COM256", lime}};
    for (const auto& c : cases) {
        dlg_->sbSet->setValue(c.n);
        EXPECT_EQ(dlg_->stReadout->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(TextColor(), c.color) << c.text;
    }
}

TEST_F(ComDialogTest, DeviceLineNamesTheDeviceBehindTheNumber) {
    // A plain file will do, since only the path behind the link is compared.
    const auto device = home_.Root() / "amp";
    std::ofstream(device).put('x');
    home_.Link(3, device);
    // Number 3 has an entry in the ports directory and shows its target. The others have none: 1,
    // 33 and 96 fall back to built-in device names, while 0 and 97 have no device.
    const struct {
        int n;
        QString text;
    } cases[] = {
        {0, QStringLiteral("(no device)")},
        {1, QStringLiteral("/dev/ttyS0")},
        {33, QStringLiteral("/dev/ttyUSB0")},
        {96, QStringLiteral("/dev/ttyACM31")},
        {97, QStringLiteral("(no device)")},
        {3, QString::fromStdString(std::filesystem::canonical(device).string())},
    };
    for (const auto& c : cases) {
        dlg_->sbSet->setValue(c.n);
        // The full text is the tool tip; long paths are shortened on screen.
        EXPECT_EQ(dlg_->stDevice->toolTip(), c.text) << c.n;
    }
    dlg_->sbSet->setValue(1);
    EXPECT_EQ(dlg_->stDevice->text(), QStringLiteral("/dev/ttyS0"));
}

TEST_F(ComDialogTest, DeviceStateLineSaysWhatTheSystemSaysAsTheNumberChanges) {
    test::PortCases ports(home_);
    // The probe places are set before the first number is chosen, so each state below comes from
    // the prepared cases and not from the machine's own devices.
    dlg_->SetProbePlaces(ports.Places());
    // The holder's program name and the node's mend vary with the machine.
    const QString inUse = QStringLiteral("in use by PID %1 (").arg(::getpid());
    // Rows marked as prefix compare only the start of the text, because the rest differs between
    // machines. Number 0 has to clear the line, and the in-use case comes again after it to show
    // that the line fills up once more.
    const struct {
        int n;
        QString text;
        bool prefix;
    } cases[] = {
        {test::PortCases::kMissing, QStringLiteral("missing"), false},
        {test::PortCases::kNoPermission, QStringLiteral("no permission (only "), true},
        {test::PortCases::kInUse, inUse, true},
        {test::PortCases::kFound, QStringLiteral("found"), false},
        {0, QString(), false},
        {test::PortCases::kInUse, inUse, true},
    };
    for (const auto& c : cases) {
        dlg_->sbSet->setValue(c.n);
        const QString shown = dlg_->stDeviceState->text();
        if (c.prefix) {
            EXPECT_TRUE(shown.startsWith(c.text)) << c.n << ": " << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text) << c.n;
        }
    }
}

// A port on the network: its address, and what a connect found, told after
// the fact so the scroll bar never waits on the network.
TEST_F(ComDialogTest, ANetworkPortShowsItsAddressAndWhetherItsServerAnswers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, so the system picks a free one, which getsockname then reports. A
    // fixed number could already be taken on the machine.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // Nothing here calls accept: the kernel completes connections to a listening socket by itself,
    // and that is enough for "reachable".
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    const std::string open = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    std::ofstream(home_.Ports() / "com20") << "rfc2217://" << open << "\n";
    std::ofstream(home_.Ports() / "com21") << "rfc2217://127.0.0.1:1\n";  // nobody listens there
    // Without a port there is no address to show, so the device line gives the path of the entry
    // file and the state says how to write it.
    std::ofstream(home_.Ports() / "com22") << "rfc2217://127.0.0.1\n";

    const struct {
        int n;
        QString device, state;
    } cases[] = {
        {20, QString::fromStdString("network: " + open), QStringLiteral("reachable")},
        {21, QStringLiteral("network: 127.0.0.1:1"), QStringLiteral("refused")},
        {22, QString::fromStdString("network: " + (home_.Ports() / "com22").string()),
         QStringLiteral("no port: write rfc2217://HOST:PORT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        dlg_->sbSet->setValue(c.n);
        // The address is checked at once, before any events are served; only the state has to wait
        // for the connect.
        EXPECT_EQ(dlg_->stDevice->toolTip(), c.device);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The loop ends early on the right text. When time runs out, the check below fails and
        // prints what was shown.
        while (dlg_->stDeviceState->text() != c.state && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(dlg_->stDeviceState->text(), c.state);
    }
    // A late answer for a port no longer shown changes nothing.
    dlg_->sbSet->setValue(20);
    // Selecting 1 right after 20, with no events served in between, leaves the answer for 20 still
    // to be delivered. The rounds of event handling below give it the chance to arrive.
    dlg_->sbSet->setValue(1);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dlg_->stDevice->toolTip(), QStringLiteral("/dev/ttyS0"));
    // Only "reachable" is ruled out, because the state of /dev/ttyS0 depends on the machine.
    EXPECT_NE(dlg_->stDeviceState->text(), QStringLiteral("reachable"));
    ::close(listener);
}

// Where a text stands and how it shows: inside the frame and the dialog,
// and either whole in its label's lines or cut in the middle, with the whole
// text as the tool tip.
void ExpectWholeOrCutInTheMiddle(const TdlgCom& dlg, const QLabel* label, const QString& whole) {
    const std::string what = label->objectName().toStdString() + ": " + whole.toStdString();
    // Geometry is relative to the parent widget, so these checks hold only while the labels and
    // the frame are direct children of the dialog.
    EXPECT_TRUE(dlg.Bevel1->geometry().contains(label->geometry())) << what;
    EXPECT_TRUE(dlg.rect().contains(label->geometry())) << what;
    const QString shown = label->text();
    const QFontMetrics fm = label->fontMetrics();
    const QRect room = label->contentsRect();
    // A wrapping label is measured at its real width with 10000 pixels of height to grow into, so
    // the result is the height the text needs. Other labels are measured as a single line.
    const QRect need = label->wordWrap() ? fm.boundingRect(QRect(0, 0, room.width(), 10000),
                                                           Qt::TextWordWrap, shown)
                                         : QRect(0, 0, fm.horizontalAdvance(shown), fm.height());
    EXPECT_LE(need.width(), room.width()) << what;
    EXPECT_LE(need.height(), room.height()) << what;
    if (shown == whole) return;
    // U+2026 marks the cut. For "abcdefgh" shown as "abc…gh" the cut is at 3: "abc" must start the
    // whole text and "gh", from position 4, must end it. A cut at 0 fails, as no beginning would
    // be left.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << what << " shows " << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(cut))) << shown.toStdString();
    EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1))) << shown.toStdString();
    EXPECT_LT(cut + 1, shown.size()) << "the end stays in sight: " << shown.toStdString();
    EXPECT_EQ(label->toolTip(), whole);
}

TEST_F(ComDialogTest, EveryLineSitsInsideTheFrameWholeOrCutInTheMiddle) {
    auto deep = home_.Root();
    // Six names of 25 characters, each with its separator, add 156 characters to the path, so it
    // should be too long for one line of the dialog.
    for (int i = 0; i < 6; ++i) deep /= "a-folder-with-a-long-name";
    std::filesystem::create_directories(deep);
    std::ofstream(deep / "amp").put('x');
    home_.Link(7, deep / "amp");
    const std::string bad = (home_.Ports() / "com5").string();
    std::ofstream(bad) << "rfc2217://127.0.0.1:notaport\n";
    std::ofstream(home_.Ports() / "com6") << "rfc2217://127.0.0.1:1\n";  // nobody listens there
    // The '!' makes the host invalid, and the reason quotes the host, so 120 letters make it long
    // enough to need cutting.
    const std::string host(120, 'h');
    std::ofstream(home_.Ports() / "com8") << "rfc2217://" << host << "!:1\n";
    // An empty state means that the text comes from the system and cannot be fixed here; that row
    // skips the wait and takes whatever the tool tip says.
    const struct {
        const char* what;
        int n;
        QString device, state;
    } cases[] = {
        {"a network port", 6, "network: 127.0.0.1:1", "refused"},
        {"a bad network entry", 5, QString::fromStdString("network: " + bad),
         "the port 'notaport' is not a number from 1 to 65535"},
        {"a long device path",
         7,
         QString::fromStdString(std::filesystem::canonical(deep / "amp").string()),
         {}},
        {"a reason longer than three lines", 8,
         QString::fromStdString("network: " + (home_.Ports() / "com8").string()),
         QString::fromStdString("'" + host + "!' is no host name or address")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg_->sbSet->setValue(c.n);
        if (!c.state.isEmpty()) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // The wait watches the tool tip and not the label, because the label may show a
            // shortened text that never equals the expected one.
            while (dlg_->stDeviceState->toolTip() != c.state &&
                   std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const QString state =
            c.state.isEmpty() ? dlg_->stDeviceState->toolTip() : c.state;  // the system's own
        // Stops here if the system gave no state, since an empty text would pass the layout checks
        // without testing anything.
        ASSERT_FALSE(state.isEmpty());
        ExpectWholeOrCutInTheMiddle(*dlg_, dlg_->stDevice, c.device);
        ExpectWholeOrCutInTheMiddle(*dlg_, dlg_->stDeviceState, state);
        ExpectWholeOrCutInTheMiddle(*dlg_, dlg_->stReadout, QStringLiteral("COM%1").arg(c.n));
        ExpectWholeOrCutInTheMiddle(*dlg_, dlg_->Label1, dlg_->Label1->text());
        for (const QWidget* button : {dlg_->OKBtn, dlg_->CancelBtn}) {
            // bottom() is the last pixel row inside the frame, so a greater y means that the
            // button starts wholly below it.
            EXPECT_GT(button->y(), dlg_->Bevel1->geometry().bottom());
            EXPECT_TRUE(dlg_->rect().contains(button->geometry()));
        }
    }
}

TEST_F(ComDialogTest, ButtonsCloseWithOkOrCancel) {
    dlg_->show();
    dlg_->OKBtn->click();
    EXPECT_EQ(dlg_->result(), QDialog::Accepted);
    // The first click closed the dialog, so it is shown again. Getting Rejected after Accepted
    // shows that the second click replaced the earlier result.
    dlg_->show();
    dlg_->CancelBtn->click();
    EXPECT_EQ(dlg_->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace linamp
