#include "keypad/TJKeypad.h"

#include <QCloseEvent>
#include <QFrame>

namespace linamp {

namespace {

QFrame* RaisedPanel(QWidget* parent, const char* name, int top, int height) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(7, top, 130, height);
    return panel;
}

SpeedButton* Button(QWidget* panel, const char* name, QAction* action, int left, int top, int w) {
    auto* b = new SpeedButton(action, panel, left, top, w, 22);
    b->setObjectName(name);
    return b;
}

Lamp* Bar(QWidget* panel, const char* name, int left, int width, std::uint32_t dark,
          std::uint32_t lit) {
    auto* l = new Lamp(QString(), dark, lit, panel);
    l->setObjectName(name);
    l->setGeometry(left, 4, width, 10);
    return l;
}

}  // namespace

TJKeypad::TJKeypad(const ProgramProfile& profile, const KeyActions& a, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    using K = FrontKey;
    using namespace lampcolour;
    auto act = [&](K k) { return a[static_cast<int>(k)]; };
    setObjectName("JKeypad");
    setWindowTitle(QString::fromUtf8(profile.jkeypadCaption.data(), profile.jkeypadCaption.size()));
    setFixedSize(143, 169);

    Panel2 = RaisedPanel(this, "Panel2", 7, 43);
    stON = Bar(Panel2, "stON", 4, 122, Green, Lime);
    sb_ON = Button(Panel2, "sb_ON", act(K::On), 3, 15, 61);
    SpeedButton1 = Button(Panel2, "SpeedButton1", act(K::Off), 64, 15, 62);

    Panel1 = RaisedPanel(this, "Panel1", 53, 66);
    stOP = Bar(Panel1, "stOP", 4, 122, Olive, Yellow);
    sb_Operate = Button(Panel1, "sb_Operate", act(K::Operate), 3, 15, 61);
    sb_Power = Button(Panel1, "sb_Power", act(K::Power), 64, 15, 62);
    sb_Input = Button(Panel1, "sb_Input", act(K::Input), 3, 38, 61);
    sb_Antenna = Button(Panel1, "sb_Antenna", act(K::Ant), 64, 38, 62);

    Panel3 = RaisedPanel(this, "Panel3", 121, 43);
    const bool serial = profile.link == LinkKind::Serial;
    stTUNE = Bar(Panel3, "stTUNE", serial ? 3 : 4, serial ? 61 : 60, Olive, Yellow);
    stALARM = Bar(Panel3, "stALARM", 64, 62, Maroon, Red);
    sb_Tune = Button(Panel3, "sb_Tune", act(K::Tune), 3, 15, 61);
    sb_Display = Button(Panel3, "sb_Display", act(K::Display), 64, 15, 62);

    sb_ON->SetCaptionColour(lampcolour::Green);
    SpeedButton1->SetCaptionColour(lampcolour::Red);
}

void TJKeypad::UpdateLamps(std::uint8_t b) {
    using namespace lampcolour;
    stALARM->SetColours((b & 0x80) ? Red : Maroon, Silver);
    stTUNE->SetColours((b & 0x40) ? Yellow : Olive, Silver);
    stOP->SetColours((b & 0x10) ? Yellow : Olive, Silver);
    if ((b & 0x18) == 0x18) stOP->SetColours(Red, Silver);  // transmitting overrides OP
    stON->SetColours((b & 0x01) ? Lime : Green, Silver);
}

void TJKeypad::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
