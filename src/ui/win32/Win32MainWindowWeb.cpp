// Win32MainWindow: the web view it serves, and its dialog.
#include <shlobj.h>

#include <filesystem>

#include "ui/web/host/WebViewHost.h"
#include "ui/win32/Win32MainWindow.h"
#include "ui/win32/Win32WebViewDlg.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {
namespace {

// %APPDATA%\Kavro, where the token files are kept; empty when unknown.
std::filesystem::path KavroAppData() {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)))
        folder = std::filesystem::path(path) / L"Kavro";
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

void Win32MainWindow::StartWebView() {
    web_ = std::make_unique<WebViewHost>(*session_, queue_, std::string(profile_.programName),
                                         KavroAppData());
    web_->StartAtLaunch(*this);
    SetPanel(5, WebStatus());
}

std::string Win32MainWindow::WebStatus() const {
    return web_ ? web_->StatusText() : std::string();
}

void Win32MainWindow::actWebViewExecute() {
    session_->RunModal([this] {
        TWebViewDlg(*web_, std::string(profile_.programName)).Run(instance_, hwnd_);
        SetPanel(5, WebStatus());
    });
}

}  // namespace linamp::win32
