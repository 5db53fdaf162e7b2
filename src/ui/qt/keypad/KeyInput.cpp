#include "ui/qt/keypad/KeyInput.h"

#include <QKeyEvent>

namespace linamp {

namespace {

KeyEventValue ValueOf(const QKeyEvent& event) {
    return {VirtualKeyOf(event), HasCtrl(event.modifiers()), event.timestamp(),
            event.isAutoRepeat()};
}

}  // namespace

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    const bool pad = modifiers.testFlag(Qt::KeypadModifier);
    switch (qtKey) {
        case Qt::Key_Plus:
            return pad ? vk::Add : vk::OemPlus;
        case Qt::Key_Equal:
            return vk::OemPlus;
        case Qt::Key_Minus:
            return pad ? vk::Subtract : vk::OemMinus;
        case Qt::Key_Underscore:
            return vk::OemMinus;
        default:
            return vk::None;
    }
}

int VirtualKeyOf(const QKeyEvent& event) {
    return VirtualKeyOf(event.key(), event.modifiers());
}

QChar AcceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {  // an escaped ampersand
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return QChar();
}

AutoRepeatFilter::AutoRepeatFilter(KeyUp keyUp, std::chrono::milliseconds wait)
    : keyUp_(std::move(keyUp)) {
    timer_.setSingleShot(true);
    timer_.setInterval(wait);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

void AutoRepeatFilter::Pressed(const QKeyEvent& press) {
    Deliver(pairing_.Pressed(ValueOf(press)));
}

void AutoRepeatFilter::Released(const QKeyEvent& release) {
    const auto ups = pairing_.Released(ValueOf(release));
    if (pairing_.Waiting()) timer_.start();
    Deliver(ups);
}

void AutoRepeatFilter::Flush() {
    Deliver(pairing_.WaitOver());
}

void AutoRepeatFilter::Forget() {
    Deliver(pairing_.Forget());
}

void AutoRepeatFilter::Deliver(const std::vector<KeyUpValue>& ups) {
    if (!pairing_.Waiting()) timer_.stop();
    for (const KeyUpValue& up : ups) keyUp_(up.key, up.ctrl ? Qt::ControlModifier : Qt::NoModifier);
}

}  // namespace linamp
