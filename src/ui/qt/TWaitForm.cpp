/*
 * Shows the progress of a connection attempt, the reason for the last failure and an Abort button.
 * The owner sets the bar and the reason, then shows or hides the window through SetShown. The
 * button, Escape and the title bar's close button all end in closeEvent, the one place that emits
 * aborted; hiding through SetShown does not pass there. Whether the window took the keyboard is
 * remembered while it is up, to decide where the keyboard goes afterwards.
 */
#include "ui/qt/TWaitForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "session/WindowTexts.h"
#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

TWaitForm::TWaitForm(const ProgramProfile& profile, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setObjectName("WaitForm");
    setWindowTitle(QString::fromUtf8(profile.waitCaption.data(), profile.waitCaption.size()));
    const WaitWindowLayout& look = WaitWindow();
    resize(look.size.width, look.size.height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(look.gap, look.gap, look.gap, look.gap);
    layout->setSpacing(look.gap);
    pbWait = new QProgressBar(this);
    pbWait->setObjectName("pbWait");
    pbWait->setFixedHeight(look.barHeight);
    pbWait->setRange(0, look.barMax);
    pbWait->setValue(0);
    pbWait->setTextVisible(false);
    stReason = new QLabel(this);
    stReason->setObjectName("stReason");
    stReason->setWordWrap(true);
    // A reason containing angle brackets is shown as it is, not read as markup.
    stReason->setTextFormat(Qt::PlainText);
    stReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stReason->hide();
    btnAbort = new QPushButton(look.abortText, this);
    btnAbort->setObjectName("btnAbort");
    btnAbort->setMinimumSize(look.buttonMinWidth, look.buttonHeight);
    btnAbort->setAutoDefault(true);  // Enter clicks it, as in a dialog
    layout->addWidget(pbWait);
    layout->addWidget(stReason);
    layout->addWidget(btnAbort);
    connect(btnAbort, &QPushButton::clicked, this, &TWaitForm::btnAbortClick);
    FitWidthToTexts(*this);
    // Read only after the width is fitted and while the reason is hidden, so it is the height to
    // shrink back to.
    baseHeight_ = height();
}

void TWaitForm::btnAbortClick() { close(); }

// Asking for the state the window is already in changes nothing, so repeated updates do not take
// the keyboard again.
void TWaitForm::SetShown(bool shown) {
    if (shown == isVisible()) return;
    QWidget* main = parentWidget();
    if (!shown) {
        // Back where it was taken from, if it still is here.
        const bool giveBack = tookKeyboard_ && isActiveWindow();
        tookKeyboard_ = false;
        hide();
        if (giveBack && main && main->isVisible()) main->activateWindow();
        return;
    }
    // The keyboard only from a window of ours: a connect never takes it from
    // another program.
    tookKeyboard_ = QApplication::activeWindow() != nullptr;
    // Set before show(), which reads it to decide whether the window comes up active.
    setAttribute(Qt::WA_ShowWithoutActivating, !tookKeyboard_);
    show();
    if (!tookKeyboard_) return;
    raise();
    activateWindow();
    btnAbort->setFocus(Qt::ActiveWindowFocusReason);
}

void TWaitForm::ShowReason(const QString& reason) {
    // Compares isHidden(), the label's own setting, because isVisible() is also false whenever the
    // whole window is hidden.
    if (reason == stReason->text() && stReason->isHidden() == reason.isEmpty()) return;
    stReason->setText(reason);
    stReason->setVisible(!reason.isEmpty());
    // Wrapped at the window's width; only the height follows the text.
    if (QLayout* l = layout()) {
        // Brings the layout up to date with the label just shown or hidden before its height is
        // asked for.
        l->activate();
        const int wanted = l->totalHeightForWidth(width());
        // Grows but does not shrink between reasons, so the window does not jump. From a base of
        // 100, a reason needing 140 makes it 140, a next one needing 120 leaves it, and an empty
        // one brings it back to 100 if the rest fits.
        if (wanted > height() || reason.isEmpty()) resize(width(), std::max(wanted, baseHeight_));
    }
}

void TWaitForm::keyPressEvent(QKeyEvent* event) {
    // As in a dialog: Escape is the cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnAbortClick();
        return;
    }
    // Other keys take the usual path, on which the base class may pass them on.
    QWidget::keyPressEvent(event);
}

void TWaitForm::closeEvent(QCloseEvent* event) {
    event->accept();
    emit aborted();
}

}  // namespace linamp
