/*
 * Ties a serial link to the settings: the COM number stored there selects the port, names the
 * device and is edited in a dialog.
 */
#pragma once
#include "ui/qt/ProgramLink.h"
#include "link/serial/ComLink.h"

namespace linamp {

class TdlgCom;

// Linamp_232: a COM port chosen by number.
class SerialProgramLink : public ProgramLink {
public:
    DeviceLink& Link() override { return link_; }
    void ApplySettings(const SettingsValues& values) override { link_.SetComPort(values.comId); }
    // 0 means no port chosen; another number counts as a target without a check that the port
    // exists.
    bool HasTarget(const SettingsValues& values) const override { return values.comId != 0; }
    OpenFailure NoTargetReason() const override { return SerialLink::NoPortChosen(); }
    std::string DeviceText(const SettingsValues& values) const override;
    void CreateDialog(QWidget* owner) override;
    void RunDialog(UiDialogs& dialogs, SettingsValues& values) override;

    TdlgCom* Dialog() const { return dlgCom_; }

private:
    ComLink link_;
    // Null until CreateDialog runs, and Dialog() returns null until then.
    TdlgCom* dlgCom_ = nullptr;
};

}  // namespace linamp
