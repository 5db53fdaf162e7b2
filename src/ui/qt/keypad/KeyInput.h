#pragma once
// The Qt edge of the keyboard: Qt keys as virtual keys (KeyTables.h), the
// accelerator letter of a caption, and the auto-repeat pairing's timer.

#include <QChar>
#include <QString>
#include <QTimer>
#include <Qt>
#include <chrono>

#include "keypad/KeyDispatch.h"
#include "keypad/KeyTables.h"

class QKeyEvent;

namespace linamp {

// The virtual key of a Qt key: the numeric pad's plus and minus arrive with
// KeypadModifier; the main keyboard's plus key as Key_Plus (shifted) or
// Key_Equal, its minus key as Key_Minus or Key_Underscore.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
int VirtualKeyOf(const QKeyEvent& event);

inline bool HasCtrl(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}

// The character after the single '&' of a caption, upper-cased; null if none.
QChar AcceleratorOf(const QString& caption);

// One window's keys to the dispatch, which pairs their releases; the wait
// for a pairing press is a QTimer.
class AutoRepeatFilter {
public:
    AutoRepeatFilter(KeyDispatch& keys, KeyWindow window,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(40));

    // A key-press handler's key, after the window's own chords.
    void Pressed(const QKeyEvent& press);
    // The whole key-release handler: the key-up acts now, later or never.
    void Released(const QKeyEvent& release);
    // Lets a waiting key-up through now.
    void Flush();
    // The window lost the keyboard: the keys held now are let go elsewhere.
    void Forget();

private:
    void Follow();  // no wait left: the timer stops

    KeyDispatch& keys_;
    const KeyWindow window_;
    QTimer timer_;
};

}  // namespace linamp
