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
    setObjectName("KeyForm");
    setWindowTitle(QString::fromUtf8(profile.keypadCaption.data(), profile.keypadCaption.size()));
    Build(LayoutOf(Pad::Full, profile.link));
    pnlLeft = Panel(0);
    pnlRight = Panel(1);
    sb_LMinus = Button(K::LMinus);
    sb_LPlus = Button(K::LPlus);
    sb_CMinus = Button(K::CMinus);
    sb_CPlus = Button(K::CPlus);
    sb_Tune = Button(K::Tune);
    sb_Input = Button(K::Input);
    sb_BandMinus = Button(K::BandMinus);
    sb_BandPlus = Button(K::BandPlus);
    sb_Antenna = Button(K::Ant);
    sb_Display = Button(K::Display);
    sb_Left = Button(K::LeftArrow);
    sb_Right = Button(K::RightArrow);
    sb_ON = Button(K::On);
    sb_Power = Button(K::Power);
    sb_CAT = Button(K::Cat);
    sb_Operate = Button(K::Operate);
    sb_Set = Button(K::Set);
    sb_OFF = Button(K::Off);
    stALARM = LampAt(int(FullLamp::Alarm));
    stTUNE = LampAt(int(FullLamp::Tune));
    stSET = LampAt(int(FullLamp::Set));
    stTX = LampAt(int(FullLamp::Tx));
    stOP = LampAt(int(FullLamp::Op));
    stON = LampAt(int(FullLamp::On));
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
