#include "keypad/TKeyForm.h"

#include <QCloseEvent>
#include <QFrame>

namespace linamp {

namespace {

QFrame* RaisedPanel(QWidget* parent, const char* name, int left, int top) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(left, top, 242, 132);
    return panel;
}

SpeedButton* Button(QWidget* panel, const char* name, QAction* action, int left, int top) {
    auto* b = new SpeedButton(action, panel, left, top, 56, 22);
    b->setObjectName(name);
    return b;
}

Lamp* MakeLamp(QWidget* panel, const char* name, const char* caption, int left, int top,
               int height, std::uint32_t dark, std::uint32_t lit) {
    auto* l = new Lamp(caption, dark, lit, panel);
    l->setObjectName(name);
    l->setGeometry(left, top, 40, height);
    return l;
}

}  // namespace

TKeyForm::TKeyForm(const ProgramProfile& profile, const KeyActions& a, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    using K = FrontKey;
    auto act = [&](K k) { return a[static_cast<int>(k)]; };
    setObjectName("KeyForm");
    setWindowTitle(QString::fromUtf8(profile.keypadCaption.data(), profile.keypadCaption.size()));
    setFixedSize(508, 152);

    pnlLeft = RaisedPanel(this, "pnlLeft", 7, 11);
    sb_LMinus = Button(pnlLeft, "sb_LMinus", act(K::LMinus), 121, 16);
    sb_LPlus = Button(pnlLeft, "sb_LPlus", act(K::LPlus), 177, 16);
    sb_CMinus = Button(pnlLeft, "sb_CMinus", act(K::CMinus), 121, 57);
    sb_CPlus = Button(pnlLeft, "sb_CPlus", act(K::CPlus), 177, 57);
    sb_Tune = Button(pnlLeft, "sb_Tune", act(K::Tune), 149, 97);
    sb_Input = Button(pnlLeft, "sb_Input", act(K::Input), 9, 16);
    sb_BandMinus = Button(pnlLeft, "sb_BandMinus", act(K::BandMinus), 9, 57);
    sb_BandPlus = Button(pnlLeft, "sb_BandPlus", act(K::BandPlus), 65, 57);
    sb_Antenna = Button(pnlLeft, "sb_Antenna", act(K::Ant), 65, 16);
    using namespace lampcolour;
    stALARM = MakeLamp(pnlLeft, "stALARM", "AL", 15, 100, 16, Maroon, Red);
    stTUNE = MakeLamp(pnlLeft, "stTUNE", "TUNE", 57, 100, 16, Olive, Yellow);
    stSET = MakeLamp(pnlLeft, "stSET", "SET", 99, 100, 16, Green, Lime);

    pnlRight = RaisedPanel(this, "pnlRight", 260, 11);
    stTX = MakeLamp(pnlRight, "stTX", "TX", 187, 100, 15, Maroon, Red);
    stOP = MakeLamp(pnlRight, "stOP", "OP", 145, 100, 15, Olive, Yellow);
    stON = MakeLamp(pnlRight, "stON", "ON", 103, 100, 15, Green, Lime);
    sb_Display = Button(pnlRight, "sb_Display", act(K::Display), 9, 16);
    sb_Left = Button(pnlRight, "sb_Left", act(K::LeftArrow), 65, 16);
    sb_Right = Button(pnlRight, "sb_Right", act(K::RightArrow), 121, 16);
    sb_ON = Button(pnlRight, "sb_ON", act(K::On), 177, 16);
    sb_Power = Button(pnlRight, "sb_Power", act(K::Power), 9, 57);
    sb_CAT = Button(pnlRight, "sb_CAT", act(K::Cat), 65, 57);
    sb_Set = Button(pnlRight, "sb_Set", act(K::Set), 121, 57);
    sb_OFF = Button(pnlRight, "sb_OFF", act(K::Off), 177, 57);
    sb_Operate = Button(pnlRight, "sb_Operate", act(K::Operate), 37, 97);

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
        case ModifierLatch::Display: sb_Display->Release(); break;
        case ModifierLatch::Power: sb_Power->Release(); break;
        case ModifierLatch::Cat: sb_CAT->Release(); break;
        case ModifierLatch::Operate: sb_Operate->Release(); break;
        case ModifierLatch::None: break;
    }
}

void TKeyForm::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
