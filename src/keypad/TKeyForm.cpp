/*
 * Builds the large keypad window and turns keyboard, mouse and wheel input into button states and
 * key actions. The latch state is read from four of the buttons. Mouse movement seen by the event
 * filter sets HoverButton, and a later wheel event uses it to choose which minus/plus pair to
 * step. The filter is installed on the window and all its child widgets at the end of the
 * constructor, so the children must exist by then.
 */
#include "keypad/TKeyForm.h"

#include <QAction>
#include <QFrame>
#include <QMouseEvent>
#include <QWheelEvent>

#include "widgets/WindowWidth.h"

namespace linamp {

TKeyForm::TKeyForm(const ProgramProfile& profile, const KeyActions& a, QWidget* parent)
    : KeypadWindow(parent) {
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
    FitWidthToTexts(*this);

    // These are the same four buttons that Latch and ReleaseLatch know; a further latch has to be
    // added in all three places and in FormKeyUp.
    for (SpeedButton* b : {sb_Display, sb_Power, sb_CAT, sb_Operate}) b->SetLatchesByMouse(true);
    // Every control is watched: the reporting ones set HoverButton, the
    // others must not pass their movement on to the panel beneath, and the
    // wheel works wherever the pointer is.
    setMouseTracking(true);
    installEventFilter(this);
    // findChildren also returns the buttons and lamps inside the panels, but only those that exist
    // now. A control created after this loop would not be watched.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void TKeyForm::UpdateLamps(std::uint8_t b) {
    stALARM->SetLit(b & 0x80);
    stTUNE->SetLit(b & 0x40);
    stSET->SetLit(b & 0x20);
    stOP->SetLit(b & 0x10);
    // TX needs both bits of 0x18, and OP only 0x10, so while transmitting both lamps are lit,
    // unlike the single OP bar of the basic keypad.
    stTX->SetLit((b & 0x18) == 0x18);
    stON->SetLit(b & 0x01);
}

// The first button found down wins, so the order of the tests would decide if two were ever down
// together.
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

// Plain letters only draw the button down. For B, C and L, Ctrl selects the minus button and also
// runs its action, because keyPressEvent returns before ClickAccelerator when Ctrl is held. Ctrl+B
// thus presses sb_BandMinus and triggers it, while B alone just presses sb_BandPlus.
void TKeyForm::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    const bool ctrl = HasCtrl(shift);
    auto pressThenExecute = [](SpeedButton* b) {
        b->Press();
        b->defaultAction()->trigger();  // does nothing while disabled
    };
    switch (key) {
        case 'A': if (!ctrl) sb_Antenna->Press(); break;
        case 'B': ctrl ? pressThenExecute(sb_BandMinus) : sb_BandPlus->Press(); break;
        case 'C': ctrl ? pressThenExecute(sb_CMinus) : sb_CPlus->Press(); break;
        // With Ctrl the four latch keys do nothing on the way down; their toggle happens in
        // FormKeyUp.
        case 'D': if (!ctrl) sb_Display->Press(); break;
        case 'I': if (!ctrl) sb_Input->Press(); break;
        case 'L': ctrl ? pressThenExecute(sb_LMinus) : sb_LPlus->Press(); break;
        case 'N': if (!ctrl) sb_ON->Press(); break;
        case 'O': if (!ctrl) sb_Operate->Press(); break;
        case 'P': if (!ctrl) sb_Power->Press(); break;
        // S and U are shown pressed with or without Ctrl.
        case 'S': sb_Set->Press(); break;
        case 'T': if (!ctrl) sb_CAT->Press(); break;
        case 'U': sb_Tune->Press(); break;
        // The plus and minus keys of the number pad and of the main keyboard are treated alike and
        // shown on the arrow buttons.
        case vk::Add:
        case vk::OemPlus: if (!ctrl) sb_Right->Press(); break;
        case vk::Subtract:
        case vk::OemMinus: if (!ctrl) sb_Left->Press(); break;
        default: break;
    }
}

