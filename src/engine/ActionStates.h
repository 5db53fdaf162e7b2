#pragma once
// The connection state as one value, and what the window's actions may do in
// each state: the one place that decides which action is enabled.

#include "profile/ProgramProfile.h"

namespace linamp {

enum class ConnectionState {
    Offline,     // no link open
    Connecting,  // the connect worker is trying to open the link
    Online,      // link open; polling unless frozen or stopped for a moment
    Pulsing,     // the ON pulse runs on the worker; polling is stopped
    Updating,    // a firmware update runs on the worker; polling is stopped
    Closing,     // the window is going; nothing starts any more
};

const char* StateName(ConnectionState state);

struct ActionStates {
    bool open = false;        // actOpen
    bool close = false;       // actClose
    bool configure = false;   // actConfigureConnection
    bool loadUpdate = false;  // actLoadUpdate
    bool exit = false;        // actExit (and the window's close button)
    bool keypad = false;      // actKeypad
    bool jkeypad = false;     // actJKeypad
    bool keys = false;        // the key actions but ON
    bool on = false;          // actOn
    bool freeze = false;      // actFreeze
    bool save = false;        // actSave
    bool operator==(const ActionStates&) const = default;
};

// polling: a poll thread runs; frozen: it is held for a still image;
// updateAllowed: the last good status byte allows an update and no silent
// cycle came after it; silent: the last poll got no answer and none has come
// since, so a key would reach the amplifier only when it answers again,
// unseen: the keys that send a frame are off, ON (a line pulse) stays.
ActionStates ActionStatesFor(const ProgramProfile& profile, ConnectionState state, bool polling,
                             bool frozen, bool updateAllowed, bool silent);

}  // namespace linamp
