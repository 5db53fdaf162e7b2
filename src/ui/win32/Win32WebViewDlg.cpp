/*
 * Fills a modal dialog with the web view's settings, checks them as they are edited, and gives
 * them to the WebViewControl only after OK. Build makes the fields and loads the current entry;
 * edits reach Check through Command, which sets the warning and enables or disables OK. On OK the
 * fields are copied into entered_, because Run applies them once the dialog has ended. New tokens
 * are the exception: they are made at once, while the dialog is up, and Cancel does not take them
 * back.
 */
#include "ui/win32/Win32WebViewDlg.h"

#include <commctrl.h>

#include <cstring>

#include "ui/win32/WinText.h"

namespace linamp::win32 {
namespace {

// The buffer has one place more than the text, as GetWindowTextW also writes a terminating null;
// the resize cuts that off again.
std::string TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(std::size_t(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(std::size_t(length));
    return Narrow(text);
}

}  // namespace

bool CopyToClipboard(HWND owner, const std::wstring& text) {
    // CF_UNICODETEXT data must end in a null, so it is counted in: "abc" takes 4 wchar_t, 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // SetClipboardData wants movable memory, which has to be locked to get an address to write to.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    if (void* at = GlobalLock(memory)) {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    bool copied = false;
    if (OpenClipboard(owner)) {
        // Once set, the memory is the clipboard's.
        copied = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    }
    // The memory is still ours if the clipboard couldn't be opened, emptied or set; after a
    // successful set, freeing it would pull the data from under the clipboard.
    if (!copied) GlobalFree(memory);
    return copied;
}

TWebViewDlg::TWebViewDlg(WebViewControl& control, std::string boxCaption)
    : ModalDialog(Wide(WebViewDialog().caption), WebViewDialog().client.width,
                  WebViewDialog().client.height),
      control_(control),
      boxCaption_(std::move(boxCaption)) {}

void TWebViewDlg::Run(HINSTANCE instance, HWND owner) {
    // Cancel or any other ending leaves the control as it was.
    if (ModalDialog::Run(instance, owner) != IDOK) return;
    if (const std::string why = control_.Apply(entered_); !why.empty()) {
        MessageBoxW(owner, Wide(why).c_str(), Wide(boxCaption_).c_str(), MB_OK | MB_ICONERROR);
    }
}

void TWebViewDlg::Build() {
    const WebViewDialogLayout& d = WebViewDialog();
    enable_ = Add(WC_BUTTONW, d.enable, BS_AUTOCHECKBOX | WS_TABSTOP, kEnableId, true, 20);
    Add(WC_STATICW, d.addressLabel, SS_LEFT | SS_CENTERIMAGE, -1);
    address_ = Add(WC_EDITW, d.address, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, kAddressId);
    Add(WC_STATICW, d.portLabel, SS_LEFT | SS_CENTERIMAGE, -1);
    port_ = Add(WC_EDITW, d.port, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP | WS_BORDER, kPortId);
    // Five digits reach the highest port, 65535, but also let 99999 be typed, so this limit alone
    // does not keep the number in range.
    SendMessageW(port_, EM_LIMITTEXT, 5, 0);
    warning_ = Add(WC_STATICW, d.warning, SS_LEFT | SS_NOPREFIX, kWarningId);
    Add(WC_STATICW, d.urlLabel, SS_LEFT, -1);
    url_ = Add(WC_EDITW, d.url, ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP | WS_BORDER, kUrlId);
    copy_ = Add(WC_BUTTONW, d.copy, BS_PUSHBUTTON | WS_TABSTOP, kCopyId);
    newTokens_ = Add(WC_BUTTONW, d.newTokens, BS_PUSHBUTTON | WS_TABSTOP, kNewTokensId, true, 16);
    viewToken_ = Add(WC_BUTTONW, d.viewToken, BS_AUTOCHECKBOX | WS_TABSTOP, kViewTokenId, true, 20);
    Add(WC_STATICW, d.tokensNote, SS_LEFT | SS_NOPREFIX, -1);
    Add(WC_STATICW, d.firmwareNote, SS_LEFT | SS_NOPREFIX, -1);
    ok_ = Add(WC_BUTTONW, d.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    Add(WC_BUTTONW, d.cancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);

    const WebViewEntry entry = control_.Entry();
    SendMessageW(enable_, BM_SETCHECK, entry.enabled ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(address_, Wide(entry.address).c_str());
    SetWindowTextW(port_, Wide(entry.port).c_str());
    // Check reads the fields back, so it has to come after they are filled.
    ShowUrl();
    Check();
}

WebViewEntry TWebViewDlg::Entered() const {
    return {SendMessageW(enable_, BM_GETCHECK, 0, 0) == BST_CHECKED, TextOf(address_),
            TextOf(port_)};
}

void TWebViewDlg::Check() {
    const WebViewCheck check = CheckWebViewEntry(Entered());
    SetWindowTextW(warning_, Wide(check.said).c_str());
    ShowWindow(warning_, check.said.empty() ? SW_HIDE : SW_SHOW);
    EnableWindow(ok_, check.acceptable);
}

// An empty address means there is nothing to copy and no tokens to renew: the field then shows the
// "off" text and the three controls are disabled.
void TWebViewDlg::ShowUrl() {
    const std::string url = control_.Url();
    SetWindowTextW(url_, Wide(url.empty() ? webviewtext::Off : url).c_str());
    EnableWindow(copy_, !url.empty());
    EnableWindow(newTokens_, !url.empty());
    EnableWindow(viewToken_, !url.empty());
}

void TWebViewDlg::Error(const std::string& text) const {
    MessageBoxW(hwnd_, Wide(text).c_str(), Wide(boxCaption_).c_str(), MB_OK | MB_ICONERROR);
}

bool TWebViewDlg::Command(int id, int code, HWND) {
    switch (id) {
        case kEnableId:
            if (code == BN_CLICKED) Check();
            return true;
        case kAddressId:
        case kPortId:
            if (code == EN_CHANGE) Check();
            return true;
        case kCopyId:
            if (code == BN_CLICKED) CopyToClipboard(hwnd_, Wide(control_.Url()));
            return true;
        case kNewTokensId:
            if (code != BN_CLICKED) return true;
            if (const std::string why = control_.NewTokens(SendMessageW(viewToken_, BM_GETCHECK, 0, 0) == BST_CHECKED);
                !why.empty()) Error(why);
            // Read again even after a failure, so the field shows the address the control has now.
            ShowUrl();
            return true;
        case IDOK:
            // Read while the fields still stand.
            entered_ = Entered();
            // Checked again here, whatever state the OK button is in. A refused entry is answered
            // true, like the commands handled above; an acceptable one false, like the ids not
            // handled here.
            if (!CheckWebViewEntry(entered_).acceptable) return true;
            return false;
        default:
            return false;
    }
}

}  // namespace linamp::win32
