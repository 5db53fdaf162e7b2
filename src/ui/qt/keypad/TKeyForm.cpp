#include "ui/qt/keypad/TKeyForm.h"

#include <QAction>
#include <QFrame>
#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

TKeyForm::TKeyForm(const ProgramProfile& profile, const KeyActions& a, KeypadModel& model,
                   QWidget* parent)
    : KeypadWindow(a, model, Pad::Full, parent) {
    using K = FrontKey;
    auto button = [&](const char* name, K key, QWidget* panel, int left, int top) {
        return new SpeedButton(name, a, key, model, Pad::Full, panel, QRect(left, top, 56, 22));
    };
    setObjectName("KeyForm");
    setWindowTitle(QString::fromUtf8(profile.keypadCaption.data(), profile.keypadCaption.size()));
    setFixedSize(508, 152);

    pnlLeft = RaisedPanel(this, "pnlLeft", QRect(7, 11, 242, 132));
    sb_LMinus = button("sb_LMinus", K::LMinus, pnlLeft, 121, 16);
    sb_LPlus = button("sb_LPlus", K::LPlus, pnlLeft, 177, 16);
    sb_CMinus = button("sb_CMinus", K::CMinus, pnlLeft, 121, 57);
    sb_CPlus = button("sb_CPlus", K::CPlus, pnlLeft, 177, 57);
    sb_Tune = button("sb_Tune", K::Tune, pnlLeft, 149, 97);
    sb_Input = button("sb_Input", K::Input, pnlLeft, 9, 16);
    sb_BandMinus = button("sb_BandMinus", K::BandMinus, pnlLeft, 9, 57);
    sb_BandPlus = button("sb_BandPlus", K::BandPlus, pnlLeft, 65, 57);
    sb_Antenna = button("sb_Antenna", K::Ant, pnlLeft, 65, 16);
    stALARM = new Lamp("stALARM", FullLamp::Alarm, true, pnlLeft, QRect(15, 100, 40, 16));
    stTUNE = new Lamp("stTUNE", FullLamp::Tune, true, pnlLeft, QRect(57, 100, 40, 16));
    stSET = new Lamp("stSET", FullLamp::Set, true, pnlLeft, QRect(99, 100, 40, 16));

    pnlRight = RaisedPanel(this, "pnlRight", QRect(260, 11, 242, 132));
    stTX = new Lamp("stTX", FullLamp::Tx, true, pnlRight, QRect(187, 100, 40, 15));
    stOP = new Lamp("stOP", FullLamp::Op, true, pnlRight, QRect(145, 100, 40, 15));
    stON = new Lamp("stON", FullLamp::On, true, pnlRight, QRect(103, 100, 40, 15));
    sb_Display = button("sb_Display", K::Display, pnlRight, 9, 16);
    sb_Left = button("sb_Left", K::LeftArrow, pnlRight, 65, 16);
    sb_Right = button("sb_Right", K::RightArrow, pnlRight, 121, 16);
    sb_ON = button("sb_ON", K::On, pnlRight, 177, 16);
    sb_Power = button("sb_Power", K::Power, pnlRight, 9, 57);
    sb_CAT = button("sb_CAT", K::Cat, pnlRight, 65, 57);
    sb_Set = button("sb_Set", K::Set, pnlRight, 121, 57);
    sb_OFF = button("sb_OFF", K::Off, pnlRight, 177, 57);
    sb_Operate = button("sb_Operate", K::Operate, pnlRight, 37, 97);

    for (SpeedButton* b : {sb_LMinus, sb_BandMinus, sb_CMinus, sb_Left}) b->SetArrow(false);
    for (SpeedButton* b : {sb_LPlus, sb_BandPlus, sb_CPlus, sb_Right}) b->SetArrow(true);

    sb_ON->SetCaptionColour(lampcolour::Green);
    sb_OFF->SetCaptionColour(lampcolour::Red);
    FitWidthToTexts(*this);

    // Every control is watched: the window, the panels and the buttons
    // report movement, the lamps must not pass theirs on to the panel
    // beneath, and the wheel works wherever the pointer is.
    setMouseTracking(true);
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    Redraw();
}

void TKeyForm::UpdateLamps(std::uint8_t b) {
    const auto looks = FullKeypadLamps(b);
    Lamp* const lamps[kFullLampCount] = {stALARM, stTUNE, stSET, stOP, stTX, stON};
    for (int i = 0; i < kFullLampCount; ++i) lamps[i]->Show(looks[i]);
}

bool TKeyForm::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    if (event->type() == QEvent::MouseMove) {
        // Only the control under the pointer counts; the copies an ignored
        // move leaves with its parents do not.
        const auto* move = static_cast<QMouseEvent*>(event);
        QWidget* under = childAt(w->mapTo(this, move->position().toPoint()));
        if (!under) under = this;
        if (w != under) return false;
        if (auto* b = dynamic_cast<SpeedButton*>(w))
            Model().PointerOver(b->Key());
        else if (w == this || w == pnlLeft || w == pnlRight)
            Model().PointerOver(std::nullopt);
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        for (FrontKey key : Model().Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y()))
            Execute(key);
        return true;  // once per event, at the control under the pointer
    }
    return false;
}

}  // namespace linamp
