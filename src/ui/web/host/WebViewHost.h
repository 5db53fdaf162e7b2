#pragma once
// The web view of a desktop program: served while its settings say so, on
// their address and port, with the token files in the user's Kavro folder.
// Both front ends drive it through the dialog's WebViewControl.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "session/WebViewTexts.h"

namespace linamp {

class MainThreadQueue;
class TerminalSession;
class TerminalView;
class WebView;

class WebViewHost : public WebViewControl {
public:
    // program: "Linamp_232" or "Linamp_USB", the token files' names.
    WebViewHost(TerminalSession& session, MainThreadQueue& queue, std::string program,
                std::filesystem::path tokenDir,
                std::function<void(const std::string&)> log = {});
    ~WebViewHost() override;
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // Serves when the settings say so. Empty, or the box's text.
    std::string Start();
    // The same at the program's start: a failure is an error box of the
    // view's, shown once the window is up, in the session's order of boxes.
    void StartAtLaunch(TerminalView& view);
    // Closes every client and joins the server's thread.
    void Stop();
    bool Listening() const;

    WebViewEntry Entry() const override;
    std::string Url() const override;
    std::string NewTokens(bool withViewToken) override;
    std::string Apply(const WebViewEntry& entry) override;
    std::string StatusText() const override;

private:
    TerminalSession& session_;
    MainThreadQueue& queue_;
    const std::string program_;
    const std::filesystem::path tokenDir_;
    // Empty when it serves, or is off.
    WebViewBox TryStart();

    std::function<void(const std::string&)> log_;
    std::unique_ptr<WebView> view_;
};

}  // namespace linamp
