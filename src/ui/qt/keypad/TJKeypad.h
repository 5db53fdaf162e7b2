#pragma once
// The basic keypad: eight everyday keys and four lamp bars, drawn from the
// keypad model.

#include "ui/qt/keypad/KeypadParts.h"
#include "ui/qt/keypad/KeypadWindow.h"
#include "profile/ProgramProfile.h"

class QFrame;

namespace linamp {

class TJKeypad : public KeypadWindow {
    Q_OBJECT
public:
    TJKeypad(const ProgramProfile& profile, const KeyActions& actions, KeypadModel& model,
             QWidget* parent);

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
};

}  // namespace linamp
