#pragma once
// Pieces shared by the two keypad windows: the key actions they bind to, the
// lamps, and the flat speed button that draws its down state from the model.

#include <QLabel>
#include <QToolButton>
#include <array>
#include <cstdint>

#include "keypad/KeypadColours.h"
#include "keypad/KeypadModel.h"
#include "keypad/LampRules.h"
#include "protocol/PanelCommand.h"
#include "ui/qt/widgets/LayoutValues.h"

class QAction;
class QFrame;

namespace linamp {

// The main window's eighteen key actions, indexed by FrontKey.
using KeyActions = std::array<QAction*, kFrontKeyCount>;

// A raised panel of a keypad window.
QFrame* RaisedPanel(QWidget* parent, const char* name, const QRect& place);

// A bordered, centred static text used as a lamp; the basic keypad's bars
// have no caption.
class Lamp : public QLabel {
public:
    Lamp(const char* name, FullLamp which, bool captioned, QWidget* parent, const QRect& place);
    void Show(const LampLook& look);
    FullLamp Which() const { return which_; }
    bool Lit() const { return lit_; }
    std::uint32_t Background() const { return background_; }

private:
    const FullLamp which_;
    bool lit_ = false;
    std::uint32_t background_ = 0;
};

// A flat speed button bound to an action. Its down state is the model's (a
// press shown from the keyboard, or a latch): drawn beside the toolkit's own
// press under the mouse, and changed neither by a click nor by disabling.
class SpeedButton : public QToolButton {
public:
    SpeedButton(const char* name, const KeyActions& actions, FrontKey key, KeypadModel& model,
                Pad pad, QWidget* panel, const QRect& place);
    FrontKey Key() const { return key_; }
    bool Down() const { return model_.Down(pad_, key_); }
    // Repaints if the model's down state differs from the one drawn.
    void Sync();

    // A filled triangle of kArrowGlyphSize: pointing left before the caption
    // (minus keys) or right after it (plus keys); QIcon greys it when the
    // button is disabled.
    void SetArrow(bool pointsRight);

    // Caption colour while the button is enabled (ON green, OFF red), shown
    // where it reads on the desktop's button face; the glyph takes it too.
    void SetCaptionColour(std::uint32_t bbggrr);
    // Caption and glyph in the desktop's palette of now (its window calls it
    // again when the palette changes).
    void ShowColours();

protected:
    void actionEvent(QActionEvent* event) override;
    void initStyleOption(QStyleOptionToolButton* option) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What it sends, its keys and its latch (the action keeps the bare hint).
    void ShowTip();

    const FrontKey key_;
    KeypadModel& model_;
    const Pad pad_;
    bool drawnDown_ = false;
    std::uint32_t own_ = kPlainCaption;
    int arrow_ = 0;  // -1 left, 1 right, 0 none
};

}  // namespace linamp
