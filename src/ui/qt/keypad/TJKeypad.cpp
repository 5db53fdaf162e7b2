/*
 * Sets up the basic keypad window. The base class builds panels, buttons and lamps from the
 * layout; the constructor then looks them up and keeps each pointer under its own name, so Build
 * has to come first. Fitting the width and the first redraw come last.
 */
#include "ui/qt/keypad/TJKeypad.h"

#include <QFrame>

#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

TJKeypad::TJKeypad(const ProgramProfile& profile, const KeyActions& a, KeypadModel& model,
                   QWidget* parent)
    : KeypadWindow(a, model, Pad::Basic, parent) {
    using K = FrontKey;
    setObjectName("JKeypad");
    setWindowTitle(QString::fromUtf8(profile.jkeypadCaption.data(), profile.jkeypadCaption.size()));
    Build(LayoutOf(Pad::Basic, profile.link));
    // Indexes follow the layout's order, not the names.
    Panel2 = Panel(0);
    Panel1 = Panel(1);
    Panel3 = Panel(2);
    sb_ON = Button(K::On);
    SpeedButton1 = Button(K::Off);
    sb_Operate = Button(K::Operate);
    sb_Power = Button(K::Power);
    sb_Input = Button(K::Input);
    sb_Antenna = Button(K::Ant);
    sb_Tune = Button(K::Tune);
    sb_Display = Button(K::Display);
    stALARM = LampAt(int(BasicBar::Alarm));
    stTUNE = LampAt(int(BasicBar::Tune));
    stOP = LampAt(int(BasicBar::Op));
    stON = LampAt(int(BasicBar::On));
    FitWidthToTexts(*this);
    Redraw();
}

}  // namespace linamp
