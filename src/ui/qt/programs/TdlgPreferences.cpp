/*
 * Lets the user acquire a device's ID string and choose whether to address the device by it. The
 * caller fills stID and cbID before the dialog is shown and reads them back afterwards; nothing
 * here stores the settings. Showing the dialog sets active_ and done clears it, so cbIDClick
 * reacts only to changes made in between. A successful acquire writes the ID and ticks the box,
 * which leads back through cbIDClick to StyleId.
 */
#include "ui/qt/programs/TdlgPreferences.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "session/WindowTexts.h"
#include "ui/qt/UiDialogs.h"
#include "ui/qt/widgets/LayoutValues.h"
#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

namespace {
// A control of the dialog's data: its name and place.
template <class Control>
Control* Placed(Control* control, const ControlPlace& place) {
    // Returns the control it was given, so that making, naming and placing it fit in one
    // expression.
    control->setObjectName(QString::fromUtf8(place.name));
    control->setGeometry(RectOf(place.box));
    return control;
}
}  // namespace

TdlgPreferences::TdlgPreferences(FtdiApi& ftdi, UiDialogs& dialogs, QWidget* parent)
    : QDialog(parent), ftdi_(ftdi), dialogs_(dialogs) {
    const UsbDialogLayout& look = UsbDialog();
    setObjectName("dlgPreferences");
    setWindowTitle(QString::fromUtf8(look.caption));
    setFixedSize(look.client.width, look.client.height);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(RectOf(look.bevel));
    StaticText1 = Placed(new QLabel(look.label.text, this), look.label);
    stID = Placed(new QLabel(this), look.id);
    stID->setAlignment(Qt::AlignCenter);
    stID->setFrameStyle(QFrame::Box | QFrame::Plain);
    stID->setAutoFillBackground(true);
    QPalette pal = stID->palette();
    pal.setColor(QPalette::Window, ColourOf(look.idBack));
    pal.setColor(QPalette::WindowText, ColourOf(look.idText));
    stID->setPalette(pal);
    stID->setFont(FontOf(look.idFont));
    stID->setTextInteractionFlags(Qt::NoTextInteraction);
    cbID = Placed(new QCheckBox(look.check.text, this), look.check);
    btnAcquire = Placed(new QPushButton(look.acquire.text, this), look.acquire);
    OKBtn = Placed(new QPushButton(look.ok.text, this), look.ok);
    OKBtn->setDefault(true);
    CancelBtn = Placed(new QPushButton(look.cancel.text, this), look.cancel);
    // OK comes first and the check box after Cancel, which is not the order the controls are
    // created in.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, cbID);
    setTabOrder(cbID, btnAcquire);
    connect(cbID, &QCheckBox::toggled, this, &TdlgPreferences::cbIDClick);
    connect(btnAcquire, &QPushButton::clicked, this, &TdlgPreferences::btnAcquireClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FitWidthToTexts(*this);
}

// Shows an ID that is not in use in italics and struck out. It starts from the label's current
// font, so family and size stay.
void TdlgPreferences::StyleId() {
    QFont f = stID->font();
    f.setItalic(!cbID->isChecked());
    f.setStrikeOut(!cbID->isChecked());
    stID->setFont(f);
}

void TdlgPreferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Changes made while the dialog was hidden were ignored by cbIDClick, so the style is brought
    // up to date here.
    StyleId();
    active_ = true;
}

// accept and reject both end here, so active_ is cleared whichever way the dialog closes, and the
// caller may then set cbID without a reaction.
void TdlgPreferences::done(int result) {
    active_ = false;
    QDialog::done(result);
}

void TdlgPreferences::cbIDClick() {
    if (!active_) return;
    if (stID->text().isEmpty() && cbID->isChecked()) {
        // This emits toggled again and re-enters cbIDClick; the box is now clear, so the inner
        // call goes on to StyleId and this one has nothing left to do.
        cbID->setChecked(false);  // refused silently: no ID string yet
        return;
    }
    StyleId();
}

void TdlgPreferences::btnAcquireClick() {
    const QString caption = QString::fromUtf8(UsbDialog().boxCaption);
    const AcquireAnswer answer = AcquireAnswerFrom(ftdi_);
    // On failure the old ID and the check box stay as they were.
    if (!answer.acquired) {
        dialogs_.Error(this, caption, QString::fromStdString(answer.text));
        return;
    }
    // The text goes in before the tick: with stID still empty, cbIDClick would take the tick back.
    stID->setText(QString::fromStdString(answer.id));
    cbID->setChecked(true);
    dialogs_.Information(this, caption, QString::fromStdString(answer.text));
}

}  // namespace linamp
