#pragma once
// What a front end shows for the terminal session. Every call comes on the
// main thread; the view draws and asks, and decides nothing. Modal calls
// (AskYesNo, the file names) may serve events while they wait: the session
// checks its state again when they return.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/ActionStates.h"
#include "keypad/KeyTables.h"

namespace linamp {

class LcdBitmap;

// The connect wait window.
struct WaitState {
    bool shown = false;
    int percent = 0;     // of the hundred attempts
    std::string reason;  // why the last attempt failed; empty: nothing to say
    bool operator==(const WaitState&) const = default;
};

// The status bar texts the session decides; the sizes are the view's own.
struct SessionPanels {
    std::string state;   // panel 0: a Panel0Text
    std::string device;  // panel 4
    bool operator==(const SessionPanels&) const = default;
};

enum class BoxKind { Error, Information };

class TerminalView {
public:
    virtual ~TerminalView() = default;

    // The display image changed (a frame, a clear, a colour, update text).
    virtual void ShowDisplay(const LcdBitmap& bitmap) = 0;
    virtual void ShowPanels(const SessionPanels& panels) = 0;
    // frozen: the Freeze action's mark.
    virtual void ShowActions(const ActionStates& actions, bool frozen) = 0;
    // The keypad model changed (a press, a latch, the lamps): both keypads
    // draw from TerminalSession::Keypad().
    virtual void ShowKeypads() = 0;
    virtual void ShowWait(const WaitState& wait) = 0;
    // A connect starts: the wait window goes over the display window, where
    // that stands now.
    virtual void PlaceWaitWindow() = 0;
    // An alarm came on: the desktop is asked once to draw the operator to the
    // window (a taskbar flash, an urgency hint); an active window is left be.
    virtual void RequestAttention() = 0;

    // A box with the program's caption; informative may be empty. Returns
    // when the operator has closed it.
    virtual void ShowBox(BoxKind kind, const std::string& text,
                         const std::string& informative = {}) = 0;
    // Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // Empty when cancelled.
    virtual std::string AskOpenFile(const std::string& title, const std::string& filter) = 0;
    virtual std::string AskSaveFile(const std::string& title, const std::string& filter,
                                    const std::string& defaultSuffix) = 0;
    // Linamp_232's port dialog, offered after a link error box; the front
    // end runs it through TerminalSession::RunModal, as from its menu.
    virtual void RunConnectionDialog() = 0;
    // A box, question or dialog came up (true) or the last one went (false).
    // Windows the platform's box leaves live take no input meanwhile.
    virtual void ShowModal(bool up) = 0;
    // Whether a keypad window is shown, and bringing one to the front
    // without taking the keyboard.
    virtual bool KeypadShown(Pad pad) const = 0;
    virtual void RaiseKeypad(Pad pad) = 0;
    // The close held back during an update may go ahead now.
    virtual void CloseNow() = 0;
    // The desktop session may not end now, for the reason given (as the
    // desktop shows it to the operator), or may again (empty). A desktop that
    // asks its programs before it ends asks TerminalSession::MayEndSession.
    virtual void HoldSessionEnd(const std::string& reason) { (void)reason; }
    // Runs job on the main thread once the current handler has returned:
    // boxes asked for inside a worker's hand-off are shown from there, so no
    // thread waits on an operator reading a box. A view destroyed first drops
    // the jobs still pending (they reach into the session).
    virtual void Later(std::function<void()> job) = 0;
};

}  // namespace linamp
