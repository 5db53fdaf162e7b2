/*
 * Turns Qt key events into virtual keys for a KeyDispatch and runs the single-shot timer that ends
 * a held-back release. Presses, releases, timeouts and loss of the keyboard each go to the
 * dispatch first; the timer is then brought in line with whether a key-up still waits there. The
 * accelerator lookup reads only a caption and shares no state with this.
 */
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
    // Qt numbers the letter keys in sequence: Key_C is 2 past Key_A and becomes 'C'.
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
    // Stops one short of the end, so a trailing '&' gives nothing and an empty caption skips the
    // loop. "A&&B&c" jumps over the pair and gives 'C'.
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

AutoRepeatFilter::AutoRepeatFilter(KeyDispatch& keys, KeyWindow window,
                                   std::chrono::milliseconds wait)
    : keys_(keys), window_(window) {
    timer_.setSingleShot(true);
    timer_.setInterval(wait);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

void AutoRepeatFilter::Pressed(const QKeyEvent& press) {
    keys_.Pressed(window_, ValueOf(press));
    Follow();
}

void AutoRepeatFilter::Released(const QKeyEvent& release) {
    keys_.Released(window_, ValueOf(release));
    // A release that waits now waits its own full moment.
    if (keys_.Waiting(window_))
        timer_.start();
    else
        timer_.stop();
}

void AutoRepeatFilter::Flush() {
    keys_.WaitOver(window_);
    Follow();
}

void AutoRepeatFilter::Forget() {
    keys_.Lost(window_);
    Follow();
}

void AutoRepeatFilter::Follow() {
    // Stops but never starts the timer: a press that leaves a key-up waiting must not lengthen its
    // wait.
    if (!keys_.Waiting(window_)) timer_.stop();
}

}  // namespace linamp
