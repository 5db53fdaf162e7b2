#pragma once
// Another front end watching the session beside its view (the web view):
// told on the main thread after what a view draws changed, and of each box.

#include <string>

#include "session/TerminalView.h"

namespace linamp {

class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // The display, the panels, the actions, the keypads (lamps, latch) or
    // whether a box is up changed; read the session for what is now.
    virtual void SessionChanged() = 0;
    // A box came up with this text (the view shows it meanwhile).
    virtual void SessionNotice(BoxKind, const std::string& /*text*/) {}
};

}  // namespace linamp
