/*
 * Runs at most one WebView as the session's settings ask. TryStart does the starting for Start and
 * StartAtLaunch, which differ only in how a failure is told, and Apply stores new settings and
 * goes through Start. view_ is set only after the view's own Start succeeded, so a null view_
 * means that nothing is served, and calls passed on to the view give an empty string then.
 */
#include "ui/web/host/WebViewHost.h"

#include <iostream>

#include "session/TerminalSession.h"
#include "ui/web/WebView.h"

namespace linamp {

// The default log copies program_, not the parameter, which has been moved from by then; this
// needs program_ declared before log_.
WebViewHost::WebViewHost(TerminalSession& session, MainThreadQueue& queue, std::string program,
                         std::filesystem::path tokenDir,
                         std::function<void(const std::string&)> log)
    : session_(session),
      queue_(queue),
      program_(std::move(program)),
      tokenDir_(std::move(tokenDir)),
      log_(log ? std::move(log) : [name = program_](const std::string& line) {
          std::cerr << name << ": " << line << std::endl;
      }) {}

WebViewHost::~WebViewHost() {
    Stop();
}

WebViewBox WebViewHost::TryStart() {
    const SettingsValues& s = session_.Settings();
    if (!s.webEnabled || view_) return {};
    // Token files in whatever folder the program happens to run in would be no secret.
    if (tokenDir_.empty())
        return WebViewStartFailed(s.webAddress, s.webPort,
                                  "No folder for the token files is known: HOME is not set.");
    WebOptions options;
    options.address = s.webAddress;
    options.port = static_cast<std::uint16_t>(s.webPort);
    options.tokenDir = tokenDir_;
    options.program = program_;
    // Kept local until it has started: on failure it is destroyed here and view_ stays null, so a
    // later call can try again.
    auto view = std::make_unique<WebView>(session_, queue_, options, log_);
    if (const std::string why = view->Start(); !why.empty())
        return WebViewStartFailed(s.webAddress, s.webPort, why);
    view_ = std::move(view);
    return {};
}

std::string WebViewHost::Start() {
    const WebViewBox failed = TryStart();
    return failed.text.empty() ? std::string() : failed.text + "\n" + failed.informative;
}

void WebViewHost::StartAtLaunch(TerminalView& view) {
    const WebViewBox failed = TryStart();
    if (failed.text.empty()) return;
    // failed is captured by value because this function has returned when the box is shown; the
    // host and the view must still exist then.
    view.Later([this, &view, failed] {
        session_.RunModal(
            [&view, failed] { view.ShowBox(BoxKind::Error, failed.text, failed.informative); });
    });
}

void WebViewHost::Stop() {
    if (!view_) return;
    view_->Stop();
    view_.reset();
}

bool WebViewHost::Listening() const {
    return view_ && view_->Listening();
}

WebViewEntry WebViewHost::Entry() const {
    const SettingsValues& s = session_.Settings();
    return {s.webEnabled, s.webAddress, std::to_string(s.webPort)};
}

std::string WebViewHost::Url() const {
    return Listening() ? view_->Url() : std::string();
}

std::string WebViewHost::NewTokens(bool withViewToken) {
    return Listening() ? view_->NewTokens(withViewToken) : std::string();
}

std::string WebViewHost::Apply(const WebViewEntry& entry) {
    const WebViewCheck check = CheckWebViewEntry(entry);
    if (!check.acceptable) return check.problem;
    // Settings are touched only after the check, so a refused entry changes nothing and a running
    // view goes on.
    SettingsValues& s = session_.EditSettings();
    // Compared before the settings are overwritten. Going from port 8734 to 9000 stops the view
    // and starts it anew; with the same address and port TryStart returns early and the clients
    // stay connected.
    const bool moved = s.webAddress != entry.address || s.webPort != check.port;
    s.webEnabled = entry.enabled;
    s.webAddress = entry.address;
    s.webPort = check.port;
    if (!entry.enabled || moved) Stop();
    return Start();
}

std::string WebViewHost::StatusText() const {
    return Listening() && !view_->Loopback() ? webviewtext::StatusOpen : std::string();
}

}  // namespace linamp
