#include <windows.h>

#include "display/StatusBarText.h"
#include "link/usb/D2xxApi.h"
#include "link/usb/UsbLink.h"
#include "ui/win32/Win32Program.h"
#include "ui/win32/Win32UsbDialog.h"

namespace {

// Linamp_USB: the first FTDI device, or the one with the acquired ID string,
// through the vendor's D2XX library. Without it the program still starts,
// and a connect says what is missing.
class UsbProgramLink : public linamp::win32::WinProgramLink {
public:
    UsbProgramLink() : link_(api_) { loaded_ = api_.Load(loadError_); }

    linamp::DeviceLink& Link() override { return link_; }
    void ApplySettings(const linamp::SettingsValues& values) override {
        link_.SetIdAddressing(values.ftdiIdEnable, values.ftdiIdString);
    }
    bool HasTarget(const linamp::SettingsValues&) const override { return loaded_; }
    linamp::OpenFailure NoTargetReason() const override {
        return {loadError_, "install the FTDI D2XX driver, then connect again"};
    }
    std::string DeviceText(const linamp::SettingsValues& values) const override {
        return linamp::UsbPanel4Text(values.ftdiIdEnable, values.ftdiIdString);
    }
    void RunDialog(HINSTANCE instance, HWND owner, linamp::SettingsValues& values) override {
        linamp::win32::TdlgPreferences(api_).Edit(instance, owner, values.ftdiIdEnable,
                                                  values.ftdiIdString);
    }
    std::string AboutNote() const override { return loaded_ ? std::string() : loadError_; }

private:
    linamp::D2xxApi api_;
    linamp::UsbLink link_;
    bool loaded_ = false;
    std::string loadError_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const linamp::ProgramProfile& profile = linamp::UsbProfile();
    const linamp::ProgramUsage usage{
        profile.programName,
        "Remote terminal for the ORVANT linear amplifier on its FTDI USB interface.",
        {},
        "HKEY_CURRENT_USER\\Software\\Kavro\\Linamp_USB"};
    return linamp::win32::RunWindowsProgram(instance, show, profile, usage,
                                            [] { return std::make_unique<UsbProgramLink>(); });
}
