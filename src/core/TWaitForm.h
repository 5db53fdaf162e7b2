#pragma once
// The connection wait window. Hidden means aborted: the connect worker reads
// that from its own thread, so visibility is mirrored in an atomic.

#include <QWidget>
#include <atomic>

#include "profile/ProgramProfile.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace linamp {

class TWaitForm : public QWidget {
    Q_OBJECT
public:
    TWaitForm(const ProgramProfile& profile, QWidget* parent);

    bool ShownForWorker() const { return shown_.load(); }

    QProgressBar* pbWait;
    QLabel* stReason;  // why the last attempt failed; hidden while there is none
    QPushButton* btnAbort;

    // Empty hides the line; the window grows to show a long one whole.
    void ShowReason(const QString& reason);

    void btnAbortClick();

    // Only explicit showing and hiding count; a minimised main window that
    // takes its tool windows along is no abort.
    void setVisible(bool visible) override;

private:
    std::atomic<bool> shown_{false};
    int baseHeight_ = 0;  // the height without a reason
};

}  // namespace linamp
