/*
 * Maps the connection state and the polling flags to the set of actions the window may offer.
 * ActionStatesFor works from its arguments alone, so the caller has to ask again whenever one of
 * them changes.
 */
#include "engine/ActionStates.h"

namespace linamp {

const char* StateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Offline:
            return "Offline";
        case ConnectionState::Connecting:
            return "Connecting";
        case ConnectionState::Online:
            return "Online";
        case ConnectionState::Pulsing:
            return "Pulsing";
        case ConnectionState::Updating:
            return "Updating";
        case ConnectionState::Closing:
            return "Closing";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "?";
}

ActionStates ActionStatesFor(const ProgramProfile& profile, ConnectionState state, bool polling,
                             bool frozen, bool updateAllowed, bool silent) {
    // Every action starts disabled, so each case names just what it allows and Closing allows
    // nothing.
    ActionStates a;
    switch (state) {
        case ConnectionState::Offline:
            a.open = a.configure = true;
            a.exit = a.keypad = a.jkeypad = true;
            break;
        case ConnectionState::Connecting:
            a.exit = a.keypad = a.jkeypad = true;
            break;
        case ConnectionState::Online:
            a.close = true;
            a.loadUpdate = updateAllowed && polling && !silent;
            a.exit = a.keypad = a.jkeypad = true;
            // Silence turns off the keys but leaves ON available, on the next line.
            a.keys = !silent;
            a.on = true;
            // Freeze holds the poll thread, so it needs one; Save needs the frozen image.
            a.freeze = polling;
            a.save = polling && frozen;
            break;
        case ConnectionState::Pulsing:
            // As online, but nothing that would start a second worker.
            a.close = true;
            a.exit = a.keypad = a.jkeypad = true;
            a.keys = !silent;
            break;
        case ConnectionState::Updating:
            // Even exit stays off during an update; jkeypad is the one action that can remain, if
            // the profile lets it.
            a.jkeypad = !profile.updateDisablesJKeypad;
            break;
        case ConnectionState::Closing:
            break;
    }
    return a;
}

}  // namespace linamp
