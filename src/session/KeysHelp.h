#pragma once
// The "Keyboard and mouse" page of the Help menu: every shortcut of the
// command table, the display window's keys, the keypads' letters, the
// latches and the mouse, made from the same tables the windows run on.
// Each front end only shows it.

#include <string>

#include "profile/ProgramProfile.h"

namespace linamp {

std::string KeysHelpCaption(const ProgramProfile& profile);  // the page's window title
// Plain text, lines separated by '\n', in two columns for a fixed-pitch font.
std::string KeysHelpPage(const ProgramProfile& profile);

}  // namespace linamp
