#pragma once
// The "Web view…" dialog: on or off, address and port, the URL with the
// control token (read-only, with Copy), New tokens, and the warning while the
// address reaches beyond this computer. Texts, places and rules are the
// session's (session/WebViewTexts.h); the web host does the work.

#include <QDialog>

#include "session/WebViewTexts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace linamp {

class UiDialogs;

class TWebViewDlg : public QDialog {
    Q_OBJECT

public:
    // boxCaption: the program's name, for the boxes the dialog shows itself.
    TWebViewDlg(WebViewControl& control, UiDialogs& dialogs, QString boxCaption,
                QWidget* parent = nullptr);

    // Fills the fields from the control, as the settings hold them now.
    void Load();
    // The fields as entered.
    WebViewEntry Entered() const;
    // Runs the dialog and, on OK, applies what was entered; a failure is a box.
    void Run();

    QCheckBox* cbWeb;
    QLineEdit* edAddress;
    QLineEdit* edPort;
    QLabel* stWarning;
    QLineEdit* edUrl;
    QPushButton* btnCopy;
    QPushButton* btnNewTokens;
    QCheckBox* cbViewToken;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void Check();
    void ShowUrl();
    void btnCopyClick();
    void btnNewTokensClick();

    WebViewControl& control_;
    UiDialogs& dialogs_;
    const QString boxCaption_;
};

}  // namespace linamp
