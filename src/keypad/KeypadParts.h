#pragma once
// Pieces shared by the two keypad windows: the key actions they bind to, the
// lamp colours, and the flat speed button with a down state and a group.

#include <QLabel>
#include <QToolButton>
#include <array>
#include <cstdint>

#include "protocol/PanelCommand.h"

class QAction;
class QFrame;

namespace linamp {

// The main window's eighteen key actions, indexed by FrontKey.
using KeyActions = std::array<QAction*, kFrontKeyCount>;

// Standard 16-colour palette values (0x00BBGGRR).
namespace lampcolour {
inline constexpr std::uint32_t Maroon = 0x000080, Red = 0x0000FF, Olive = 0x008080,
                               Yellow = 0x00FFFF, Green = 0x008000, Lime = 0x00FF00,
                               Silver = 0xC0C0C0, Black = 0x000000;
}  // namespace lampcolour

QColor ColourOf(std::uint32_t bbggrr);

// A raised panel of a keypad window.
QFrame* RaisedPanel(QWidget* parent, const char* name, const QRect& place);

// A bordered, centred static text used as a lamp.
class Lamp : public QLabel {
public:
    Lamp(const char* name, const QString& caption, std::uint32_t dark, std::uint32_t lit,
         QWidget* parent, const QRect& place);
    void SetLit(bool lit);
    void SetColours(std::uint32_t background, std::uint32_t text);
    bool Lit() const { return lit_; }
    std::uint32_t Background() const { return background_; }

private:
    std::uint32_t dark_, lit_colour_;
    bool lit_ = false;
    std::uint32_t background_ = 0;
};

// A flat speed button bound to an action. Its down state exists only while
// its group is 1; putting a group-1 button down raises the other group-1
// buttons of the same panel. The down state is the one truth for a press
// shown from the keyboard and for a latch: it is what is drawn (beside the
// toolkit's own press under the mouse) and what the latch readers see, and
// neither a click nor disabling the button changes it.
class SpeedButton : public QToolButton {
public:
    SpeedButton(const char* name, QAction* action, QWidget* panel, const QRect& place);
    int GroupIndex() const { return group_; }
    void SetGroupIndex(int group);
    bool Down() const { return down_; }
    void SetDown(bool down);

    // A filled triangle: pointing left before the caption (minus keys) or
    // right after it (plus keys); QIcon greys it when the button is disabled.
    void SetArrow(bool pointsRight);

    // Caption colour while the button is enabled (ON green, OFF red).
    void SetCaptionColour(std::uint32_t bbggrr);

    void Press();        // group 1, then down
    void Release();      // group 0, shown up
    void ToggleLatch();  // group 1, then the opposite down state

    // A modifier key: a right click toggles its latch and sends nothing; any
    // other button's release clears the latch before the click completes.
    void SetLatchesByMouse(bool on) { latchesByMouse_ = on; }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int group_ = 0;
    bool down_ = false;
    bool latchesByMouse_ = false;
};

}  // namespace linamp
