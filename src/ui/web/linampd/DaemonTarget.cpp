/*
 * Puts the serial link and the USB link behind one ConnectTarget interface, so a session can
 * configure, open and name its device without knowing its kind. The options' link kind picks the
 * wrapper, and the same test picks which settings fields receive the device. The wrapper reads
 * those fields back through ApplySettings and DeviceText, so both functions must be given the same
 * options.
 */
#include "ui/web/linampd/DaemonTarget.h"

#include "display/StatusBarText.h"
#include "link/serial/ComLink.h"
#include "link/usb/LibFtdiApi.h"
#include "link/usb/SimFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {
namespace {

class SerialTarget : public ConnectTarget {
public:
    explicit SerialTarget(std::function<void(const std::string&)> note) : link_(std::move(note)) {}
    DeviceLink& Link() override { return link_; }
    void ApplySettings(const SettingsValues& values) override { link_.SetComPort(values.comId); }
    // Port number 0 means that no port is chosen; NoTargetReason has the failure to report then.
    bool HasTarget(const SettingsValues& values) const override { return values.comId != 0; }
    OpenFailure NoTargetReason() const override { return SerialLink::NoPortChosen(); }
    std::string DeviceText(const SettingsValues& values) const override {
        return SerialPanel4Text(values.comId);
    }

private:
    ComLink link_;
};

class UsbTarget : public ConnectTarget {
public:
    explicit UsbTarget(std::unique_ptr<FtdiApi> api) : api_(std::move(api)), link_(*api_) {}
    DeviceLink& Link() override { return link_; }
    void ApplySettings(const SettingsValues& values) override {
        link_.SetIdAddressing(values.ftdiIdEnable, values.ftdiIdString);
    }
    bool HasTarget(const SettingsValues&) const override { return true; }
    std::string DeviceText(const SettingsValues& values) const override {
        return UsbPanel4Text(values.ftdiIdEnable, values.ftdiIdString);
    }

private:
    // Must stay declared before link_: members are built in declaration order and link_ is
    // constructed from *api_. Destruction runs the other way, so the api outlives the link.
    std::unique_ptr<FtdiApi> api_;
    UsbLink link_;
};

}  // namespace

std::unique_ptr<ConnectTarget> MakeDaemonTarget(const DaemonOptions& options,
                                                std::function<void(const std::string&)> note) {
    if (options.link == LinkKind::Serial) return std::make_unique<SerialTarget>(std::move(note));
    if (options.simulatedUsb) return std::make_unique<UsbTarget>(std::make_unique<SimFtdiApi>());
    return std::make_unique<UsbTarget>(std::make_unique<LibFtdiApi>());
}

void ApplyDaemonDevice(const DaemonOptions& options, SettingsValues& values) {
    if (options.link == LinkKind::Serial) {
        values.comId = options.comPort;
    } else {
        values.ftdiIdString = options.usbId;
        values.ftdiIdEnable = true;
    }
}

}  // namespace linamp
