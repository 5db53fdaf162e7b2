#include "ui/qt/keypad/KeypadWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <functional>

namespace linamp {

namespace {
// Runs `changed` when the application's palette changes; a child of the
// window, it stops watching with it.
class PaletteWatch : public QObject {
public:
    PaletteWatch(QObject* parent, std::function<void()> changed)
        : QObject(parent), changed_(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};
}  // namespace

KeypadWindow::KeypadWindow(const KeyActions& actions, KeypadModel& model, Pad pad, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      actions_(actions),
      model_(model),
      pad_(pad) {
    // The operator types in the display window and points at the keypad:
    // its tips show while another window of the program is active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Another palette for the desktop is told to the application only: the
    // captions are chosen again in it.
    qApp->installEventFilter(new PaletteWatch(this, [this] {
        for (SpeedButton* button : findChildren<SpeedButton*>()) button->ShowColours();
    }));
}

void KeypadWindow::Build(const KeypadLayout& layout) {
    setFixedSize(layout.client.width, layout.client.height);
    for (const PanelPlace& p : layout.panels)
        panels_.push_back(RaisedPanel(this, p.name, RectOf(p.box)));
    for (const ButtonPlace& b : layout.buttons) {
        auto* button =
            new SpeedButton(b.name, actions_, b.key, model_, pad_, panels_[b.panel], RectOf(b.box));
        button->setFont(FontOf(layout.buttonFont));
        if (b.arrow != ArrowGlyph::None) button->SetArrow(b.arrow == ArrowGlyph::RightAfter);
        if (b.captionColour != lampcolour::Black) button->SetCaptionColour(b.captionColour);
        buttons_[static_cast<int>(b.key)] = button;
    }
    for (const LampPlace& l : layout.lamps) {
        lamps_.push_back(new Lamp(l.name, l.lamp, l.captioned, panels_[l.panel], RectOf(l.box)));
        lamps_.back()->setFont(FontOf(layout.lampFont));
    }
}

void KeypadWindow::UpdateLamps(std::uint8_t b) {
    if (pad_ == Pad::Full) {
        const auto looks = FullKeypadLamps(b);
        for (std::size_t i = 0; i < lamps_.size(); ++i) lamps_[i]->Show(looks[i]);
    } else {
        const auto looks = BasicKeypadBars(b);
        for (std::size_t i = 0; i < lamps_.size(); ++i) lamps_[i]->Show(looks[i]);
    }
}

void KeypadWindow::RouteKeys(KeyDispatch& keys, KeyWindow window) {
    repeats_ = std::make_unique<AutoRepeatFilter>(keys, window);
}

bool KeypadWindow::ClickAccelerator(QChar c) {
    const auto key = AcceleratorKey(pad_, c.unicode());
    if (!key) return false;
    for (SpeedButton* button : findChildren<SpeedButton*>())
        if (button->Key() == *key && button->isEnabled()) {
            button->click();
            return true;
        }
    return false;
}

void KeypadWindow::Redraw() {
    for (SpeedButton* button : findChildren<SpeedButton*>()) button->Sync();
    UpdateLamps(model_.LampBits());
}

void KeypadWindow::Execute(FrontKey key) const {
    actions_[static_cast<int>(key)]->trigger();
}

void KeypadWindow::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(*event);
    // The copy's shortcut, reached here only while the copy is disabled.
    if (IsCopyTextChord(key, HasCtrl(event->modifiers()),
                        event->modifiers().testFlag(Qt::ShiftModifier)))
        return;
    if (repeats_) repeats_->Pressed(*event);
    // Alt+letter normally arrives as the button's own mnemonic and not here;
    // a Ctrl key is never an accelerator.
    if (HasCtrl(event->modifiers())) return;
    QChar c;
    if (key >= 'A' && key <= 'Z')
        c = QChar(key);
    else if (!event->text().isEmpty())
        c = event->text().front().toUpper();
    ClickAccelerator(c);
}

void KeypadWindow::keyReleaseEvent(QKeyEvent* event) {
    // A latch toggles once per physical press.
    if (repeats_) repeats_->Released(*event);
}

void KeypadWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && repeats_)
        repeats_->Forget();
}

void KeypadWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedByUser();
}

}  // namespace linamp
