#pragma once
// What a program's link adds to the shared terminal: the DeviceLink itself,
// how the settings pick the device, the status bar's device text and the
// configuration dialog. Linamp_USB and Linamp_232 each supply one.

#include <QString>

#include "link/DeviceLink.h"
#include "settings/SettingsStore.h"

class QWidget;

namespace linamp {

class UiDialogs;

class ProgramLink {
public:
    virtual ~ProgramLink() = default;
    virtual DeviceLink& Link() = 0;
    // Main thread, before a connect: point the link at the configured device.
    virtual void ApplySettings(const SettingsValues& values) = 0;
    // False when no device is configured: the connect fails at once with status 1.
    virtual bool HasTarget(const SettingsValues& values) const = 0;
    // What the error box adds when HasTarget is false.
    virtual OpenFailure NoTargetReason() const { return {}; }
    // Status bar panel 4.
    virtual QString DeviceText(const SettingsValues& values) const = 0;
    // Creates the configuration dialog (once, at start-up).
    virtual void CreateDialog(QWidget* owner) = 0;
    // Shows the dialog modally and takes its result into values.
    virtual void RunDialog(UiDialogs& dialogs, SettingsValues& values) = 0;
    // A line for the About box about the link in use; empty: nothing to say.
    virtual QString AboutNote() const { return {}; }
};

}  // namespace linamp
