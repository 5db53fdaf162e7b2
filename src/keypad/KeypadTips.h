#pragma once
// The keypads' tool tips, made from the tables the keys run on (codes under
// latches, keyboard rows, accelerators, wheel pairs), so every front end
// shows the same words and a changed table changes its tip.

#include <string>

#include "keypad/KeyTables.h"
#include "keypad/LampRules.h"
#include "protocol/PanelCommand.h"

namespace linamp {

// What the button sends (and what it sends under each latch), the latch it
// is on the full keypad, its keys and, for a pair, the wheel. Lines are
// separated by '\n'.
std::string ButtonTip(Pad pad, FrontKey key);

// What a lit lamp means; the basic keypad's OP bar tells TX too.
std::string LampTip(Pad pad, FullLamp lamp);
// The basic keypad's bars, in BasicBar order.
std::string BarTip(BasicBar bar);

// The keys whose code a latch changes, with the code they send then
// ("INPUT 19, C+ 21"); empty for None.
std::string LatchEffect(ModifierLatch latch);
// True when the first of those keys releases the latch (DISPLAY, OPERATE);
// POWER and CAT stay until released on the keypad.
bool LatchUsedUp(ModifierLatch latch);
const char* LatchName(ModifierLatch latch);  // "DISPLAY"

// What the wheel does over a pair of the full keypad: "up L-, down L+".
std::string WheelSteps(WheelPair pair);

}  // namespace linamp
