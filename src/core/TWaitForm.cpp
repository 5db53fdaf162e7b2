/*
 * Builds a small tool window with a progress bar and an abort button, and mirrors each explicit
 * show or hide in a flag that another thread can read. The button only closes the window; closing
 * hides it through setVisible, which clears the flag.
 */
#include "core/TWaitForm.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/WindowWidth.h"

namespace linamp {

TWaitForm::TWaitForm(const ProgramProfile& profile, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setObjectName("WaitForm");
    setWindowTitle(QString::fromUtf8(profile.waitCaption.data(), profile.waitCaption.size()));
    resize(245, 101);
    auto* layout = new QVBoxLayout(this);
    pbWait = new QProgressBar(this);
    pbWait->setObjectName("pbWait");
    pbWait->setRange(0, 300);
    pbWait->setValue(0);
    pbWait->setTextVisible(false);
    btnAbort = new QPushButton("Abort process", this);
    btnAbort->setObjectName("btnAbort");
    layout->addWidget(pbWait);
    layout->addWidget(btnAbort);
    connect(btnAbort, &QPushButton::clicked, this, &TWaitForm::btnAbortClick);
    FitWidthToTexts(*this);
}

void TWaitForm::btnAbortClick() { close(); }

void TWaitForm::setVisible(bool visible) {
    // Stored before the widget itself changes, so a reader may see the new state slightly ahead of
    // the screen.
    shown_.store(visible);
    QWidget::setVisible(visible);
}

}  // namespace linamp
