#pragma once
// The "Web view…" dialog, drawn with Win32: the session's texts, places and
// rules (session/WebViewTexts.h) over the web host's WebViewControl.

#include <windows.h>

#include <string>

#include "session/WebViewTexts.h"
#include "ui/win32/Win32Ui.h"

namespace linamp::win32 {

class TWebViewDlg : public ModalDialog {
public:
    enum : int {
        kEnableId = 120,
        kAddressId,
        kPortId,
        kWarningId,
        kUrlId,
        kCopyId,
        kNewTokensId,
        kViewTokenId,
    };
    // boxCaption: the program's name, for the boxes the dialog shows itself.
    TWebViewDlg(WebViewControl& control, std::string boxCaption);
    // Runs the dialog and, on OK, applies what was entered; a failure is a box.
    void Run(HINSTANCE instance, HWND owner);

protected:
    void Build() override;
    bool Command(int id, int code, HWND control) override;

private:
    WebViewEntry Entered() const;
    void Check();
    void ShowUrl();
    void Error(const std::string& text) const;

    WebViewControl& control_;
    const std::string boxCaption_;
    WebViewEntry entered_;
    HWND enable_ = nullptr, address_ = nullptr, port_ = nullptr, warning_ = nullptr,
         url_ = nullptr, copy_ = nullptr, newTokens_ = nullptr, viewToken_ = nullptr,
         ok_ = nullptr;
};

// Puts text on the clipboard as Unicode text; false when it can't be opened.
bool CopyToClipboard(HWND owner, const std::wstring& text);

}  // namespace linamp::win32
