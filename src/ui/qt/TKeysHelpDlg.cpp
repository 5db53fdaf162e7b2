/*
 * Shows the keyboard help page as read-only text in a fixed-width font and opens at a size that
 * fits it. The text and font are set first, because the size is then measured from them and capped
 * by the screen.
 */
#include "ui/qt/TKeysHelpDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "session/KeysHelp.h"

namespace linamp {

TKeysHelpDlg::TKeysHelpDlg(const ProgramProfile& profile, QWidget* parent) : QDialog(parent) {
    setObjectName("KeysHelpDlg");
    setWindowTitle(QString::fromStdString(KeysHelpCaption(profile)));
    setModal(true);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("KeysHelpText");
    text_->setReadOnly(true);
    // Wrapping would break the columns; a line too wide for the window is scrolled instead.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The page is set in columns.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setPlainText(QString::fromStdString(KeysHelpPage(profile)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);

    // Wide enough for the longest line, as tall as the screen allows.
    const QFontMetrics m(text_->font());
    int widest = 0;
    for (const QString& line : text_->toPlainText().split('\n'))
        widest = std::max(widest, m.horizontalAdvance(line));
    // The additions leave room for margins and the button. With a widest line of 600, an average
    // character of 8, 50 lines and a spacing of 16, this gives 600 + 16 + 40 = 656 by 51 * 16 + 80
    // = 896.
    QSize wanted(widest + 2 * m.averageCharWidth() + 40,
                 m.lineSpacing() * (text_->blockCount() + 1) + 80);
    // Width and height are capped separately at nine tenths of the usable screen: a height of 1080
    // allows 972.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted);
}

}  // namespace linamp
