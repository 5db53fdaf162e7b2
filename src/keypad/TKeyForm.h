#pragma once
// The full keypad: eighteen buttons bound to the main window's key actions,
// six lamps, and the four modifier latches.

#include <QWidget>

#include "core/engine/ProgramProfile.h"
#include "keypad/KeypadParts.h"

class QFrame;

namespace linamp {

class TKeyForm : public QWidget {
    Q_OBJECT
public:
    TKeyForm(const ProgramProfile& profile, const KeyActions& actions, QWidget* parent);

    void UpdateLamps(std::uint8_t lampBits);

    // The latched modifier (at most one: all four share the right panel's group).
    ModifierLatch Latch() const;
    // Releases the button of a latch used up by a key.
    void ReleaseLatch(ModifierLatch latch);

    QFrame *pnlLeft, *pnlRight;
    SpeedButton *sb_LMinus, *sb_LPlus, *sb_CMinus, *sb_CPlus, *sb_Tune, *sb_Input, *sb_BandMinus,
        *sb_BandPlus, *sb_Antenna;
    Lamp *stALARM, *stTUNE, *stSET;
    Lamp *stTX, *stOP, *stON;
    SpeedButton *sb_Display, *sb_Left, *sb_Right, *sb_ON, *sb_Power, *sb_CAT, *sb_Operate, *sb_Set,
        *sb_OFF;

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace linamp
