#pragma once
// What a program's link adds to the shared terminal, without its dialogs: the
// DeviceLink, how the settings pick the device, and the status bar's device
// text. Linamp_USB and Linamp_232 each supply one.

#include <string>

#include "link/DeviceLink.h"
#include "settings/SettingsStore.h"

namespace linamp {

class ConnectTarget {
public:
    virtual ~ConnectTarget() = default;
    virtual DeviceLink& Link() = 0;
    // Main thread, before a connect: point the link at the configured device.
    virtual void ApplySettings(const SettingsValues& values) = 0;
    // False when no device is configured: the connect fails at once with status 1.
    virtual bool HasTarget(const SettingsValues& values) const = 0;
    // What the error box adds when HasTarget is false.
    virtual OpenFailure NoTargetReason() const { return {}; }
    // Status bar panel 4.
    virtual std::string DeviceText(const SettingsValues& values) const = 0;
};

}  // namespace linamp
