/*
 * Supplies the web view dialog's fixed layout and messages, and judges what is typed into it.
 * CheckWebViewEntry turns the entered address and port into a verdict: address first, then port,
 * with the network warning shown only while neither is at fault. WebViewStartFailed words the box
 * for a start that failed after that. Nothing here keeps state between calls.
 */
#include "session/WebViewTexts.h"

#include <charconv>

#include "settings/WebAddress.h"

namespace linamp {

const WebViewDialogLayout& WebViewDialog() {
    // Static, so the returned reference stays good for the program's whole run. The designated
    // initialisers must keep the order in which the struct declares its members, or this no longer
    // compiles.
    static constexpr WebViewDialogLayout d{
        .caption = "Web view",
        .client = {360, 284},
        .enable = {"cbWeb", "&Serve the web view", {12, 12, 336, 17}},
        .addressLabel = {"stAddress", "&Address:", {12, 41, 58, 17}},
        .address = {"edAddress", "", {72, 39, 154, 21}},
        .portLabel = {"stPort", "&Port:", {236, 41, 32, 17}},
        .port = {"edPort", "", {272, 39, 76, 21}},
        .warning = {"stWarning", "", {12, 66, 336, 30}},
        .urlLabel = {"stUrl", "URL with the control &token:", {12, 102, 336, 17}},
        .url = {"edUrl", "", {12, 121, 256, 21}},
        .copy = {"btnCopy", "&Copy", {274, 119, 74, 25}},
        .newTokens = {"btnNewTokens", "&New tokens", {12, 152, 100, 25}},
        .viewToken = {"cbViewToken", "and a &view-only token", {120, 156, 228, 17}},
        .tokensNote = {"stTokens",
                       "Old tokens stop working at once. A view-only token shows all and sends "
                       "no key.",
                       {12, 182, 336, 30}},
        .firmwareNote = {"stFirmware",
                         "Firmware updates are done here, in the program, not in the page.",
                         {12, 216, 336, 30}},
        .ok = {"OKBtn", "OK", {192, 250, 75, 25}},
        .cancel = {"CancelBtn", "Cancel", {273, 250, 75, 25}},
    };
    return d;
}

namespace webviewtext {
const char* const Warning =
    "Other computers can reach this address: use it only through a VPN or with TLS, and keep "
    "the token secret.";
const char* const BadAddress =
    "The address must be a numeric IPv4 or IPv6 address, such as 127.0.0.1 or ::1.";
const char* const BadPort = "The port must be a number from 0 to 65535 (0: any free port).";
const char* const Off = "(the web view is off)";
const char* const StatusOpen = "WEB VIEW ON NETWORK";
}  // namespace webviewtext

WebViewCheck CheckWebViewEntry(const WebViewEntry& entry) {
    // The entry's enabled flag is not looked at, so a bad address or port is refused even with the
    // web view switched off.
    WebViewCheck check;
    const bool addressGood = IsListenAddress(entry.address);
    // A bad address never warns. The flag stays set when the port turns out bad, though the port's
    // message then replaces the warning in said.
    check.warn = addressGood && !IsLoopbackAddress(entry.address);
    if (check.warn) check.said = webviewtext::Warning;
    if (!addressGood) {
        check.problem = check.said = webviewtext::BadAddress;
        return check;
    }
    int port = -1;
    const char* end = entry.port.data() + entry.port.size();
    const auto [at, ec] = std::from_chars(entry.port.data(), end, port);
    // The whole text must be one number: "80x" stops before the end, " 80" and "+80" don't parse,
    // and a number too big for an int sets ec. "-1" does parse, hence the test below 0.
    if (entry.port.empty() || ec != std::errc() || at != end || port < 0 || port > kMaxWebPort) {
        check.problem = check.said = webviewtext::BadPort;
        return check;
    }
    check.acceptable = true;
    check.port = port;
    return check;
}

WebViewBox WebViewStartFailed(const std::string& address, int port, const std::string& why) {
    const std::string shown = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return {"The web view can't be served on " + shown + ":" + std::to_string(port) + ".", why};
}

}  // namespace linamp
