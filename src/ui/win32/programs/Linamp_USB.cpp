#include <windows.h>

#include "display/StatusBarText.h"
#include "link/usb/D2xxApi.h"
#include "link/usb/D2xxTexts.h"
#include "link/usb/UsbLink.h"
#include "ui/win32/Win32Program.h"
#include "ui/win32/Win32UsbDialog.h"

namespace {

// Linamp_USB: the first FTDI device, or the one with the acquired ID string,
// through the vendor's D2XX library. Without it the program still starts;
// each connect and each Acquire looks for it again and says what is missing.
class UsbProgramLink : public linamp::win32::WinProgramLink {
public:
    UsbProgramLink() : link_(api_) {}

    linamp::DeviceLink& Link() override { return link_; }
    void ApplySettings(const linamp::SettingsValues& values) override {
        link_.SetIdAddressing(values.ftdiIdEnable, values.ftdiIdString);
    }
    bool HasTarget(const linamp::SettingsValues&) const override { return true; }
    std::string DeviceText(const linamp::SettingsValues& values) const override {
        return linamp::UsbPanel4Text(values.ftdiIdEnable, values.ftdiIdString);
    }
    void RunDialog(HINSTANCE instance, HWND owner, linamp::SettingsValues& values) override {
        linamp::win32::TdlgPreferences(api_).Edit(instance, owner, values.ftdiIdEnable,
                                                  values.ftdiIdString);
    }
    // As the driver is now, not as it was at the start.
    std::string AboutNote() const override {
        return api_.DriverProblem().Known() ? linamp::d2xxtext::kAboutUnusable : "";
    }

private:
    mutable linamp::D2xxApi api_;
    linamp::UsbLink link_;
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
