#include "keypad/KeyInput.h"

#include <QKeyEvent>
#include <algorithm>

namespace linamp {

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    const bool pad = modifiers.testFlag(Qt::KeypadModifier);
    switch (qtKey) {
        case Qt::Key_Plus: return pad ? vk::Add : vk::OemPlus;
        case Qt::Key_Equal: return vk::OemPlus;
        case Qt::Key_Minus: return pad ? vk::Subtract : vk::OemMinus;
        case Qt::Key_Underscore: return vk::OemMinus;
        default: return vk::None;
    }
}

int VirtualKeyOf(const QKeyEvent& event) { return VirtualKeyOf(event.key(), event.modifiers()); }

QChar AcceleratorOf(const QString& caption) {
    // "CA&T" gives 'T', while "A&&B" gives null. Stopping one short of the end keeps caption[i +
    // 1] valid, so a trailing '&' gives null too.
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

int WheelNotches::Add(int dy) {
    if ((dy > 0 && gathered_ < 0) || (dy < 0 && gathered_ > 0)) gathered_ = 0;
    gathered_ += dy;
    const int notches = gathered_ / 120;
    gathered_ -= notches * 120;
    return notches;
}

AutoRepeatFilter::AutoRepeatFilter(KeyUp keyUp, std::chrono::milliseconds wait)
    : keyUp_(std::move(keyUp)) {
    timer_.setSingleShot(true);
    timer_.setInterval(wait);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

void AutoRepeatFilter::Pressed(const QKeyEvent& press) {
    if (pending_ && pending_->qtKey == press.key() && pending_->timestamp == press.timestamp()) {
        pending_.reset();  // an auto-repeat pair
        timer_.stop();
        return;
    }
    Flush();
    const int key = VirtualKeyOf(press);
    if (key != vk::None && std::find(held_.begin(), held_.end(), key) == held_.end())
        held_.push_back(key);
}

void AutoRepeatFilter::Released(const QKeyEvent& release) {
    if (release.isAutoRepeat()) return;
    Flush();
    if (release.timestamp() == 0) {
        Emit(VirtualKeyOf(release), release.modifiers());
        return;
    }
    pending_ = Release{release.key(), release.modifiers(), release.timestamp()};
    timer_.start();
}

void AutoRepeatFilter::Flush() {
    timer_.stop();
    if (!pending_) return;
    const Release release = *pending_;
    pending_.reset();
    Emit(VirtualKeyOf(release.qtKey, release.modifiers), release.modifiers);
}

void AutoRepeatFilter::Forget() {
    Flush();
    held_.clear();
}

void AutoRepeatFilter::Emit(int key, Qt::KeyboardModifiers modifiers) {
    const auto it = std::find(held_.begin(), held_.end(), key);
    if (it == held_.end()) return;
    held_.erase(it);
    keyUp_(key, modifiers);
}

}  // namespace linamp
