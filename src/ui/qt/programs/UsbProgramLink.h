#pragma once
#include <memory>

#include "ui/qt/ProgramLink.h"
#include "link/usb/FtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {

class TdlgPreferences;

// Linamp_USB: the first FTDI device, or the one with the acquired ID string.
class UsbProgramLink : public ProgramLink {
public:
    // dialogs answers the ID dialog's own boxes.
    // aboutNote: said in the About box (which driver is in use), if not empty.
    UsbProgramLink(std::unique_ptr<FtdiApi> ftdi, UiDialogs& dialogs, QString aboutNote = {});
    ~UsbProgramLink() override;

    DeviceLink& Link() override { return link_; }
    void ApplySettings(const SettingsValues& values) override {
        link_.SetIdAddressing(values.ftdiIdEnable, values.ftdiIdString);
    }
    bool HasTarget(const SettingsValues&) const override { return true; }
    std::string DeviceText(const SettingsValues& values) const override;
    void CreateDialog(QWidget* owner) override;
    void RunDialog(UiDialogs& dialogs, SettingsValues& values) override;
    QString AboutNote() const override { return aboutNote_; }

    TdlgPreferences* Dialog() const { return dlgPreferences_; }

private:
    std::unique_ptr<FtdiApi> ftdi_;
    UiDialogs& dialogs_;
    UsbLink link_;
    TdlgPreferences* dlgPreferences_ = nullptr;
    QString aboutNote_;
};

}  // namespace linamp
