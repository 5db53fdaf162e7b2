#pragma once
// What the two keypad windows share: they draw from the keypad model and
// forward their keys to the session, while active (the main window forwards its own),
// and their buttons' accelerators answer to the letter with or without Alt.

#include <QWidget>
#include <memory>

#include "keypad/KeypadModel.h"
#include "ui/qt/keypad/KeyInput.h"
#include "ui/qt/keypad/KeypadParts.h"

namespace linamp {

class KeypadWindow : public QWidget {
    Q_OBJECT
public:
    KeypadWindow(const KeyActions& actions, KeypadModel& model, Pad pad, QWidget* parent);

    // The window's keys go there as this window's.
    void RouteKeys(KeyDispatch& keys, KeyWindow window);

    // Clicks the enabled button whose accelerator is c (upper case). False
    // when no button answers to it.
    bool ClickAccelerator(QChar c);

    // Draws the model's down states and lamps.
    void Redraw();
    virtual void UpdateLamps(std::uint8_t lampBits) = 0;

    KeypadModel& Model() const { return model_; }

signals:
    void closedByUser();

protected:
    // Runs a key's action: nothing while it is disabled.
    void Execute(FrontKey key) const;

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const KeyActions actions_;
    KeypadModel& model_;
    const Pad pad_;
    std::unique_ptr<AutoRepeatFilter> repeats_;
};

}  // namespace linamp
