#pragma once
#include <QDialog>

#include "profile/ProgramProfile.h"

class QPlainTextEdit;

namespace linamp {

// The Help menu's keyboard and mouse page: the session's text, read only.
class TKeysHelpDlg : public QDialog {
    Q_OBJECT
public:
    TKeysHelpDlg(const ProgramProfile& profile, QWidget* parent);

private:
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace linamp
