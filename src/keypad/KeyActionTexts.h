#pragma once
// The eighteen key actions' fixed texts: every front end binds its keypad
// buttons to them, so they live once, below any toolkit.

#include <span>
#include <string>

#include "protocol/PanelCommand.h"

namespace linamp {

struct KeyActionText {
    FrontKey key;
    const char* name;     // the action's name
    const char* caption;  // with the '&' of the button's accelerator
    const char* hint;     // the button's tooltip
    const char* category;
};

// In the order the key actions are switched (FrontKey order).
std::span<const KeyActionText> KeyActionTexts();
const KeyActionText& TextOf(FrontKey key);

// What a screen reader calls the button: its caption without the '&' and the
// spaces that place it beside an arrow, and the arrow read as the sign it
// stands for ("L-", "BAND+"), so the two buttons of a pair differ.
std::string SpokenName(FrontKey key);

}  // namespace linamp
