/*
 * Runs the shared Windows program with the serial profile and a factory for its link object, whose
 * settings, status text and dialog all turn on one port number, values.comId.
 */
#include <windows.h>

#include "display/StatusBarText.h"
#include "link/serial/ComLink.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32Program.h"

namespace {

// Linamp_232: a COM port chosen by number, on this machine or, through a
// port entry, on the network.
class SerialProgramLink : public linamp::win32::WinProgramLink {
public:
    // The reference points into this object and is valid only while it lives.
    linamp::DeviceLink& Link() override { return link_; }
    void ApplySettings(const linamp::SettingsValues& values) override {
        link_.SetComPort(values.comId);
    }
    // Only zero counts as no port: comId 3 gives true, without checking that such a port exists.
    bool HasTarget(const linamp::SettingsValues& values) const override {
        return values.comId != 0;
    }
    linamp::OpenFailure NoTargetReason() const override { return linamp::ComLink::NoPortChosen(); }
    std::string DeviceText(const linamp::SettingsValues& values) const override {
        return linamp::SerialPanel4Text(values.comId);
    }
    // Leaves link_ alone; a newly chosen number reaches it through ApplySettings.
    void RunDialog(HINSTANCE instance, HWND owner, linamp::SettingsValues& values) override {
        linamp::win32::TdlgCom().Choose(instance, owner, values.comId);
    }

private:
    linamp::ComLink link_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const linamp::ProgramProfile& profile = linamp::SerialProfile();
    const linamp::ProgramUsage usage{
        profile.programName,
        "Remote terminal for the ORVANT linear amplifier on a COM port.",
        {},
        "HKEY_CURRENT_USER\\Software\\Kavro\\Linamp_232"};
    // Each call of the lambda makes a new link, owned by whoever holds the returned pointer.
    return linamp::win32::RunWindowsProgram(instance, show, profile, usage,
                                            [] { return std::make_unique<SerialProgramLink>(); });
}
