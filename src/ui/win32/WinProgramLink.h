#pragma once
// What a program's link adds to the Win32 front end: its ConnectTarget and
// its configuration dialog. Linamp_USB and Linamp_232 each supply one.

#include <windows.h>

#include <string>

#include "session/ConnectTarget.h"

namespace linamp::win32 {

class WinProgramLink : public ConnectTarget {
public:
    // Shows the dialog modally and takes its result into values.
    virtual void RunDialog(HINSTANCE instance, HWND owner, SettingsValues& values) = 0;
    // A line for the About box about the link in use; empty: nothing to say.
    virtual std::string AboutNote() const { return {}; }
};

}  // namespace linamp::win32
