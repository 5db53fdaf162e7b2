/*
 * Builds the small keypad window from three panels and binds its buttons to the shared key
 * actions. UpdateLamps recolours the four bars from the lamp bits, and the key handlers only draw
 * buttons down or up, finding them through ButtonOf.
 */
#include "keypad/TJKeypad.h"

#include <QFrame>

#include "keypad/KeyInput.h"
#include "widgets/WindowWidth.h"

namespace linamp {

TJKeypad::TJKeypad(const ProgramProfile& profile, const KeyActions& a, QWidget* parent)
    : KeypadWindow(parent) {
    using K = FrontKey;
    using namespace lampcolour;
    // The actions are indexed by the numeric value of FrontKey, so the KeyActions passed in must
    // follow that enum's order.
    auto act = [&](K k) { return a[static_cast<int>(k)]; };
    setObjectName("JKeypad");
    setWindowTitle(QString::fromUtf8(profile.jkeypadCaption.data(), profile.jkeypadCaption.size()));
    setFixedSize(143, 169);

    Panel2 = RaisedPanel(this, "Panel2", QRect(7, 7, 130, 43));
    stON = new Lamp("stON", QString(), Green, Lime, Panel2, QRect(4, 4, 122, 10));
    sb_ON = new SpeedButton("sb_ON", act(K::On), Panel2, QRect(3, 15, 61, 22));
    SpeedButton1 = new SpeedButton("SpeedButton1", act(K::Off), Panel2, QRect(64, 15, 62, 22));

    Panel1 = RaisedPanel(this, "Panel1", QRect(7, 53, 130, 66));
    stOP = new Lamp("stOP", QString(), Olive, Yellow, Panel1, QRect(4, 4, 122, 10));
    sb_Operate = new SpeedButton("sb_Operate", act(K::Operate), Panel1, QRect(3, 15, 61, 22));
    sb_Power = new SpeedButton("sb_Power", act(K::Power), Panel1, QRect(64, 15, 62, 22));
    sb_Input = new SpeedButton("sb_Input", act(K::Input), Panel1, QRect(3, 38, 61, 22));
    sb_Antenna = new SpeedButton("sb_Antenna", act(K::Ant), Panel1, QRect(64, 38, 62, 22));

    Panel3 = RaisedPanel(this, "Panel3", QRect(7, 121, 130, 43));
    const bool serial = profile.link == LinkKind::Serial;
    // Both variants end at x = 64, where stALARM begins: 3 + 61 for a serial link, 4 + 60
    // otherwise.
    stTUNE = new Lamp("stTUNE", QString(), Olive, Yellow, Panel3,
                      QRect(serial ? 3 : 4, 4, serial ? 61 : 60, 10));
    stALARM = new Lamp("stALARM", QString(), Maroon, Red, Panel3, QRect(64, 4, 62, 10));
    sb_Tune = new SpeedButton("sb_Tune", act(K::Tune), Panel3, QRect(3, 15, 61, 22));
    sb_Display = new SpeedButton("sb_Display", act(K::Display), Panel3, QRect(64, 15, 62, 22));

    sb_ON->SetCaptionColour(lampcolour::Green);
    SpeedButton1->SetCaptionColour(lampcolour::Red);
    FitWidthToTexts(*this);
}

// The bits and colours match BasicKeypadBars in LampRules.cpp, so a change to one belongs in the
// other too.
void TJKeypad::UpdateLamps(std::uint8_t b) {
    using namespace lampcolour;
    stALARM->SetColours((b & 0x80) ? Red : Maroon, Silver);
    stTUNE->SetColours((b & 0x40) ? Yellow : Olive, Silver);
    stOP->SetColours((b & 0x10) ? Yellow : Olive, Silver);
    // Must follow the OP line above, whose colour it replaces: 0x18 sets yellow and then red,
    // while 0x10 stays yellow.
    if ((b & 0x18) == 0x18) stOP->SetColours(Red, Silver);  // transmitting overrides OP
    stON->SetColours((b & 0x01) ? Lime : Green, Silver);
}

// SpeedButton1, the Off button, has no letter here, so no key draws it pressed. Unknown keys give
// nullptr, which both callers test.
SpeedButton* TJKeypad::ButtonOf(int key) const {
    switch (key) {
        case 'A': return sb_Antenna;
        case 'D': return sb_Display;
        case 'I': return sb_Input;
        case 'N': return sb_ON;
        case 'O': return sb_Operate;
        case 'P': return sb_Power;
        case 'U': return sb_Tune;
        default: return nullptr;
    }
}

void TJKeypad::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    SpeedButton* b = ButtonOf(key);
    // Ctrl keeps a letter from being drawn as pressed, except U, which is shown either way.
    if (b && (key == 'U' || !HasCtrl(shift))) b->Press();
}

void TJKeypad::FormKeyUp(int key, Qt::KeyboardModifiers) {
    // Ctrl is ignored here, so a button pressed before Ctrl went down still comes up again.
    if (SpeedButton* b = ButtonOf(key)) b->Release();
}

}  // namespace linamp
