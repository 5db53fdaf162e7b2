#pragma once
// The connection wait window. Hidden means aborted: the connect worker reads
// that from its own thread, so visibility is mirrored in an atomic.

#include <QWidget>
#include <atomic>

#include "core/engine/ProgramProfile.h"

class QProgressBar;
class QPushButton;

namespace linamp {

class TWaitForm : public QWidget {
    Q_OBJECT
public:
    TWaitForm(const ProgramProfile& profile, QWidget* parent);

    bool ShownForWorker() const { return shown_.load(); }

    QProgressBar* pbWait;
    QPushButton* btnAbort;

    void btnAbortClick();

    // Only explicit showing and hiding count; a minimised main window that
    // takes its tool windows along is no abort.
    void setVisible(bool visible) override;

private:
    std::atomic<bool> shown_{false};
};

}  // namespace linamp
