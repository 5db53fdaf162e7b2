/*
 * Builds the port dialog in code and keeps its readout and device lines in step with the scroll
 * bar. The constructor places the controls, makes the channel for network answers, fills the lines
 * once and then widens the window. Each change of the scroll bar runs sbSetChange, which shows
 * either the lines network_ has for that number or the result of a local probe. A later network
 * answer arrives as a write to reachFd_, which wakes reachNotifier_ and so TakeReachAnswer on the
 * GUI thread. The destructor takes that chain down from the writing end.
 */
#include "ui/qt/programs/TdlgCom.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <utility>

#include "link/serial/ComPorts.h"
#include "session/WindowTexts.h"
#include "ui/qt/widgets/FittedText.h"
#include "ui/qt/widgets/LayoutValues.h"
#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Changes the text colour alone in a copy of the label's palette, so the background the
// constructor gave the readout stays.
void SetTextColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// Steps as a Windows scroll bar does: Right and Down +1, Left and Up -1.
// Qt's horizontal scroll bar steps Left and Right the other way round.
class ComScrollBar : public QScrollBar {
public:
    explicit ComScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Keys listed here are handled whatever modifiers are held; the rest go to QScrollBar.
        static constexpr std::pair<int, SliderAction> kSteps[] = {
            {Qt::Key_Right, SliderSingleStepAdd},  {Qt::Key_Down, SliderSingleStepAdd},
            {Qt::Key_Left, SliderSingleStepSub},   {Qt::Key_Up, SliderSingleStepSub},
            {Qt::Key_PageDown, SliderPageStepAdd}, {Qt::Key_PageUp, SliderPageStepSub},
            {Qt::Key_Home, SliderToMinimum},       {Qt::Key_End, SliderToMaximum},
        };
        for (const auto& [key, action] : kSteps)
            if (event->key() == key) {
                // The slider keeps the value in its range and emits valueChanged only if it moved,
                // so Right at the maximum refreshes nothing.
                triggerAction(action);
                event->accept();
                return;
            }
        QScrollBar::keyPressEvent(event);
    }
};

}  // namespace