void TKeyForm::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
    const bool ctrl = HasCtrl(shift);
    // Ctrl counts as it is at the release, not at the press. Ctrl+D toggles sb_Display when D
    // comes up, but letting go of Ctrl first makes it a plain Release. Since each call toggles, a
    // repeated release would undo the one before.
    auto releaseOrToggle = [ctrl](SpeedButton* b) { ctrl ? b->ToggleLatch() : b->Release(); };
    // Both of a pair: Ctrl is often let go before the letter, and the minus
    // button pressed with it must not stay drawn down.
    auto releasePair = [](SpeedButton* minus, SpeedButton* plus) {
        minus->Release();
        plus->Release();
    };
    switch (key) {
        case 'A': sb_Antenna->Release(); break;
        case 'B': releasePair(sb_BandMinus, sb_BandPlus); break;
        case 'C': releasePair(sb_CMinus, sb_CPlus); break;
        case 'D': releaseOrToggle(sb_Display); break;
        case 'I': sb_Input->Release(); break;
        case 'L': releasePair(sb_LMinus, sb_LPlus); break;
        case 'N': sb_ON->Release(); break;
        case 'O': releaseOrToggle(sb_Operate); break;
        case 'P': releaseOrToggle(sb_Power); break;
        case 'S': sb_Set->Release(); break;
        case 'T': releaseOrToggle(sb_CAT); break;
        case 'U': sb_Tune->Release(); break;
        case vk::Add:
        case vk::OemPlus: sb_Right->Release(); break;
        case vk::Subtract:
        case vk::OemMinus: sb_Left->Release(); break;
        default: break;
    }
}

// Either half of a pair selects the whole pair: with HoverButton on sb_CMinus, plus gives
// sb_CPlus. Before any movement, or when the window or a panel reported last, no pair matches and
// the result is nullptr, which callers must test.
SpeedButton* TKeyForm::PairButton(bool plus) const {
    const QWidget* h = HoverButton;
    if (h == sb_BandMinus || h == sb_BandPlus) return plus ? sb_BandPlus : sb_BandMinus;
    if (h == sb_LMinus || h == sb_LPlus) return plus ? sb_LPlus : sb_LMinus;
    if (h == sb_CMinus || h == sb_CPlus) return plus ? sb_CPlus : sb_CMinus;
    if (h == sb_Left || h == sb_Right) return plus ? sb_Right : sb_Left;
    return nullptr;
}

void TKeyForm::FormMouseWheelDown() {
    if (SpeedButton* b = PairButton(true)) b->defaultAction()->trigger();
}

void TKeyForm::FormMouseWheelUp() {
    if (SpeedButton* b = PairButton(false)) b->defaultAction()->trigger();
}

// The window and panels report although they belong to no pair: moving onto bare panel replaces
// HoverButton and so ends the pairing. A button such as sb_Tune returns false and leaves it
// unchanged.
bool TKeyForm::ReportsMovement(const QWidget* w) const {
    for (const QWidget* r : {static_cast<const QWidget*>(this), static_cast<const QWidget*>(pnlLeft),
                             static_cast<const QWidget*>(pnlRight)})
        if (w == r) return true;
    for (const SpeedButton* b :
         {sb_LMinus, sb_LPlus, sb_CMinus, sb_CPlus, sb_BandMinus, sb_BandPlus, sb_Left, sb_Right})
        if (w == b) return true;
    return false;
}

bool TKeyForm::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    if (event->type() == QEvent::MouseMove) {
        // Only the control under the pointer counts; the copies an ignored
        // move leaves with its parents do not.
        const auto* move = static_cast<QMouseEvent*>(event);
        // The position is relative to w, so it is mapped to the window before the lookup. While a
        // mouse button is held, w keeps receiving moves from outside itself; the control found
        // then differs from w, and HoverButton stays as it was.
        QWidget* under = childAt(w->mapTo(this, move->position().toPoint()));
        // childAt finds no child over the bare window, which then stands for itself.
        if (!under) under = this;
        if (w == under && ReportsMovement(w)) HoverButton = w;
        // The filter only observes movement, so the control still handles the event itself.
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        // n moves one step towards zero per call: 2 calls FormMouseWheelUp twice, -1 calls
        // FormMouseWheelDown once, and 0 does nothing.
        for (int n = wheel_.Add(static_cast<QWheelEvent*>(event)->angleDelta().y()); n != 0;
             n += n > 0 ? -1 : 1)
            n > 0 ? FormMouseWheelUp() : FormMouseWheelDown();
        return true;  // once per event, at the control under the pointer
    }
    return false;
}

}  // namespace linamp
