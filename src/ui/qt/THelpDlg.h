#pragma once
#include <QDialog>

#include "profile/ProgramProfile.h"

class QLabel;

namespace linamp {

// The About dialog.
class THelpDlg : public QDialog {
    Q_OBJECT
public:
    THelpDlg(const ProgramProfile& profile, QWidget* parent);
    // An extra line under the subtitle; empty hides it.
    void SetNote(const QString& text);

private:
    QLabel* note_ = nullptr;
};

}  // namespace linamp
