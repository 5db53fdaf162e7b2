#pragma once
// The COM port dialog of Linamp_232: a scroll bar picks 0..256, the readout
// shows "COM%d" or "NONE", and two lines under it name the device behind it
// and what the system says about that device. The main window drives showing
// and taking the value. A port on the network shows "network: HOST:PORT" and
// whether its server answers, found off the GUI thread.

#include <QDialog>
#include <memory>
#include <utility>

#include "link/serial/PortProbe.h"
#include "session/NetworkPortLines.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QSocketNotifier;

namespace linamp {

class TdlgCom : public QDialog {
    Q_OBJECT

public:
    explicit TdlgCom(QWidget* parent = nullptr);
    ~TdlgCom() override;

    // Refreshes the readout and the device lines from the scroll bar.
    void sbSetChange();

    // Where the device line looks for lock files and the like; used from the next refresh.
    void SetProbePlaces(PortProbePlaces places) { places_ = std::move(places); }

    QFrame* Bevel1;
    QLabel* Label1;
    QLabel* stReadout;
    QLabel* stDevice;
    QLabel* stDeviceState;
    QScrollBar* sbSet;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void TakeReachAnswer();  // GUI thread, when the probe has knocked

    PortProbePlaces places_;
    // The network lines' answer knocks on an eventfd, as the hand-off
    // queue's waker does: nothing goes through Qt's event queue.
    int reachFd_ = -1;
    QSocketNotifier* reachNotifier_ = nullptr;
    std::unique_ptr<NetworkPortLines> network_;
};

}  // namespace linamp
