#pragma once
// TdlgPreferences: Linamp_USB's ID addressing dialog. Acquire reads the
// serial-number string of the one FTDI device attached; OK takes the string
// and the switch.

#include <windows.h>

#include <string>

#include "link/usb/FtdiApi.h"
#include "ui/win32/Win32Ui.h"

namespace linamp::win32 {

class TdlgPreferences : public ModalDialog {
public:
    explicit TdlgPreferences(FtdiApi& ftdi);
    // Starts from the switch and the string; true, with both taken, on OK.
    bool Edit(HINSTANCE instance, HWND owner, bool& enabled, std::string& id);

protected:
    void Build() override;
    bool Command(int id, int code, HWND control) override;
    bool Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;
    void Ending(INT_PTR result) override;

private:
    void cbIDClick();
    void btnAcquireClick();
    void StyleId();
    bool Checked() const;
    void ShowBox(const std::string& text, UINT icon);

    FtdiApi& ftdi_;
    bool enabled_ = false;
    std::wstring id_;
    bool active_ = false;
    HWND stID_ = nullptr, cbID_ = nullptr;
    HFONT plain_ = nullptr, struck_ = nullptr;
};

}  // namespace linamp::win32
