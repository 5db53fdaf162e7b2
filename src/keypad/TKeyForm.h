#pragma once
// The full keypad: eighteen buttons bound to the main window's key actions,
// six lamps, the four modifier latches, and wheel stepping of the minus/plus
// pairs.

#include "profile/ProgramProfile.h"
#include "keypad/KeyInput.h"
#include "keypad/KeypadParts.h"
#include "keypad/KeypadWindow.h"

class QFrame;

namespace linamp {

class TKeyForm : public KeypadWindow {
    Q_OBJECT
public:
    TKeyForm(const ProgramProfile& profile, const KeyActions& actions, QWidget* parent);

    void UpdateLamps(std::uint8_t lampBits);

    // The latched modifier (at most one: all four share the right panel's group).
    ModifierLatch Latch() const;
    // Releases the button of a latch used up by a key.
    void ReleaseLatch(ModifierLatch latch);

    void FormKeyDown(int key, Qt::KeyboardModifiers shift) override;
    void FormKeyUp(int key, Qt::KeyboardModifiers shift) override;
    // One wheel notch each, stepping the pair HoverButton belongs to.
    void FormMouseWheelDown();
    void FormMouseWheelUp();

    QFrame *pnlLeft, *pnlRight;
    SpeedButton *sb_LMinus, *sb_LPlus, *sb_CMinus, *sb_CPlus, *sb_Tune, *sb_Input, *sb_BandMinus,
        *sb_BandPlus, *sb_Antenna;
    Lamp *stALARM, *stTUNE, *stSET;
    Lamp *stTX, *stOP, *stON;
    SpeedButton *sb_Display, *sb_Left, *sb_Right, *sb_ON, *sb_Power, *sb_CAT, *sb_Operate, *sb_Set,
        *sb_OFF;
    // The control that last reported mouse movement: the window, a panel or
    // one of the eight arrow buttons. Other controls report none, so moving
    // onto them keeps the pairing.
    QWidget* HoverButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ReportsMovement(const QWidget* w) const;
    // The plus (down) or minus (up) button of HoverButton's pair, if any.
    SpeedButton* PairButton(bool plus) const;

    WheelNotches wheel_;
};

}  // namespace linamp
