#pragma once
// What the keypads and the main window read from a key or wheel event: a
// virtual-key code in the amplifier terminal's own numbering, whether Ctrl is
// held, and the accelerator letter of a caption.

#include <QChar>
#include <QString>
#include <QTimer>
#include <Qt>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace linamp {

namespace vk {
// Letters are their upper-case character codes ('A' = 0x41 ... 'Z' = 0x5A).
inline constexpr int None = 0, Add = 0x6B, Subtract = 0x6D, OemPlus = 0xBB, OemMinus = 0xBD;
}  // namespace vk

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

// Turns wheel angle deltas into whole notches of 120 eighths of a degree, so
// a touchpad's many small events step once per notch. A turn the other way
// drops what was gathered the first way.
class WheelNotches {
public:
    // Returns the notches completed: > 0 turned away from the user (up), < 0
    // toward the user (down).
    int Add(int angleDeltaY);

private:
    int gathered_ = 0;
};

// Lets through only the key-ups of physical releases whose key-down the
// window saw. A key-down that a shortcut takes never reaches the window, while
// its key-up does: alone it is no key of its own (Ctrl+F must not act as F).
// X11 auto-repeat sends a release and a press with the same time stamp before
// each repetition, and the toolkit marks such pairs only when the press has
// already arrived. So a key-up that is not marked waits a moment for its
// press; a press of another key, or any other key-up, first lets the waiting
// one through, keeping the order. Events without a time stamp (synthesised)
// are let through at once.
class AutoRepeatFilter {
public:
    // The virtual key (VirtualKeyOf) and the modifiers of the release.
    using KeyUp = std::function<void(int key, Qt::KeyboardModifiers shift)>;
    explicit AutoRepeatFilter(KeyUp keyUp,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(40));

    // At the start of a key-press handler.
    void Pressed(const QKeyEvent& press);
    // The whole key-release handler: keyUp runs now, later or never.
    void Released(const QKeyEvent& release);
    // Lets a waiting key-up through now.
    void Flush();
    // The window lost the keyboard: the keys held now are let go elsewhere.
    void Forget();

private:
    void Emit(int key, Qt::KeyboardModifiers modifiers);

    KeyUp keyUp_;
    QTimer timer_;
    struct Release {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp;
    };
    std::optional<Release> pending_;
    std::vector<int> held_;  // virtual keys whose key-down came through Pressed
};

}  // namespace linamp
