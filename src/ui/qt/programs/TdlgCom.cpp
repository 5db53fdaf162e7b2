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
#include "ui/qt/widgets/FittedText.h"
#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

namespace {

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
        static constexpr std::pair<int, SliderAction> kSteps[] = {
            {Qt::Key_Right, SliderSingleStepAdd},  {Qt::Key_Down, SliderSingleStepAdd},
            {Qt::Key_Left, SliderSingleStepSub},   {Qt::Key_Up, SliderSingleStepSub},
            {Qt::Key_PageDown, SliderPageStepAdd}, {Qt::Key_PageUp, SliderPageStepSub},
            {Qt::Key_Home, SliderToMinimum},       {Qt::Key_End, SliderToMaximum},
        };
        for (const auto& [key, action] : kSteps)
            if (event->key() == key) {
                triggerAction(action);
                event->accept();
                return;
            }
        QScrollBar::keyPressEvent(event);
    }
};

}  // namespace

TdlgCom::TdlgCom(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Linamp_232: Virtual Com Port "));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(16, 19, 185, 86);

    Label1 = new QLabel(QStringLiteral("&COM Port:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    {
        // Right-aligned up to the readout: wide enough for the text in whatever font is in use.
        const int width = std::max(49, Label1->fontMetrics().horizontalAdvance(Label1->text()) + 4);
        Label1->setGeometry(94 - width, 40, width, 20);
        Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    stReadout = new QLabel(this);
    stReadout->setObjectName(QStringLiteral("stReadout"));
    stReadout->setGeometry(102, 40, 73, 20);
    stReadout->setAlignment(Qt::AlignCenter);
    stReadout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stReadout->setAutoFillBackground(true);
    {
        QPalette pal = stReadout->palette();
        pal.setColor(QPalette::Window, Qt::black);
        stReadout->setPalette(pal);
        QFont font = stReadout->font();
        font.setPixelSize(13);
        font.setBold(true);
        stReadout->setFont(font);
    }

    sbSet = new ComScrollBar(this);
    sbSet->setObjectName(QStringLiteral("sbSet"));
    sbSet->setGeometry(31, 72, 154, 16);
    sbSet->setRange(0, 256);
    sbSet->setSingleStep(1);
    sbSet->setPageStep(16);
    sbSet->setCursor(Qt::PointingHandCursor);
    sbSet->setFocusPolicy(Qt::StrongFocus);
    Label1->setBuddy(sbSet);

    // What the number opens and what the system says about it, inside the
    // frame under the scroll bar: the device on one line (a long path cut
    // in the middle), the state over up to three, in whatever font is in use.
    QFont small = font();
    small.setPixelSize(10);
    const QFontMetrics lines(small);
    stDevice = new QLabel(this);
    stDevice->setObjectName(QStringLiteral("stDevice"));
    stDevice->setFont(small);
    stDevice->setGeometry(20, 90, 177, lines.height());
    stDevice->setAlignment(Qt::AlignCenter);

    stDeviceState = new QLabel(this);
    stDeviceState->setObjectName(QStringLiteral("stDeviceState"));
    stDeviceState->setFont(small);
    stDeviceState->setGeometry(20, stDevice->geometry().bottom() + 1, 177,
                               lines.height() + 2 * lines.lineSpacing());
    stDeviceState->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stDeviceState->setWordWrap(true);
    const int frameBottom = stDeviceState->geometry().bottom() + 4;
    Bevel1->setGeometry(16, 19, 185, frameBottom - 19);

    // The buttons as far under the frame, and the dialog's edge as far under
    // them, as in a dialog 160 high with a frame 86 high: 15 each.
    const int buttonsTop = frameBottom + 15;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(31, buttonsTop, 75, 25);
    OKBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(111, buttonsTop, 75, 25);
    setFixedSize(218, buttonsTop + 25 + 15);

    setTabOrder(sbSet, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(sbSet, &QScrollBar::valueChanged, this, &TdlgCom::sbSetChange);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    reachFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reachNotifier_ = new QSocketNotifier(reachFd_, QSocketNotifier::Read, this);
    connect(reachNotifier_, &QSocketNotifier::activated, this, &TdlgCom::TakeReachAnswer);
    reach_ = std::make_unique<ReachProbe>([this](std::uint64_t ticket, const std::string& answer) {
        {
            std::lock_guard lock(reachMutex_);
            reachAnswer_.emplace(ticket, answer);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(reachFd_, &one, sizeof one);
    });
    sbSetChange();
    FitWidthToTexts(*this);
}

TdlgCom::~TdlgCom() {
    reach_.reset();  // joined before what its answers go to
    delete reachNotifier_;
    ::close(reachFd_);
}

void TdlgCom::TakeReachAnswer() {
    std::uint64_t knocks = 0;
    [[maybe_unused]] const ssize_t n = ::read(reachFd_, &knocks, sizeof knocks);
    std::optional<std::pair<std::uint64_t, std::string>> answer;
    {
        std::lock_guard lock(reachMutex_);
        answer.swap(reachAnswer_);
    }
    // An answer for a port no longer shown changes nothing.
    if (answer && answer->first == reachTicket_)
        ShowFitted(*stDeviceState, QString::fromStdString(answer->second));
}

void TdlgCom::sbSetChange() {
    const int n = sbSet->value();
    if (n != 0) {
        stReadout->setText(QStringLiteral("COM%1").arg(n));
        SetTextColor(stReadout, QColor(0x00, 0xFF, 0x00));
    } else {
        stReadout->setText(QStringLiteral("NONE"));
        SetTextColor(stReadout, QColor(0xFF, 0xFF, 0x00));
    }
    if (const auto net = ComNetworkEntry(n)) {
        if (!net->address) {
            ShowFitted(*stDevice, QStringLiteral("network: ") + QString::fromStdString(net->file));
            ShowFitted(*stDeviceState, QString::fromStdString(net->error));
            reach_->Forget();
            reachTicket_ = 0;  // an answer already on its way is for no port shown
            return;
        }
        ShowFitted(*stDevice,
                   QStringLiteral("network: ") + QString::fromStdString(net->address->Text()));
        ShowFitted(*stDeviceState, QStringLiteral("checking..."));
        reachTicket_ = reach_->Ask(*net->address);
        return;
    }
    reach_->Forget();
    reachTicket_ = 0;
    const auto device = ComDevicePath(n);
    ShowFitted(*stDevice, device ? QString::fromStdString(*device) : QStringLiteral("(no device)"));
    // A stat and a lock file read: quick enough for the scroll bar's every step.
    ShowFitted(*stDeviceState, QString::fromStdString(PortProbeText(ProbeComPort(n, places_))));
}

}  // namespace linamp
