#include "ui/qt/keypad/TJKeypad.h"

#include <QFrame>

#include "ui/qt/widgets/WindowWidth.h"

namespace linamp {

TJKeypad::TJKeypad(const ProgramProfile& profile, const KeyActions& a, KeypadModel& model,
                   QWidget* parent)
    : KeypadWindow(a, model, Pad::Basic, parent) {
    using K = FrontKey;
    auto button = [&](const char* name, K key, QWidget* panel, int left, int top, int width) {
        return new SpeedButton(name, a, key, model, Pad::Basic, panel, QRect(left, top, width, 22));
    };
    setObjectName("JKeypad");
    setWindowTitle(QString::fromUtf8(profile.jkeypadCaption.data(), profile.jkeypadCaption.size()));
    setFixedSize(143, 169);

    Panel2 = RaisedPanel(this, "Panel2", QRect(7, 7, 130, 43));
    stON = new Lamp("stON", FullLamp::On, false, Panel2, QRect(4, 4, 122, 10));
    sb_ON = button("sb_ON", K::On, Panel2, 3, 15, 61);
    SpeedButton1 = button("SpeedButton1", K::Off, Panel2, 64, 15, 62);

    Panel1 = RaisedPanel(this, "Panel1", QRect(7, 53, 130, 66));
    stOP = new Lamp("stOP", FullLamp::Op, false, Panel1, QRect(4, 4, 122, 10));
    sb_Operate = button("sb_Operate", K::Operate, Panel1, 3, 15, 61);
    sb_Power = button("sb_Power", K::Power, Panel1, 64, 15, 62);
    sb_Input = button("sb_Input", K::Input, Panel1, 3, 38, 61);
    sb_Antenna = button("sb_Antenna", K::Ant, Panel1, 64, 38, 62);

    Panel3 = RaisedPanel(this, "Panel3", QRect(7, 121, 130, 43));
    const bool serial = profile.link == LinkKind::Serial;
    stTUNE = new Lamp("stTUNE", FullLamp::Tune, false, Panel3,
                      QRect(serial ? 3 : 4, 4, serial ? 61 : 60, 10));
    stALARM = new Lamp("stALARM", FullLamp::Alarm, false, Panel3, QRect(64, 4, 62, 10));
    sb_Tune = button("sb_Tune", K::Tune, Panel3, 3, 15, 61);
    sb_Display = button("sb_Display", K::Display, Panel3, 64, 15, 62);

    sb_ON->SetCaptionColour(lampcolour::Green);
    SpeedButton1->SetCaptionColour(lampcolour::Red);
    FitWidthToTexts(*this);
    Redraw();
}

void TJKeypad::UpdateLamps(std::uint8_t b) {
    const auto looks = BasicKeypadBars(b);
    Lamp* const bars[kBasicBarCount] = {stALARM, stTUNE, stOP, stON};
    for (int i = 0; i < kBasicBarCount; ++i) bars[i]->Show(looks[i]);
}

}  // namespace linamp
