#pragma once
// Resource ids the programs' .rc files and the front end share (plain
// macros: the resource compiler reads this too).

// The program icon: the lowest id, the one Explorer and the Start menu show.
#define LINAMP_ICON_ID 1
