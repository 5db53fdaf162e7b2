/*
 * Edits the web view's settings and shows its URL, with all real work left to the WebViewControl.
 * Run loads the fields from the control, shows the dialog and applies the entry on OK; in between,
 * each edit goes through Check, which sets the warning and enables OK. New tokens act at once
 * through the control, outside the OK and Cancel cycle. The control and the dialogs object are
 * held by reference and must outlive their use here.
 */
#include "ui/qt/TWebViewDlg.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/qt/UiDialogs.h"
#include "ui/qt/widgets/LayoutValues.h"

namespace linamp {
namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Hands back the same pointer with its own type, so a control can be made, named and placed in one
// expression.
template <class Widget>
Widget* Placed(Widget* w, const ControlPlace& place) {
    w->setObjectName(Text(place.name));
    w->setGeometry(RectOf(place.box));
    return w;
}

// With a buddy, a mnemonic in the label's text moves the focus to that field.
QLabel* LabelFor(QWidget* parent, const ControlPlace& place, QWidget* buddy = nullptr) {
    auto* label = Placed(new QLabel(Text(place.text), parent), place);
    label->setWordWrap(true);
    if (buddy) label->setBuddy(buddy);
    return label;
}

}  // namespace

TWebViewDlg::TWebViewDlg(WebViewControl& control, UiDialogs& dialogs, QString boxCaption,
                         QWidget* parent)
    : QDialog(parent), control_(control), dialogs_(dialogs), boxCaption_(std::move(boxCaption)) {
    const WebViewDialogLayout& d = WebViewDialog();
    setObjectName(QStringLiteral("dlgWebView"));
    setWindowTitle(Text(d.caption));
    setFixedSize(d.client.width, d.client.height);

    cbWeb = Placed(new QCheckBox(Text(d.enable.text), this), d.enable);
    edAddress = Placed(new QLineEdit(this), d.address);
    LabelFor(this, d.addressLabel, edAddress);
    edPort = Placed(new QLineEdit(this), d.port);
    // Five characters hold the highest port, 65535; whether the text is a valid port is for Check.
    edPort->setMaxLength(5);
    LabelFor(this, d.portLabel, edPort);
    stWarning = Placed(new QLabel(this), d.warning);
    stWarning->setWordWrap(true);
    edUrl = Placed(new QLineEdit(this), d.url);
    edUrl->setReadOnly(true);
    LabelFor(this, d.urlLabel, edUrl);
    btnCopy = Placed(new QPushButton(Text(d.copy.text), this), d.copy);
    btnNewTokens = Placed(new QPushButton(Text(d.newTokens.text), this), d.newTokens);
    cbViewToken = Placed(new QCheckBox(Text(d.viewToken.text), this), d.viewToken);
    LabelFor(this, d.tokensNote);
    LabelFor(this, d.firmwareNote);
    OKBtn = Placed(new QPushButton(Text(d.ok.text), this), d.ok);
    OKBtn->setDefault(true);
    CancelBtn = Placed(new QPushButton(Text(d.cancel.text), this), d.cancel);

    // Connected once every control exists, since Check reads the fields and sets both the warning
    // and the OK button.
    connect(cbWeb, &QCheckBox::toggled, this, &TWebViewDlg::Check);
    connect(edAddress, &QLineEdit::textChanged, this, &TWebViewDlg::Check);
    connect(edPort, &QLineEdit::textChanged, this, &TWebViewDlg::Check);
    connect(btnCopy, &QPushButton::clicked, this, &TWebViewDlg::btnCopyClick);
    connect(btnNewTokens, &QPushButton::clicked, this, &TWebViewDlg::btnNewTokensClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TWebViewDlg::Load() {
    const WebViewEntry entry = control_.Entry();
    cbWeb->setChecked(entry.enabled);
    edAddress->setText(Text(entry.address));
    edPort->setText(Text(entry.port));
    ShowUrl();
    // The setters above signal only when a value changes. If the fields already hold the loaded
    // values, nothing has run Check yet, so it is called here.
    Check();
}

WebViewEntry TWebViewDlg::Entered() const {
    return {cbWeb->isChecked(), edAddress->text().toStdString(), edPort->text().toStdString()};
}

void TWebViewDlg::Run() {
    // Loaded on every run, so edits dropped with Cancel are gone the next time.
    Load();
    edAddress->setFocus();
    if (dialogs_.Exec(*this) != QDialog::Accepted) return;
    // An empty string means success. On failure the dialog is already closed, so the box belongs
    // to the parent window, and the next run starts from the control's values again.
    if (const std::string why = control_.Apply(Entered()); !why.empty())
        dialogs_.Error(parentWidget(), boxCaption_, Text(why));
}

void TWebViewDlg::Check() {
    const WebViewCheck check = CheckWebViewEntry(Entered());
    // The text and the verdict are independent: an entry can draw a warning and still be
    // acceptable.
    stWarning->setText(Text(check.said));
    stWarning->setVisible(!check.said.empty());
    OKBtn->setEnabled(check.acceptable);
}

// An empty URL means there is nothing to copy or renew, so the field says so and the token
// controls are disabled.
void TWebViewDlg::ShowUrl() {
    const std::string url = control_.Url();
    edUrl->setText(url.empty() ? Text(webviewtext::Off) : Text(url));
    edUrl->setCursorPosition(0);  // the scheme and the address first; the token runs off the end
    btnCopy->setEnabled(!url.empty());
    btnNewTokens->setEnabled(!url.empty());
    cbViewToken->setEnabled(!url.empty());
}

void TWebViewDlg::btnCopyClick() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text(control_.Url()));
}

void TWebViewDlg::btnNewTokensClick() {
    // Takes effect at the click; Cancel afterwards does not bring the old tokens back.
    if (const std::string why = control_.NewTokens(cbViewToken->isChecked()); !why.empty())
        dialogs_.Error(this, boxCaption_, Text(why));
    // Refreshed after a failure too, so the field shows whatever the control now holds.
    ShowUrl();
}

}  // namespace linamp
