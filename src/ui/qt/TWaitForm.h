#pragma once
// The connection wait window. Its Abort button (Enter, Space), its close
// button and Escape abort the attempts; the session shows and hides it. A
// window of its own in the window switcher, it takes the keyboard when it
// comes up and gives it back to the main window when it goes.

#include <QWidget>

#include "profile/ProgramProfile.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace linamp {

class TWaitForm : public QWidget {
    Q_OBJECT
public:
    TWaitForm(const ProgramProfile& profile, QWidget* parent);

    QProgressBar* pbWait;
    QLabel* stReason;  // why the last attempt failed; hidden while there is none
    QPushButton* btnAbort;

    // Empty hides the line; the window grows to show a long one whole.
    void ShowReason(const QString& reason);

    void btnAbortClick();
    // As the session says; a minimised main window that takes its dialogs
    // along is no abort.
    void SetShown(bool shown);

signals:
    void aborted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int baseHeight_ = 0;  // the height without a reason
    bool tookKeyboard_ = false;  // shown active, from another window of ours
};

}  // namespace linamp
