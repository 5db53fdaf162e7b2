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
    ControlPlace newTokens, viewToken, tokensNote;  // viewToken: also make a view-only one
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
    bool warn = false;        // the address reaches beyond this computer
    int port = 0;             // when acceptable
    std::string said;         // under the fields: the problem, else the warning, else nothing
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
// The box for a start that failed: what failed, and the reason the server
// gave as its informative text.
struct WebViewBox {
    std::string text, informative;
    bool operator==(const WebViewBox&) const = default;
};
WebViewBox WebViewStartFailed(const std::string& address, int port, const std::string& why);

// What the dialog works on: the web view of the program, as its settings
// have it. Main thread.
class WebViewControl {
public:
    virtual ~WebViewControl() = default;
    // The fields as the settings hold them.
    virtual WebViewEntry Entry() const = 0;
    // The URL with the control token; empty while nothing is served.
    virtual std::string Url() const = 0;
    // New token files: the old tokens stop working; a view-only token too
    // when asked, else none. Empty, or the box's text.
    virtual std::string NewTokens(bool withViewToken) = 0;
    // OK: the entry goes into the settings and the web view follows it
    // (started, stopped, or moved to the new address). Empty, or the box's text.
    virtual std::string Apply(const WebViewEntry& entry) = 0;
    // For the main window's status bar: webviewtext::StatusOpen while it
    // listens beyond this computer, else empty.
    virtual std::string StatusText() const = 0;
};

}  // namespace linamp
