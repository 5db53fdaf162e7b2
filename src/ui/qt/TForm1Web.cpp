// TForm1: the web view it serves, and its dialog.
#include <QLabel>

#include "platform/UserDirs.h"
#include "ui/qt/TForm1.h"
#include "ui/qt/TWebViewDlg.h"
#include "ui/web/host/WebViewHost.h"

namespace linamp {

// The session must exist already, since the host takes a reference to it. The host in turn comes
// before the dialog, which keeps a reference to the host.
void TForm1::StartWebView(MainThreadQueue& queue) {
    web_ = std::make_unique<WebViewHost>(*session_, queue,
                                         std::string(profile_.programName),
                                         KavroConfigDirectory());
    WebViewDlg = new TWebViewDlg(*web_, dialogs_, Caption(), this);
    web_->StartAtLaunch(*this);
    ShowWebStatus();
}

void TForm1::StopWebView() {
    if (web_) web_->Stop();
    ShowWebStatus();
}

// Before there is a host the text is empty, which clears both the panel and its tooltip.
void TForm1::ShowWebStatus() {
    const QString text = web_ ? QString::fromStdString(web_->StatusText()) : QString();
    panels_[5]->setText(text);
    panels_[5]->setToolTip(text.isEmpty() ? QString() : QString::fromUtf8(webviewtext::Warning));
}

void TForm1::actWebViewExecute() {
    session_->RunModal([this] {
        WebViewDlg->Run();
        // Read again after the dialog, as applying or renewing tokens may have changed the status.
        ShowWebStatus();
    });
}

}  // namespace linamp
