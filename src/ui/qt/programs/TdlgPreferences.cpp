#include "ui/qt/programs/TdlgPreferences.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/qt/UiDialogs.h"
#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

TdlgPreferences::TdlgPreferences(FtdiApi& ftdi, UiDialogs& dialogs, QWidget* parent)
    : QDialog(parent), ftdi_(ftdi), dialogs_(dialogs) {
    setObjectName("dlgPreferences");
    setWindowTitle("Linamp_USB: Configure connection");
    setFixedSize(313, 158);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(9, 8, 297, 105);
    StaticText1 = new QLabel("FTDI device ID string", this);
    StaticText1->setGeometry(20, 15, 105, 17);
    stID = new QLabel(this);
    stID->setObjectName("stID");
    stID->setGeometry(20, 35, 129, 17);
    stID->setAlignment(Qt::AlignCenter);
    stID->setFrameStyle(QFrame::Box | QFrame::Plain);
    stID->setAutoFillBackground(true);
    QPalette pal = stID->palette();
    pal.setColor(QPalette::Window, Qt::white);
    stID->setPalette(pal);
    QFont courier("Courier");
    courier.setPixelSize(13);
    stID->setFont(courier);
    stID->setTextInteractionFlags(Qt::NoTextInteraction);
    cbID = new QCheckBox("&Enable ID Addressing", this);
    cbID->setObjectName("cbID");
    cbID->setGeometry(168, 35, 128, 17);
    btnAcquire = new QPushButton("&Acquire ID string", this);
    btnAcquire->setObjectName("btnAcquire");
    btnAcquire->setGeometry(20, 73, 129, 25);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(79, 124, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(159, 124, 75, 25);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, cbID);
    setTabOrder(cbID, btnAcquire);
    connect(cbID, &QCheckBox::toggled, this, &TdlgPreferences::cbIDClick);
    connect(btnAcquire, &QPushButton::clicked, this, &TdlgPreferences::btnAcquireClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FitWidthToTexts(*this);
}

void TdlgPreferences::StyleId() {
    QFont f = stID->font();
    f.setItalic(!cbID->isChecked());
    f.setStrikeOut(!cbID->isChecked());
    stID->setFont(f);
}

void TdlgPreferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    StyleId();
    active_ = true;
}

void TdlgPreferences::done(int result) {
    active_ = false;
    QDialog::done(result);
}

void TdlgPreferences::cbIDClick() {
    if (!active_) return;
    if (stID->text().isEmpty() && cbID->isChecked()) {
        cbID->setChecked(false);  // refused silently: no ID string yet
        return;
    }
    StyleId();
}

void TdlgPreferences::btnAcquireClick() {
    const QString caption = "Linamp_USB";
    const std::uint32_t n = CountDevices(ftdi_);
    if (n == 0) {
        dialogs_.Error(this, caption,
                       "There is no USB device linked to the system.\n"
                       "Please connect an ORVANT linear amplifier\n"
                       "and try pressing \"Acquire ID string\" again.");
        return;
    }
    if (n > 1) {
        dialogs_.Error(this, caption,
                       "There is more than 1 USB device linked to the system.\n"
                       "Please disconnect all but the ORVANT linear amplifier\n"
                       "and try pressing \"Acquire ID string\" again.");
        return;
    }
    const DeviceDetail detail = GetDeviceDetail(ftdi_);
    if (detail.status != 0 || detail.flags != 0) {
        dialogs_.Error(this, caption,
                       "Data acquisition error thru the USB data-link.\n"
                       "Try pressing \"Acquire ID string\" again.");
        return;
    }
    const QString id = QString::fromStdString(detail.serial);
    stID->setText(id);
    cbID->setChecked(true);
    dialogs_.Information(this, caption,
                         QString("USB_ID string [%1] has been\n"
                                 "correctly acquired thru the USB data-link.")
                             .arg(id));
}

}  // namespace linamp
