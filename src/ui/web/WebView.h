#pragma once
// The web front end over the session: it serves the built-in page, pushes
// the session's state to it when that changes, and takes its keys back into
// the session exactly as the keypads' are taken. Main thread: constructor,
// Start, Stop, destructor and every other call. The session and the queue
// outlive it: it watches the session until it stops.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/MainThreadQueue.h"
#include "session/SessionObserver.h"
#include "session/TerminalSession.h"
#include "ui/web/WebServer.h"

namespace linamp {

struct WebOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8734;       // 0: any free port
    std::filesystem::path tokenDir;  // empty: ~/.config/Kavro (Windows: %APPDATA%\Kavro)
    std::string program;             // "Linamp_232", "Linamp_USB", "linampd": <program>.web-token
    std::filesystem::path certFile, keyFile;  // TLS when both are set (Linux)
    WebLimits limits{};
};

class WebView : private SessionObserver {
public:
    WebView(TerminalSession& session, MainThreadQueue& queue, WebOptions options,
            std::function<void(const std::string&)> log);
    ~WebView() override;  // Stop()
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Empty, or why it can't listen (said for a box or a log line).
    std::string Start();
    // Cancels, closes every client, joins the thread.
    void Stop();
    bool Listening() const;
    std::uint16_t Port() const;
    bool Loopback() const;
    // http(s)://ADDR:PORT/?token=<control token>
    std::string Url() const;
    // New files; the old tokens stop working. "" or why not.
    std::string NewTokens(bool withViewToken);
    // A box shown as a state in the page (linampd, which has nobody to box
    // it for); "" clears it.
    void Notice(const std::string& text);

    // For tests and benchmarks.
    WebServer::Counts Count() const;
    const WebTokenSet& Tokens() const { return tokens_; }

private:
    void SessionChanged() override;
    void SessionNotice(BoxKind kind, const std::string& text) override;
    void Publish(bool always);
    WebAnswer RunKey(const KeyRequest& request, FrontKey key);
    WebTokenFiles Files() const;

    struct Alive {
        bool alive = true;  // main thread only
    };

    TerminalSession& session_;
    MainThreadQueue& queue_;
    const WebOptions options_;
    std::function<void(const std::string&)> log_;
    WebTokenSet tokens_;
    std::string boxNotice_, notice_;
    std::shared_ptr<const WebSnapshot> last_;
    std::uint64_t seq_ = 0;
    std::shared_ptr<Alive> alive_;
    std::unique_ptr<WebServer> server_;
};

}  // namespace linamp
