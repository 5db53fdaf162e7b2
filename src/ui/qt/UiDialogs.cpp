/*
 * Implements the UiDialogs interface with Qt's own message boxes and file dialogs. Each call that
 * shows one blocks until the user has answered and returns the answer directly. Nothing is kept
 * between calls.
 */
#include "ui/qt/UiDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace linamp {

void QtDialogs::Error(QWidget* owner, const QString& caption, const QString& text,
                      const QString& informative) {
    // Built by hand because the static QMessageBox::critical() takes no informative text.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setInformativeText(informative);
    box.exec();
}

void QtDialogs::Information(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox::information(owner, caption, text, QMessageBox::Ok);
}

// Only a click on Yes gives true; closing the box counts as No.
bool QtDialogs::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::Exec(QDialog& dialog) { return dialog.exec(); }

QString QtDialogs::OpenFileName(QWidget* owner, const QString& title, const QString& filter) {
    // The filter's own text already names the pattern.
    return QFileDialog::getOpenFileName(owner, title, QString(), filter, nullptr,
                                        QFileDialog::HideNameFilterDetails);
}

// Uses a dialog object because the static getSaveFileName() takes no default suffix. With the
// suffix "txt", a typed "log" comes back as "log.txt", while a name that already has a suffix
// keeps it.
QString QtDialogs::SaveFileName(QWidget* owner, const QString& title, const QString& filter,
                                const QString& defaultSuffix) {
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Leaves the question before overwriting on, so callers get a path the user has agreed to
    // replace.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setSizeGripEnabled(true);
    // A cancelled dialog gives an empty string, the same answer as from OpenFileName.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace linamp
