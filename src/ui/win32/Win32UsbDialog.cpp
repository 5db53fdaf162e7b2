#include "ui/win32/Win32UsbDialog.h"

#include <commctrl.h>

#include "link/usb/UsbLink.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {

namespace {
constexpr int kIdText = 201, kIdCheck = 202, kAcquire = 203;
}

TdlgPreferences::TdlgPreferences(FtdiApi& ftdi)
    : ModalDialog(L"Linamp_USB: Configure connection", 313, 158), ftdi_(ftdi) {}

bool TdlgPreferences::Edit(HINSTANCE instance, HWND owner, bool& enabled, std::string& id) {
    enabled_ = enabled;
    id_ = Wide(id);
    if (Run(instance, owner) != IDOK) return false;  // the values stay as they were
    // Switched on only together with a string.
    enabled = enabled_ && !id_.empty();
    id = Narrow(id_);
    return true;
}

void TdlgPreferences::Build() {
    active_ = false;
    plain_ = MessageFont(Dpi(), FW_NORMAL, false, 13, L"Courier New");
    LOGFONTW look{};
    GetObjectW(plain_, sizeof look, &look);
    look.lfItalic = TRUE;
    look.lfStrikeOut = TRUE;
    struck_ = CreateFontIndirectW(&look);
    // In the tab order OK, Cancel, the ID, the check box, Acquire, the label.
    Add(WC_STATICW, L"", SS_ETCHEDFRAME, -1, 9, 8, 297, 105);
    Add(WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 79, 124, 75, 25);
    Add(WC_BUTTONW, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 159, 124, 75, 25);
    stID_ = Add(WC_STATICW, id_, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_BORDER, kIdText, 20,
                35, 129, 17);
    cbID_ = Add(WC_BUTTONW, L"&Enable ID Addressing", BS_AUTOCHECKBOX | WS_TABSTOP, kIdCheck, 168,
                35, 128, 17, true, 20);
    Add(WC_BUTTONW, L"&Acquire ID string", BS_PUSHBUTTON | WS_TABSTOP, kAcquire, 20, 73, 129, 25,
        true, 16);
    Add(WC_STATICW, L"FTDI device ID string", SS_NOPREFIX, -1, 20, 15, 105, 17, true);
    SendMessageW(cbID_, BM_SETCHECK, enabled_ ? BST_CHECKED : BST_UNCHECKED, 0);
    StyleId();
    active_ = true;
}

bool TdlgPreferences::Checked() const {
    return SendMessageW(cbID_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TdlgPreferences::StyleId() {
    SendMessageW(stID_, WM_SETFONT, reinterpret_cast<WPARAM>(Checked() ? plain_ : struck_), TRUE);
}

bool TdlgPreferences::Command(int id, int code, HWND) {
    if (id == kIdCheck && code == BN_CLICKED) {
        cbIDClick();
        return true;
    }
    if (id == kAcquire && code == BN_CLICKED) {
        btnAcquireClick();
        return true;
    }
    return false;
}

void TdlgPreferences::cbIDClick() {
    if (!active_) return;
    if (id_.empty() && Checked()) {
        SendMessageW(cbID_, BM_SETCHECK, BST_UNCHECKED, 0);  // refused silently: no ID string yet
        return;
    }
    StyleId();
}

void TdlgPreferences::Box(const std::wstring& text, UINT icon) {
    MessageBoxW(hwnd_, text.c_str(), L"Linamp_USB", MB_OK | icon);
}

void TdlgPreferences::btnAcquireClick() {
    const std::uint32_t n = CountDevices(ftdi_);
    if (n == 0) {
        Box(L"There is no USB device linked to the system.\n"
            L"Please connect an ORVANT linear amplifier\n"
            L"and try pressing \"Acquire ID string\" again.",
            MB_ICONERROR);
        return;
    }
    if (n > 1) {
        Box(L"There is more than 1 USB device linked to the system.\n"
            L"Please disconnect all but the ORVANT linear amplifier\n"
            L"and try pressing \"Acquire ID string\" again.",
            MB_ICONERROR);
        return;
    }
    const DeviceDetail detail = GetDeviceDetail(ftdi_);
    if (detail.status != 0 || detail.flags != 0) {
        Box(L"Data acquisition error thru the USB data-link.\n"
            L"Try pressing \"Acquire ID string\" again.",
            MB_ICONERROR);
        return;
    }
    id_ = Wide(detail.serial);
    SetWindowTextW(stID_, id_.c_str());
    SendMessageW(cbID_, BM_SETCHECK, BST_CHECKED, 0);
    StyleId();
    Box(L"USB_ID string [" + id_ + L"] has been\ncorrectly acquired thru the USB data-link.",
        MB_ICONINFORMATION);
}

void TdlgPreferences::Ending(INT_PTR result) {
    active_ = false;
    if (result == IDOK) enabled_ = Checked();
}

bool TdlgPreferences::Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == stID_) {
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        *result = reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
        return true;
    }
    if (msg == WM_DESTROY) {
        active_ = false;
        DeleteObject(plain_);
        DeleteObject(struck_);
        plain_ = struck_ = nullptr;
    }
    return false;
}

}  // namespace linamp::win32
