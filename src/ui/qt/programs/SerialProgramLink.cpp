/*
 * Supplies the serial program's device text and port dialog. CreateDialog must run before
 * RunDialog, which loads the COM number into that dialog and stores it back only on acceptance.
 */
#include "ui/qt/programs/SerialProgramLink.h"

#include <QScrollBar>

#include "ui/qt/UiDialogs.h"
#include "display/StatusBarText.h"
#include "ui/qt/programs/TdlgCom.h"

namespace linamp {

std::string SerialProgramLink::DeviceText(const SettingsValues& values) const {
    return SerialPanel4Text(values.comId);
}

void SerialProgramLink::CreateDialog(QWidget* owner) {
    dlgCom_ = new TdlgCom(owner);
    dlgCom_->setObjectName("dlgCom");
}

void SerialProgramLink::RunDialog(UiDialogs& dialogs, SettingsValues& values) {
    dlgCom_->sbSet->setValue(values.comId);  // out of range lands at the nearer end
    // setValue signals no change when the number stays the same, so this is called outright.
    dlgCom_->sbSetChange();
    if (dialogs.Exec(*dlgCom_) == QDialog::Accepted) values.comId = dlgCom_->sbSet->value();
}

}  // namespace linamp
