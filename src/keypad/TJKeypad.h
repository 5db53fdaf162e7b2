#pragma once
// The basic keypad: eight everyday keys and four lamp bars.

#include "profile/ProgramProfile.h"
#include "keypad/KeypadParts.h"
#include "keypad/KeypadWindow.h"

class QFrame;

namespace linamp {

class TJKeypad : public KeypadWindow {
    Q_OBJECT
public:
    TJKeypad(const ProgramProfile& profile, const KeyActions& actions, QWidget* parent);

    void UpdateLamps(std::uint8_t lampBits);
    // Presses shown only: this window has no latches and no Ctrl commands.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift) override;
    void FormKeyUp(int key, Qt::KeyboardModifiers shift) override;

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

private:
    SpeedButton* ButtonOf(int key) const;
};

}  // namespace linamp
