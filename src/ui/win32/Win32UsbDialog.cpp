#include "ui/win32/Win32UsbDialog.h"

#include <commctrl.h>

#include "link/usb/UsbLink.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {

namespace {
constexpr int kIdText = 201, kIdCheck = 202, kAcquire = 203;
}

TdlgPreferences::TdlgPreferences(FtdiApi& ftdi)
    : ModalDialog(Wide(UsbDialog().caption), UsbDialog().client.width, UsbDialog().client.height),
      ftdi_(ftdi) {}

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
    const UsbDialogLayout& dialog = UsbDialog();
    plain_ = FontOf(dialog.idFont, Dpi());
    LOGFONTW look{};
    GetObjectW(plain_, sizeof look, &look);
    look.lfItalic = TRUE;
    look.lfStrikeOut = TRUE;
    struck_ = CreateFontIndirectW(&look);
    // In the tab order OK, Cancel, the ID, the check box, Acquire, the label.
    const Box& bevel = dialog.bevel;
    Add(WC_STATICW, L"", SS_ETCHEDFRAME, -1, bevel.left, bevel.top, bevel.width, bevel.height);
    Add(WC_BUTTONW, dialog.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    Add(WC_BUTTONW, dialog.cancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    const Box& id = dialog.id.box;
    stID_ = Add(WC_STATICW, id_, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_BORDER, kIdText,
                id.left, id.top, id.width, id.height);
    cbID_ = Add(WC_BUTTONW, dialog.check, BS_AUTOCHECKBOX | WS_TABSTOP, kIdCheck, true, 20);
    Add(WC_BUTTONW, dialog.acquire, BS_PUSHBUTTON | WS_TABSTOP, kAcquire, true, 16);
    Add(WC_STATICW, dialog.label, SS_NOPREFIX, -1, true);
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

void TdlgPreferences::ShowBox(const std::string& text, UINT icon) {
    MessageBoxW(hwnd_, Wide(text).c_str(), Wide(UsbDialog().boxCaption).c_str(), MB_OK | icon);
}

void TdlgPreferences::btnAcquireClick() {
    const AcquireAnswer answer = AcquireAnswerFrom(ftdi_);
    if (!answer.acquired) {
        ShowBox(answer.text, MB_ICONERROR);
        return;
    }
    id_ = Wide(answer.id);
    SetWindowTextW(stID_, id_.c_str());
    SendMessageW(cbID_, BM_SETCHECK, BST_CHECKED, 0);
    StyleId();
    ShowBox(answer.text, MB_ICONINFORMATION);
}

void TdlgPreferences::Ending(INT_PTR result) {
    active_ = false;
    if (result == IDOK) enabled_ = Checked();
}

bool TdlgPreferences::Message(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == stID_) {
        SetBkColor(reinterpret_cast<HDC>(wParam), UsbDialog().idBack);
        SetTextColor(reinterpret_cast<HDC>(wParam), UsbDialog().idText);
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
