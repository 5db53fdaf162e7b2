#pragma once
// What the two keypad windows share: their key handlers, called by the
// window itself while it is active and by the main window otherwise, and the
// button accelerators, which answer to their letter with or without Alt.

#include <QWidget>

#include "keypad/KeyInput.h"

namespace linamp {

class KeypadWindow : public QWidget {
    Q_OBJECT
public:
    explicit KeypadWindow(QWidget* parent);

    // key is a virtual key (KeyInput.h); shift the held modifiers.
    virtual void FormKeyDown(int key, Qt::KeyboardModifiers shift) = 0;
    virtual void FormKeyUp(int key, Qt::KeyboardModifiers shift) = 0;

    // Clicks the enabled button whose caption has the accelerator c (upper
    // case). False when no button answers to it.
    bool ClickAccelerator(QChar c);

signals:
    void closedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AutoRepeatFilter repeats_;
};

}  // namespace linamp
