#pragma once
// What assistive technology (a screen reader over AT-SPI) finds: the display
// area as the text object "Amplifier display", the keypad buttons by caption
// with their pressed state, the lamps by name, lit or dark. The texts are made
// below (DisplayText, the keypad model); here they are handed to Qt.

#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

#include "display/ChangeThrottle.h"

namespace linamp {

class SpeedButton;

inline constexpr const char* kDisplayAccessibleName = "Amplifier display";

// The widget that shows the amplifier's display, and its text.
class SpokenDisplay : public QWidget {
public:
    using QWidget::QWidget;
    virtual std::string SpokenText() const = 0;
};

// Installs the interfaces of the display, the keypad buttons and the lamps;
// once per process, before the first window is queried.
void InstallAccessibility();

// A keypad button's accessible name: the key's spoken name, shared with
// every front end.
QString SpokenButtonName(const SpeedButton& button);

// Tells a screen reader of the display's text changes, at most four a
// second; the last change is told once the quarter second is over. Only
// the part that changed goes out (a power reading, not the whole screen).
class DisplayAnnouncer {
public:
    explicit DisplayAnnouncer(SpokenDisplay& display);
    // The display or the state shown with it changed.
    void Changed();

private:
    void Arm();
    void Announce();

    SpokenDisplay& display_;
    ChangeThrottle throttle_;
    QTimer timer_;
    bool known_ = false;  // announced_ is what a reader last heard
    QString announced_;
};

}  // namespace linamp
