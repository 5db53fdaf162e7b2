/*
 * Declares the dialog with its controls public, because the code that runs it writes the settings
 * into stID and cbID and reads them back from there.
 */
#pragma once
// The USB ID addressing dialog of Linamp_USB.

#include <QDialog>
#include <functional>

#include "link/usb/UsbLink.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace linamp {

class UiDialogs;

class TdlgPreferences : public QDialog {
    Q_OBJECT
public:
    TdlgPreferences(FtdiApi& ftdi, UiDialogs& dialogs, QWidget* parent);

    QLabel* StaticText1;
    QLabel* stID;
    QCheckBox* cbID;
    QPushButton* btnAcquire;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void cbIDClick();
    void btnAcquireClick();
    void done(int result) override;  // form closed

protected:
    void showEvent(QShowEvent* event) override;  // form activated

private:
    void StyleId();
    // Held by reference, as is dialogs_: both must outlive the dialog.
    FtdiApi& ftdi_;
    UiDialogs& dialogs_;
    // True from showEvent to done; cbIDClick ignores changes outside that time.
    bool active_ = false;
};

}  // namespace linamp