TdlgCom::TdlgCom(QWidget* parent) : QDialog(parent) {
    const ComDialogLayout& look = ComDialog();
    setWindowTitle(Text(look.caption));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(RectOf(look.bevel));

    Label1 = new QLabel(Text(look.label.text), this);
    Label1->setObjectName(Text(look.label.name));
    {
        // Right-aligned up to the readout: wide enough for the text in whatever font is in use.
        const Box& b = look.label.box;
        // The right edge stays put and the left edge gives way: with Right() at 100, a box 40 wide
        // and a text of 56, the width becomes 60 and the label starts at 40.
        const int width =
            std::max(b.width, Label1->fontMetrics().horizontalAdvance(Label1->text()) + 4);
        Label1->setGeometry(b.Right() - width, b.top, width, b.height);
        Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    stReadout = new QLabel(this);
    stReadout->setObjectName(Text(look.readout.name));
    stReadout->setGeometry(RectOf(look.readout.box));
    stReadout->setAlignment(Qt::AlignCenter);
    stReadout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the label would not paint the Window colour set just below.
    stReadout->setAutoFillBackground(true);
    {
        QPalette pal = stReadout->palette();
        pal.setColor(QPalette::Window, ColourOf(look.readoutBack));
        stReadout->setPalette(pal);
        stReadout->setFont(FontOf(look.readoutFont));
    }

    sbSet = new ComScrollBar(this);
    sbSet->setObjectName(Text(look.scrollBar.name));
    sbSet->setGeometry(RectOf(look.scrollBar.box));
    sbSet->setRange(0, look.maxPort);
    sbSet->setSingleStep(look.smallStep);
    sbSet->setPageStep(look.largeStep);
    sbSet->setCursor(Qt::PointingHandCursor);
    // A QScrollBar takes no keyboard focus by default; keyPressEvent and the tab order below
    // depend on this.
    sbSet->setFocusPolicy(Qt::StrongFocus);
    Label1->setBuddy(sbSet);

    // What the number opens and what the system says about it, inside the
    // frame under the scroll bar: the device on one line (a long path cut
    // in the middle), the state over up to three, in whatever font is in use.
    QFont small = font();
    small.setPixelSize(look.deviceFont.size);
    const QFontMetrics lines(small);
    stDevice = new QLabel(this);
    stDevice->setObjectName(Text(look.device.name));
    stDevice->setFont(small);
    const Box& device = look.device.box;
    // Exactly one line high and without word wrap, so ShowFitted cuts this text to a single line.
    stDevice->setGeometry(device.left, device.top, device.width, lines.height());
    stDevice->setAlignment(Qt::AlignCenter);

    stDeviceState = new QLabel(this);
    stDeviceState->setObjectName(QStringLiteral("stDeviceState"));
    stDeviceState->setFont(small);
    // Starts on the row after the device line, as QRect::bottom() is the last row inside. Three
    // lines need one height and two spacings: with 12 and 13 that is 38 pixels.
    stDeviceState->setGeometry(device.left, stDevice->geometry().bottom() + 1, device.width,
                               lines.height() + 2 * lines.lineSpacing());
    stDeviceState->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Also selects the branch of ShowFitted that fits a text over several lines.
    stDeviceState->setWordWrap(true);
    // Used below as the first row under the frame, so the frame's last row is three below the
    // state label's.
    const int frameBottom = stDeviceState->geometry().bottom() + 4;
    const Box& bevel = look.bevel;
    // Replaces the designed height set above; left, top and width stay as designed.
    Bevel1->setGeometry(bevel.left, bevel.top, bevel.width, frameBottom - bevel.top);

    // The frame grew for the state's lines: the buttons as far under it, and
    // the dialog's edge as far under them, as designed.
    const int buttonsTop = frameBottom + (look.ok.box.top - bevel.Bottom());
    const int buttonsHeight = look.ok.box.height;
    OKBtn = new QPushButton(Text(look.ok.text), this);
    OKBtn->setObjectName(Text(look.ok.name));
    OKBtn->setGeometry(look.ok.box.left, buttonsTop, look.ok.box.width, buttonsHeight);
    OKBtn->setDefault(true);

    CancelBtn = new QPushButton(Text(look.cancel.text), this);
    CancelBtn->setObjectName(Text(look.cancel.name));
    // Only the left edge and width come from Cancel's own box; top and height are shared with OK
    // to keep both on one row.
    CancelBtn->setGeometry(look.cancel.box.left, buttonsTop, look.cancel.box.width, buttonsHeight);
    setFixedSize(look.client.width,
                 buttonsTop + buttonsHeight + (look.client.height - look.ok.box.Bottom()));

    setTabOrder(sbSet, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(sbSet, &QScrollBar::valueChanged, this, &TdlgCom::sbSetChange);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Non-blocking, so a read with no knock waiting returns at once and cannot stall the GUI
    // thread.
    reachFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reachNotifier_ = new QSocketNotifier(reachFd_, QSocketNotifier::Read, this);
    connect(reachNotifier_, &QSocketNotifier::activated, this, &TdlgCom::TakeReachAnswer);
    // The callback touches no widget, it only adds 1 to the eventfd's counter. The descriptor and
    // its notifier are made first, so a knock has somewhere to go.
    network_ = std::make_unique<NetworkPortLines>([this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(reachFd_, &one, sizeof one);
    });
    // Connecting emits nothing, so the lines for the starting value have to be filled by hand.
    // network_ must exist by now, because sbSetChange asks it first.
    sbSetChange();
    // Last, because it measures the texts and places set above.
    FitWidthToTexts(*this);
}

TdlgCom::~TdlgCom() {
    network_.reset();  // joined before the eventfd it knocks on
    // Deleted by hand so that it stops watching before the descriptor is closed; as a child of the
    // dialog it would otherwise live until after this body.
    delete reachNotifier_;
    ::close(reachFd_);
}

// Reading sets the eventfd's counter back to zero, and several knocks come out as one read: three
// give knocks == 3. Without the read the descriptor would stay readable and the notifier would
// fire again and again.
void TdlgCom::TakeReachAnswer() {
    std::uint64_t knocks = 0;
    [[maybe_unused]] const ssize_t n = ::read(reachFd_, &knocks, sizeof knocks);
    // With no answer to take, the state line keeps what sbSetChange put there; the device line is
    // not touched either way.
    if (const auto state = network_->TakeAnswer())
        ShowFitted(*stDeviceState, QString::fromStdString(*state));
}

void TdlgCom::sbSetChange() {
    const int n = sbSet->value();
    const ComReadout readout = ComReadoutOf(n);
    stReadout->setText(QString::fromStdString(readout.text));
    SetTextColor(stReadout, ColourOf(readout.colour));
    // When network_ has lines for this number, both are shown now and the local probe is skipped.
    // TakeReachAnswer may replace the state later.
    if (const auto lines = network_->For(n)) {
        ShowFitted(*stDevice, QString::fromStdString(lines->device));
        ShowFitted(*stDeviceState, QString::fromStdString(lines->state));
        return;
    }
    // A number without a path still goes through the probe below, so the state line is refreshed
    // for it too.
    const auto device = ComDevicePath(n);
    ShowFitted(*stDevice, device ? QString::fromStdString(*device) : QStringLiteral("(no device)"));
    // A stat and a lock file read: quick enough for the scroll bar's every step.
    ShowFitted(*stDeviceState, QString::fromStdString(PortProbeText(ProbeComPort(n, places_))));
}

}  // namespace linamp
