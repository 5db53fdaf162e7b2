/*
 * Ties the USB link to its settings and to the dialog that edits them. CreateDialog must come
 * before RunDialog, which copies the settings into the dialog, runs it, and copies them back only
 * if it was accepted.
 */
#include "ui/qt/programs/UsbProgramLink.h"

#include <QCheckBox>
#include <QLabel>

#include "ui/qt/UiDialogs.h"
#include "ui/qt/programs/TdlgPreferences.h"
#include "display/StatusBarText.h"

namespace linamp {

// link_ is built on *ftdi_, which works because ftdi_ is declared before it and so is set first
// and destroyed last.
UsbProgramLink::UsbProgramLink(std::unique_ptr<FtdiApi> ftdi, UiDialogs& dialogs,
                               QString aboutNote)
    : ftdi_(std::move(ftdi)), dialogs_(dialogs), link_(*ftdi_), aboutNote_(std::move(aboutNote)) {}

UsbProgramLink::~UsbProgramLink() = default;

std::string UsbProgramLink::DeviceText(const SettingsValues& values) const {
    return UsbPanel4Text(values.ftdiIdEnable, values.ftdiIdString);
}

void UsbProgramLink::CreateDialog(QWidget* owner) {
    // The Qt parent owns the dialog; dlgPreferences_ only points to it.
    dlgPreferences_ = new TdlgPreferences(*ftdi_, dialogs_, owner);
}

void UsbProgramLink::RunDialog(UiDialogs& dialogs, SettingsValues& values) {
    TdlgPreferences& d = *dlgPreferences_;
    d.cbID->setChecked(values.ftdiIdEnable);
    d.stID->setText(QString::fromStdString(values.ftdiIdString));
    const bool keptCheck = d.cbID->isChecked();
    const QString keptText = d.stID->text();
    if (dialogs.Exec(d) == QDialog::Accepted) {
        // ID addressing is never stored as enabled with an empty ID.
        if (d.stID->text().isEmpty()) d.cbID->setChecked(false);
        values.ftdiIdEnable = d.cbID->isChecked();
        values.ftdiIdString = d.stID->text().toStdString();
    } else {
        // The same dialog object serves every run, so a cancelled edit is undone here.
        d.cbID->setChecked(keptCheck);
        d.stID->setText(keptText);
    }
}

}  // namespace linamp
