/*
 * Builds a small fixed-size About box from the texts of the program profile: picture, program
 * name, subtitle and version inside a sunken frame, with an OK button below it. Everything is
 * placed by hand in pixels, without a layout. The constructor also makes a hidden note label,
 * which SetNote later fills and shows, or hides again.
 */
#include "ui/qt/THelpDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "cli/Version.h"
#include "ui/qt/AppArt.h"

namespace linamp {

namespace {
// The length is passed along because a string_view need not end in a zero byte.
QString Str(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

THelpDlg::THelpDlg(const ProgramProfile& profile, QWidget* parent) : QDialog(parent) {
    setObjectName("HelpDlg");
    setWindowTitle(Str(profile.helpCaption));
    setFixedSize(313, 214);
    setModal(true);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(8, 8, 297, 161);

    // A child of the frame, as the labels below are, so its position counts from the frame's
    // corner and not the dialog's.
    auto* picture = new QLabel(frame);
    picture->setPixmap(AboutPicture());
    picture->setGeometry(16, 16, 41, 41);

    QFont bold = font();
    bold.setBold(true);
    bold.setItalic(true);
    auto* name = new QLabel(Str(profile.programName), frame);
    name->setObjectName("ProductName");
    QFont big = bold;
    // Four points above the dialog's own font: 9 becomes 13.
    big.setPointSize(big.pointSize() + 4);
    name->setFont(big);
    name->setGeometry(72, 20, 210, 30);
    auto* subtitle = new QLabel(Str(profile.helpSubtitle), frame);
    subtitle->setObjectName("Subtitle");
    subtitle->setFont(bold);
    subtitle->setGeometry(72, 60, 215, 24);
    // What --version prints, so that a report names the same build either way.
    auto* version = new QLabel("Version " + Str(VersionText()), frame);
    version->setObjectName("Version");
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setGeometry(72, 84, 215, 20);
    // Sits below the version line, which ends at 84 + 20 = 104, and ends at 156, inside the
    // frame's height of 161. A longer note wraps, but the label does not grow.
    note_ = new QLabel(frame);
    note_->setObjectName("LinkNote");
    note_->setWordWrap(true);
    note_->setGeometry(16, 108, 265, 48);
    note_->hide();

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    // Centred: (313 - 75) / 2 = 119.
    ok->setGeometry(119, 178, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void THelpDlg::SetNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

}  // namespace linamp
