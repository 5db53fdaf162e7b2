#pragma once
// The COM port dialog of Linamp_232: a scroll bar picks 0..256, the readout
// shows "COM%d" or "NONE", and a line under it names the device behind it.
// The main window drives showing and taking the value.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;

namespace linamp {

class TdlgCom : public QDialog {
    Q_OBJECT

public:
    explicit TdlgCom(QWidget* parent = nullptr);

    // Refreshes the readout and the device line from the scroll bar.
    void sbSetChange();

    QFrame* Bevel1;
    QLabel* Label1;
    QLabel* stReadout;
    QLabel* stDevice;
    QScrollBar* sbSet;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace linamp
