#pragma once
// What linampd connects to, as its command line chose it: a COM port by
// number, or an FTDI device by its ID string.

#include <functional>
#include <memory>
#include <string>

#include "session/ConnectTarget.h"
#include "ui/web/linampd/DaemonOptions.h"

namespace linamp {

// The link of the options' kind. With --simulated-usb, the devices of
// `ampsim --usb`; said by the caller, never chosen silently. note: where the
// link says why a port can't be opened.
std::unique_ptr<ConnectTarget> MakeDaemonTarget(const DaemonOptions& options,
                                                std::function<void(const std::string&)> note);

// The options' device in the session's values.
void ApplyDaemonDevice(const DaemonOptions& options, SettingsValues& values);

}  // namespace linamp
