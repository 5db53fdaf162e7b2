#pragma once
// The keypad windows the main window creates (built in win32/keypad).
#include "ui/win32/keypad/Win32Keypad.h"
