#include "keypad/TKeyForm.h"

#include <QCloseEvent>
#include <QFrame>

namespace linamp {

TKeyForm::TKeyForm(const ProgramProfile& profile, const KeyActions& a, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    using K = FrontKey;
    auto act = [&](K k) { return a[static_cast<int>(k)]; };
    setObjectName("KeyForm");
    setWindowTitle(QString::fromUtf8(profile.keypadCaption.data(), profile.keypadCaption.size()));
    setFixedSize(508, 152);

    pnlLeft = RaisedPanel(this, "pnlLeft", QRect(7, 11, 242, 132));
    sb_LMinus = new SpeedButton("sb_LMinus", act(K::LMinus), pnlLeft, QRect(121, 16, 56, 22));
    sb_LPlus = new SpeedButton("sb_LPlus", act(K::LPlus), pnlLeft, QRect(177, 16, 56, 22));
    sb_CMinus = new SpeedButton("sb_CMinus", act(K::CMinus), pnlLeft, QRect(121, 57, 56, 22));
    sb_CPlus = new SpeedButton("sb_CPlus", act(K::CPlus), pnlLeft, QRect(177, 57, 56, 22));
    sb_Tune = new SpeedButton("sb_Tune", act(K::Tune), pnlLeft, QRect(149, 97, 56, 22));
    sb_Input = new SpeedButton("sb_Input", act(K::Input), pnlLeft, QRect(9, 16, 56, 22));
    sb_BandMinus =
        new SpeedButton("sb_BandMinus", act(K::BandMinus), pnlLeft, QRect(9, 57, 56, 22));
    sb_BandPlus = new SpeedButton("sb_BandPlus", act(K::BandPlus), pnlLeft, QRect(65, 57, 56, 22));
    sb_Antenna = new SpeedButton("sb_Antenna", act(K::Ant), pnlLeft, QRect(65, 16, 56, 22));
    using namespace lampcolour;
    stALARM = new Lamp("stALARM", "AL", Maroon, Red, pnlLeft, QRect(15, 100, 40, 16));
    stTUNE = new Lamp("stTUNE", "TUNE", Olive, Yellow, pnlLeft, QRect(57, 100, 40, 16));
    stSET = new Lamp("stSET", "SET", Green, Lime, pnlLeft, QRect(99, 100, 40, 16));

    pnlRight = RaisedPanel(this, "pnlRight", QRect(260, 11, 242, 132));
    stTX = new Lamp("stTX", "TX", Maroon, Red, pnlRight, QRect(187, 100, 40, 15));
    stOP = new Lamp("stOP", "OP", Olive, Yellow, pnlRight, QRect(145, 100, 40, 15));
    stON = new Lamp("stON", "ON", Green, Lime, pnlRight, QRect(103, 100, 40, 15));
    sb_Display = new SpeedButton("sb_Display", act(K::Display), pnlRight, QRect(9, 16, 56, 22));
    sb_Left = new SpeedButton("sb_Left", act(K::LeftArrow), pnlRight, QRect(65, 16, 56, 22));
    sb_Right = new SpeedButton("sb_Right", act(K::RightArrow), pnlRight, QRect(121, 16, 56, 22));
    sb_ON = new SpeedButton("sb_ON", act(K::On), pnlRight, QRect(177, 16, 56, 22));
    sb_Power = new SpeedButton("sb_Power", act(K::Power), pnlRight, QRect(9, 57, 56, 22));
    sb_CAT = new SpeedButton("sb_CAT", act(K::Cat), pnlRight, QRect(65, 57, 56, 22));
    sb_Set = new SpeedButton("sb_Set", act(K::Set), pnlRight, QRect(121, 57, 56, 22));
    sb_OFF = new SpeedButton("sb_OFF", act(K::Off), pnlRight, QRect(177, 57, 56, 22));
    sb_Operate = new SpeedButton("sb_Operate", act(K::Operate), pnlRight, QRect(37, 97, 56, 22));

    for (SpeedButton* b : {sb_LMinus, sb_BandMinus, sb_CMinus, sb_Left}) b->SetArrow(false);
    for (SpeedButton* b : {sb_LPlus, sb_BandPlus, sb_CPlus, sb_Right}) b->SetArrow(true);

    sb_ON->SetCaptionColour(lampcolour::Green);
    sb_OFF->SetCaptionColour(lampcolour::Red);
}

void TKeyForm::UpdateLamps(std::uint8_t b) {
    stALARM->SetLit(b & 0x80);
    stTUNE->SetLit(b & 0x40);
    stSET->SetLit(b & 0x20);
    stOP->SetLit(b & 0x10);
    stTX->SetLit((b & 0x18) == 0x18);
    stON->SetLit(b & 0x01);
}

ModifierLatch TKeyForm::Latch() const {
    if (sb_Display->Down()) return ModifierLatch::Display;
    if (sb_Power->Down()) return ModifierLatch::Power;
    if (sb_CAT->Down()) return ModifierLatch::Cat;
    if (sb_Operate->Down()) return ModifierLatch::Operate;
    return ModifierLatch::None;
}

void TKeyForm::ReleaseLatch(ModifierLatch latch) {
    switch (latch) {
        case ModifierLatch::Display:
            sb_Display->Release();
            break;
        case ModifierLatch::Power:
            sb_Power->Release();
            break;
        case ModifierLatch::Cat:
            sb_CAT->Release();
            break;
        case ModifierLatch::Operate:
            sb_Operate->Release();
            break;
        case ModifierLatch::None:
            break;
    }
}

void TKeyForm::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
