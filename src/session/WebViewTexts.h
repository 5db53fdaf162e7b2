#pragma once
// The "Web view…" dialog as data, for both desktop front ends: its texts and
// places, and the rules for what is entered (which address is taken, which
// port, when the warning shows). The front ends draw it and forward its
// events; starting and stopping the web view is the web host's.

#include <optional>
#include <string>

#include "session/WindowTexts.h"

namespace linamp {

struct WebViewDialogLayout {
    const char* caption;
    BoxSize client;
    ControlPlace enable;  // the check box: serve the web view
    ControlPlace addressLabel, address;
    ControlPlace portLabel, port;
    ControlPlace warning;  // shown while the address entered reaches beyond this computer
    ControlPlace urlLabel, url;  // read-only: the URL with the control token
    ControlPlace copy;
    ControlPlace newTokens, tokensNote;
    ControlPlace firmwareNote;
    ControlPlace ok, cancel;
};
const WebViewDialogLayout& WebViewDialog();

// The dialog's fields as entered.
struct WebViewEntry {
    bool enabled = false;
    std::string address;
    std::string port;
    bool operator==(const WebViewEntry&) const = default;
};

// What the dialog makes of them.
struct WebViewCheck {
    bool acceptable = false;  // OK takes it
    std::string problem;      // why not; empty when acceptable
    bool warn = false;        // show the warning
    int port = 0;             // when acceptable
    bool operator==(const WebViewCheck&) const = default;
};
WebViewCheck CheckWebViewEntry(const WebViewEntry& entry);

namespace webviewtext {
extern const char* const Warning;
extern const char* const BadAddress;
extern const char* const BadPort;
extern const char* const Off;  // the URL field while nothing is served
// The main window's status while the web view listens beyond this computer.
extern const char* const StatusOpen;
}  // namespace webviewtext
// The box for a start that failed, with the reason the server gave.
std::string WebViewStartFailedText(const std::string& address, int port, const std::string& why);
std::string WebViewNewTokensFailedText(const std::string& why);

}  // namespace linamp
