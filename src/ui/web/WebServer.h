#pragma once
// The HTTP side of the web view: one io_context on one thread that this
// object owns and joins. It never touches the session: it reads immutable
// snapshots and hands keys and images to the main thread through the hooks,
// whose answers come back through the reply they are given.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/web/WebRequest.h"
#include "ui/web/WebState.h"
#include "ui/web/WebTokens.h"

namespace linamp {

struct WebLimits {
    int clients = 16;
    std::size_t headerBytes = 8192, bodyBytes = 1024;
    int keysPerSecond = 20, keyBurst = 10;
    std::size_t clientQueue = 32;
    // An event stream that had nothing to say for this long gets a comment,
    // so proxies and browsers keep it open.
    std::chrono::milliseconds keepAlive{15000};
};

struct WebAnswer {
    int status = 202;
    std::string body;  // JSON
};

struct WebServerHooks {
    // A well-formed key of a control client (any thread may call reply, once).
    std::function<void(const KeyRequest&, FrontKey, std::function<void(WebAnswer)> reply)> key;
    std::function<void(std::function<void(std::vector<std::uint8_t>)> reply)> displayBmp;
    std::function<void(const std::string&)> log;
};

class WebServer {
public:
    WebServer(WebLimits limits, WebServerHooks hooks);
    ~WebServer();  // Stop()
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and listens (TLS when both files are given; Linux only); empty,
    // or why not. Then the thread starts.
    std::string Start(const std::string& address, std::uint16_t port,
                      const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                      WebTokenSet tokens, std::shared_ptr<const WebSnapshot> first);
    // Closes the listener and every client, cancels what the thread waits in, joins it.
    void Stop();

    std::uint16_t Port() const;
    bool Tls() const;
    // Any thread.
    void Publish(std::shared_ptr<const WebSnapshot> snapshot);
    void SetTokens(WebTokenSet tokens);

    // For tests and benchmarks: clients now connected, event streams open,
    // and streams dropped for a full queue.
    struct Counts {
        int connections = 0, streams = 0, dropped = 0;
    };
    Counts Count() const;

    class Impl;  // the HTTP thread's side, in WebServer.cpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace linamp
