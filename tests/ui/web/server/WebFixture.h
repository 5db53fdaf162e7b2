#pragma once
// A WebView over a session on a scripted link that answers every query, and
// a small HTTP client that reaches it on 127.0.0.1 only. The test thread is
// the main thread: a request runs on a thread of its own while Serve()
// drains the queue, as the program's event loop would.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeSettingsBackend.h"
#include "ScriptedLink.h"
#include "protocol/Frames.h"
#include "session/TerminalSession.h"
#include "session/WindowlessView.h"
#include "ui/web/WebView.h"

namespace linamp::test {

struct HttpReply {
    int status = 0;                              // 0: no answer (the connection closed first)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpRequest {
    std::string method = "GET", target = "/";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// One request on a fresh connection to 127.0.0.1:port; blocking.
HttpReply Exchange(std::uint16_t port, const HttpRequest& request);
// The bytes as given, then the reply read as far as it goes.
HttpReply ExchangeRaw(std::uint16_t port, const std::string& bytes);

// A connection held open across requests and streams.
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port, int receiveBuffer = 0);
    ~HttpClient();
    bool Connected() const;
    void Send(const HttpRequest& request);
    HttpReply Receive();
    // An event stream: the head, then "event: state" data lines, one a call;
    // empty once the stream ended.
    std::string NextEvent();
    // True once the server has closed this connection (it reads what is left).
    bool ClosedByServer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class WebFixture {
public:
    struct FakeTarget : ConnectTarget {
        DeviceLink& Link() override { return link; }
        void ApplySettings(const SettingsValues&) override {}
        bool HasTarget(const SettingsValues&) const override { return true; }
        OpenFailure NoTargetReason() const override { return {}; }
        std::string DeviceText(const SettingsValues& v) const override {
            return "COM" + std::to_string(v.comId) + " (/dev/pts/9)";
        }
        ScriptedLink link;
    };

    // Boxes are closed at once; Later runs through the queue.
    struct QuietView : WindowlessView {
        explicit QuietView(MainThreadQueue& q) : queue(q) {}
        void ShowBox(BoxKind, const std::string& text, const std::string&) override {
            boxes.push_back(text);
            if (inBox) inBox();
        }
        void Later(std::function<void()> job) override { queue.Post(std::move(job)); }
        MainThreadQueue& queue;
        std::vector<std::string> boxes;
        std::function<void()> inBox;  // runs while a box is up
    };

    explicit WebFixture(WebLimits limits = TestLimits());
    ~WebFixture();

    // Not the built-in limits: small enough that a test reaches each.
    static WebLimits TestLimits();

    // Serves the main thread until pred holds (false after the deadline).
    bool Serve(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs fn on a thread of its own while serving; its result.
    template <class R>
    R Off(const std::function<R()>& fn) {
        std::optional<R> result;
        std::atomic<bool> done{false};
        std::thread t([&] {
            result = fn();
            done = true;
        });
        Serve([&] { return done.load(); }, std::chrono::seconds(30));
        t.join();
        return *result;
    }
    HttpReply Request(const HttpRequest& request) {
        return Off<HttpReply>([&] { return Exchange(web->Port(), request); });
    }
    HttpReply Get(const std::string& target, const std::string& token);
    HttpReply PostKey(const std::string& body, const std::string& token);

    bool Online();
    // A control and a view token on file before the view starts.
    std::string NewTokensBeforeStart() { return web->NewTokens(true); }
    // Key frames written (not queries), in order.
    std::vector<std::uint8_t> KeyCodes();

    std::filesystem::path home;
    MainThreadQueue queue;
    FakeTarget target;
    FakeSettingsBackend settings;
    QuietView view{queue};
    std::atomic<std::uint8_t> status{0xF8}, screen{0x2A};
    std::atomic<bool> answer{true};
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<WebView> web;
    std::vector<std::string> logged;
};

}  // namespace linamp::test
