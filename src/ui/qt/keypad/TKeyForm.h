#pragma once
// The full keypad: eighteen buttons bound to the main window's key actions
// and six lamps, drawn from the keypad model; its mouse movement and wheel go
// to the model, which holds the pair under the pointer and the latches.

#include "ui/qt/keypad/KeyInput.h"
#include "ui/qt/keypad/KeypadParts.h"
#include "ui/qt/keypad/KeypadWindow.h"
#include "profile/ProgramProfile.h"

class QFrame;

namespace linamp {

class TKeyForm : public KeypadWindow {
    Q_OBJECT
public:
    TKeyForm(const ProgramProfile& profile, const KeyActions& actions, KeypadModel& model,
             QWidget* parent);

    // The latched modifier (the model's).
    ModifierLatch Latch() const { return Model().Latch(); }

    QFrame *pnlLeft, *pnlRight;
    SpeedButton *sb_LMinus, *sb_LPlus, *sb_CMinus, *sb_CPlus, *sb_Tune, *sb_Input, *sb_BandMinus,
        *sb_BandPlus, *sb_Antenna;
    Lamp *stALARM, *stTUNE, *stSET;
    Lamp *stTX, *stOP, *stON;
    SpeedButton *sb_Display, *sb_Left, *sb_Right, *sb_ON, *sb_Power, *sb_CAT, *sb_Operate, *sb_Set,
        *sb_OFF;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace linamp
