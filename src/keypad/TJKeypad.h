#pragma once
// The basic keypad: eight everyday keys and four lamp bars.

#include <QWidget>

#include "core/engine/ProgramProfile.h"
#include "keypad/KeypadParts.h"

class QFrame;

namespace linamp {

class TJKeypad : public QWidget {
    Q_OBJECT
public:
    TJKeypad(const ProgramProfile& profile, const KeyActions& actions, QWidget* parent);

    void UpdateLamps(std::uint8_t lampBits);

    QFrame* Panel1;
    Lamp* stOP;
    SpeedButton *sb_Operate, *sb_Power;
    QFrame* Panel2;
    Lamp* stON;
    SpeedButton *sb_ON, *SpeedButton1;
    QFrame* Panel3;
    SpeedButton* sb_Tune;
    Lamp* stTUNE;
    SpeedButton* sb_Display;
    Lamp* stALARM;
    SpeedButton *sb_Input, *sb_Antenna;

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace linamp
