#pragma once
#include <QDialog>

#include "core/engine/ProgramProfile.h"

namespace linamp {

// The About dialog.
class THelpDlg : public QDialog {
    Q_OBJECT
public:
    THelpDlg(const ProgramProfile& profile, QWidget* parent);
};

}  // namespace linamp
