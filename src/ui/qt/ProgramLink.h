#pragma once
// What a program's link adds to the shared terminal in the Qt front end: its
// ConnectTarget and its configuration dialog. Linamp_USB and Linamp_232 each
// supply one.

#include <QString>

#include "session/ConnectTarget.h"

class QWidget;

namespace linamp {

class UiDialogs;

class ProgramLink : public ConnectTarget {
public:
    // Creates the configuration dialog (once, at start-up).
    virtual void CreateDialog(QWidget* owner) = 0;
    // Shows the dialog modally and takes its result into values.
    virtual void RunDialog(UiDialogs& dialogs, SettingsValues& values) = 0;
    // A line for the About box about the link in use; empty: nothing to say.
    virtual QString AboutNote() const { return {}; }
};

}  // namespace linamp
