/*
 * Serves the web view over HTTP or TLS from one thread. Start binds, listens and launches the
 * thread; Accept turns sockets into Conn objects, and a Conn reads a request, checks its token in
 * Handle and answers through Send, or turns into an event stream. Publish posts a snapshot to that
 * thread, where Render makes the event texts and Broadcast queues them on the open streams. Keys
 * and images leave through hooks and their answers return through the Gate. Connection state has
 * no lock because it belongs to the HTTP thread; the tokens and the Gate have a mutex each.
 */
#include "ui/web/WebServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#ifndef _WIN32
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif

#include "keypad/KeyTables.h"
#include "ui/web/page/WebPage.h"

namespace linamp {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Response = http::response<http::string_body>;

// A request must arrive whole, and a reply be taken, within this; an idle
// keep-alive connection goes after it too, freeing its place.
constexpr auto kIoTimeout = 30s;
// What an event stream may have in the kernel besides its own queue: a page
// that stops reading fills its queue soon, and is dropped.
constexpr int kStreamSendBuffer = 16 * 1024;

constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'";
constexpr const char* kNoTokenPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Linamp</title></head><body>"
    "<p>This page needs its token. Open the address the program shows under "
    "\xE2\x80\x9CWeb view\xE2\x80\xA6\xE2\x80\x9D (View menu), with the token in it.</p>"
    "</body></html>";
// Written raw as the first entry of a stream's queue, not through Send: the body has no end, so
// there is no Content-Length to give.
constexpr const char* kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
    "Connection: keep-alive\r\n\r\n";

// The text goes in unescaped, so it must hold no quote, backslash or control character; the
// callers pass plain literals.
std::string ErrorJson(const char* what) {
    return std::string("{\"error\":\"") + what + "\"}";
}

enum class Role { None, View, Control };

}  // namespace

// Where a reply from another thread goes; closed before the context goes.
struct Gate {
    std::mutex mutex;
    asio::io_context* context = nullptr;
    // Posts under the mutex, so Stop cannot clear the pointer and destroy the context between the
    // test and the post. With no context the work is dropped silently.
    template <class F>
    void Post(F&& f) {
        std::lock_guard lock(mutex);
        if (context) asio::post(*context, std::forward<F>(f));
    }
};

// The common face of plain and TLS connections, so that Accept, Broadcast and Stop can treat both
// alike. Run must come after a shared_ptr owns the object, since its handlers take a share in it.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    virtual ~Connection() = default;
    virtual void Run() = 0;
    virtual void Close() = 0;
    virtual void Push(const std::shared_ptr<const std::string>& event, bool dropWhenFull) = 0;
    bool control = false;  // of an event stream
};

class WebServer::Impl {
public:
    Impl(WebLimits l, WebServerHooks h) : limits(l), hooks(std::move(h)) {}

    // Compares with both tokens before choosing, and control wins if both match. An empty stored
    // token grants nothing, even to a request whose own token is empty.
    Role RoleOf(std::string_view token) const {
        std::lock_guard lock(tokensMutex);
        const bool isControl = TokensEqual(token, tokens.control) && !tokens.control.empty();
        const bool isView = TokensEqual(token, tokens.view) && !tokens.view.empty();
        return isControl ? Role::Control : isView ? Role::View : Role::None;
    }

    void Accept();
    // Builds both event texts once per snapshot, and all streams share them by pointer. Start
    // calls it before the thread exists, later calls come by Publish on the thread, so no lock is
    // needed. The snapshot must not be null.
    void Render(std::shared_ptr<const WebSnapshot> snapshot) {
        current = std::move(snapshot);
        controlEvent = std::make_shared<const std::string>(
            "event: state\ndata: " + StateJson(*current, true) + "\n\n");
        viewEvent = std::make_shared<const std::string>(
            "event: state\ndata: " + StateJson(*current, false) + "\n\n");
    }
    void Broadcast() {
        // The list holds weak links, so streams that are gone are swept out here; one that is
        // closed but not yet freed ignores the push.
        std::erase_if(streamList, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
        for (const auto& weak : std::vector(streamList))
            if (auto c = weak.lock()) c->Push(c->control ? controlEvent : viewEvent, true);
    }

    const WebLimits limits;
    const WebServerHooks hooks;
    mutable std::mutex tokensMutex;
    WebTokenSet tokens;
    // Atomic because Count reads them from other threads while the HTTP thread changes them.
    std::atomic<int> connections{0}, streams{0}, dropped{0};
    int overflow = 0;  // connections over the limit, being told 503
    bool tls = false;
    std::atomic<std::uint16_t> port{0};

    // The HTTP thread's own.
    std::shared_ptr<const WebSnapshot> current;
    std::shared_ptr<const std::string> controlEvent, viewEvent;
    // Weak, so that being listed keeps no connection alive: its pending handlers do that, and its
    // place is freed when the last of them ends.
    std::vector<std::weak_ptr<Connection>> all, streamList;

    // Shared with the reply callbacks, so a hook that answers late still finds a valid Gate, even
    // after the server is gone.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
#ifndef _WIN32
    std::unique_ptr<asio::ssl::context> ssl;
#endif
    std::unique_ptr<asio::io_context> context;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptPause;
    std::thread thread;
};

namespace {

// One client, over a plain or a TLS stream. Every pending handler holds a share in the object, so
// it lives as long as some I/O, its timer or waiting_ refers to it, and dies by itself after that.
template <class Stream>
class Conn final : public Connection {
public:
    // The buffer may grow to the header limit plus the body limit plus 1024, with the defaults
    // 8192 + 1024 + 1024 = 10240 bytes. The key bucket starts full, so a new client may send a
    // burst at once.
    template <class... Args>
    Conn(WebServer::Impl& server, bool admitted, Args&&... args)
        : server_(server),
          admitted_(admitted),
          stream_(std::forward<Args>(args)...),
          buffer_(server.limits.headerBytes + server.limits.bodyBytes + 1024),
          keepAlive_(*server.context),
          bucket_(server.limits.keyBurst),
          refilled_(std::chrono::steady_clock::now()) {}

    // Gives back the place Accept counted, in the same counter: admitted_ is const so that the two
    // cannot disagree.
    ~Conn() override {
        if (admitted_)
            --server_.connections;
        else
            --server_.overflow;
    }

    // A plain connection reads at once; a TLS one must finish its handshake first, within the same
    // deadline as a request.
    void Run() override {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            Read();
        } else {
#ifndef _WIN32
            Lowest().expires_after(kIoTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = Self()](beast::error_code ec) {
                                        if (ec) return self->Close();
                                        self->Read();
                                    });
#endif
        }
    }

    // May be called many times, from handlers, Push and Stop; closed_ lets the first call alone
    // act, so a stream is taken off the count once. Closing the socket makes pending operations
    // end with an error, and their handlers then let go of the object.
    void Close() override {
        if (closed_) return;
        closed_ = true;
        const auto keep = std::move(waiting_);  // until this call is over
        if (events_) --server_.streams;
        keepAlive_.cancel();
        beast::error_code ec;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        Lowest().close();
        queue_.clear();
    }

    // Queues an event for a stream. With a clientQueue of 32, the event being written counts as
    // one of the 32; a further state event closes the connection, while a push with dropWhenFull
    // false is just skipped.
    void Push(const std::shared_ptr<const std::string>& event, bool dropWhenFull) override {
        if (closed_ || !events_) return;
        if (queue_.size() >= server_.limits.clientQueue) {
            if (!dropWhenFull) return;
            ++server_.dropped;
            if (server_.hooks.log)
                server_.hooks.log("web view: a page that took no events was dropped");
            return Close();
        }
        queue_.push_back(event);
        WriteNext();
    }

private:
    std::shared_ptr<Conn> Self() {
        return std::static_pointer_cast<Conn>(shared_from_this());
    }
    // Deadlines and shutdown belong to the TCP stream, which lies beneath the TLS layer when there
    // is one.
    beast::tcp_stream& Lowest() {
        return beast::get_lowest_layer(stream_);
    }

    void Read() {
        if (closed_) return;
        // A parser serves one message, so each request gets a fresh one. buffer_ stays, as it may
        // already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.headerBytes));
        parser_->body_limit(server_.limits.bodyBytes);
        Lowest().expires_after(kIoTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = Self()](beast::error_code ec, std::size_t) { self->Got(ec); });
    }

    // Sorts the outcome of a read. Oversized or malformed input gets an answer and then the
    // connection ends, because where the next request would begin is unknown.
    void Got(beast::error_code ec) {
        if (closed_) return;
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return Reply(431, "application/json", ErrorJson("headers too large"), false);
        if (ec == http::error::body_limit)
            return Reply(413, "application/json", ErrorJson("body too large"), false);
        // Any other error of the HTTP parser becomes a 400. Timeouts and socket errors belong to
        // other categories and fall through to Close, as does end_of_stream, the client leaving
        // between two requests.
        if (ec && ec != http::error::end_of_stream &&
            ec.category() == http::make_error_code(http::error::bad_target).category())
            return Reply(400, "application/json", ErrorJson("bad request"), false);
        if (ec) return Close();
        Handle(parser_->release());
    }

    // Checks run in a fixed order: place, token in the URL, role, origin, path, method. A client
    // without a valid token therefore gets the same answer for a known and an unknown path.
    void Handle(const http::request<http::string_body>& req) {
        keep_ = req.keep_alive();
        // A connection over the limit was accepted just to hear this, whatever it asks for.
        if (!admitted_) return Reply(503, "application/json", ErrorJson("too many clients"), false);
        const Target target = SplitTarget(req.target());
        const bool get = req.method() == http::verb::get;
        const bool post = req.method() == http::verb::post;

        // The token in the URL becomes a cookie, and leaves the address bar.
        if (target.path == "/" && get) {
            if (const auto token = QueryValue(target.query, "token")) {
                // Checked before the token is copied into Set-Cookie, so just a text equal to one
                // of our tokens gets into the header.
                if (server_.RoleOf(*token) == Role::None) return NoToken(true);
                Response res{http::status::see_other, 11};
                res.set(http::field::location, "/");
                res.set(http::field::set_cookie, "linamp_token=" + *token +
                                                     "; HttpOnly; SameSite=Strict; Path=/" +
                                                     (server_.tls ? "; Secure" : ""));
                return Send(std::move(res), "text/plain; charset=utf-8", keep_);
            }
        }

        const std::string_view authorization = req[http::field::authorization];
        // A header that is present decides alone: if it is malformed the token is empty and the
        // request fails, with no fallback to the cookie. The origin check below relies on this,
        // being skipped for header requests.
        const bool viaHeader = !authorization.empty();
        std::string_view token;
        if (viaHeader) {
            token = BearerToken(authorization).value_or(std::string_view());
        } else {
            token =
                CookieValue(req[http::field::cookie], "linamp_token").value_or(std::string_view());
        }
        const Role role = server_.RoleOf(token);
        if (role == Role::None) return NoToken(target.path == "/");
        if (post && !viaHeader) {
            // A cookie rides along with any site's form: only our own page may post with it.
            const std::string_view host = req[http::field::host];
            const std::string expected =
                std::string(server_.tls ? "https://" : "http://") + std::string(host);
            if (host.empty() || req[http::field::origin] != expected)
                return Reply(403, "application/json", ErrorJson("cross-origin request"), keep_);
        }

        const bool control = role == Role::Control;
        const std::string_view path = target.path;
        if (path == "/" || path == "/api/font" || path == "/api/state" || path == "/api/events" ||
            path == "/api/display.bmp") {
            if (!get) return Reply(405, "application/json", ErrorJson("method not allowed"), keep_);
            if (path == "/") {
                Response res{http::status::ok, 11};
                res.set("Content-Security-Policy", kPagePolicy);
                res.body() = std::string(WebPageHtml());
                return Send(std::move(res), "text/html; charset=utf-8", keep_);
            }
            if (path == "/api/font") return Reply(200, "application/json", WebFontJson(), keep_);
            if (path == "/api/state")
                return Reply(200, "application/json", StateJson(*server_.current, control), keep_);
            // Sends no ordinary reply: from here the connection is an event stream and reads no
            // further request.
            if (path == "/api/events") return StartEvents(control);
            return DisplayBmp();
        }
        if (path == "/api/keys") {
            if (!post)
                return Reply(405, "application/json", ErrorJson("method not allowed"), keep_);
            if (!control) return Reply(403, "application/json", ErrorJson("view only"), keep_);
            return Key(req.body());
        }
        Reply(404, "application/json", ErrorJson("not found"), keep_);
    }

    void NoToken(bool page) {
        if (!page) return Reply(401, "application/json", ErrorJson("no valid token"), keep_);
        Response res{http::status::unauthorized, 11};
        res.set("Content-Security-Policy", kPagePolicy);
        res.body() = kNoTokenPage;
        Send(std::move(res), "text/html; charset=utf-8", keep_);
    }

    // A token bucket per connection, refilled by elapsed time and capped at keyBurst. With 20 keys
    // a second and a burst of 10, ten keys at once empty it; 50 ms later it has 0.05 * 20 = 1,
    // enough for one more.
    bool TakeKeyToken() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - refilled_).count();
        refilled_ = now;
        bucket_ = std::min<double>(server_.limits.keyBurst,
                                   bucket_ + seconds * server_.limits.keysPerSecond);
        if (bucket_ < 1) return false;
        bucket_ -= 1;
        return true;
    }

    void Key(const std::string& body) {
        // Taken before the body is parsed, so malformed keys use up the allowance as well.
        if (!TakeKeyToken())
            return Reply(429, "application/json", ErrorJson("too many keys"), keep_);
        const auto request = ParseKeyBody(body);
        const auto key = request ? WebKeyByName(request->key) : std::nullopt;
        // Covers a bad body and an unknown name alike. Past this line request is set too, since
        // key can come from nothing else.
        if (!key) return Reply(400, "application/json", ErrorJson("malformed key"), keep_);
        if (request->latch && !LatchOfButton(*key))
            return Reply(400, "application/json", ErrorJson("not a latch key"), keep_);
        if (*key == FrontKey::Off && !request->confirm)
            return Reply(400, "application/json", ErrorJson("OFF needs confirm"), keep_);
        if (!server_.hooks.key)
            return Reply(409, "application/json", ErrorJson("keys are off"), keep_);
        // The hook must call its reply: until then the connection has no I/O and no deadline, and
        // keeps its place. The answer is posted rather than run directly, so even a hook that
        // replies at once is handled after waiting_ is set below.
        server_.hooks.key(
            *request, *key, [gate = server_.gate, weak = std::weak_ptr<Conn>(Self())](WebAnswer a) {
                gate->Post([weak, a = std::move(a)] {
                    if (auto self = weak.lock()) {
                        // Ends the hold on ourselves before replying; self keeps the object alive
                        // here, and the write takes its own share.
                        self->waiting_.reset();
                        self->Reply(a.status, "application/json", a.body, self->keep_);
                    }
                });
            });
        waiting_ = Self();
    }

    void DisplayBmp() {
        if (!server_.hooks.displayBmp)
            return Reply(404, "application/json", ErrorJson("not found"), keep_);
        // Works as in Key: the bytes come back through the Gate, and nothing is sent if the
        // connection has gone meanwhile.
        server_.hooks.displayBmp([gate = server_.gate, weak = std::weak_ptr<Conn>(Self())](
                                     std::vector<std::uint8_t> bytes) {
            gate->Post([weak, bytes = std::move(bytes)] {
                if (auto self = weak.lock()) {
                    self->waiting_.reset();
                    self->Reply(200, "image/bmp", std::string(bytes.begin(), bytes.end()),
                                self->keep_);
                }
            });
        });
        waiting_ = Self();
    }

    void StartEvents(bool control) {
        events_ = true;
        control_ = control;
        this->control = control;
        ++server_.streams;
        // Listing the stream and queueing the current state happen in one handler on the HTTP
        // thread, so no Broadcast can fall between them and no change is missed.
        server_.streamList.push_back(Self());
        beast::error_code ec;
        Lowest().socket().set_option(asio::socket_base::send_buffer_size(kStreamSendBuffer), ec);
        Lowest().expires_never();
        // The head and the state as it is now, then one event per change.
        queue_.push_back(std::make_shared<const std::string>(kStreamHead));
        queue_.push_back(control ? server_.controlEvent : server_.viewEvent);
        WriteNext();
        Sink();
        KeepAlive();
    }

    // A stream reads nothing more, but must see the page go.
    void Sink() {
        // What arrives is thrown away; the read is there because its error is how a closed page
        // shows itself.
        stream_.async_read_some(asio::buffer(sink_),
                                [self = Self()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->Close();
                                    self->Sink();
                                });
    }

    // Rearms itself until Close cancels the timer, which arrives here as an error. The handler
    // holds a share in the connection, so without that cancel it would stay alive until the timer
    // ran out.
    void KeepAlive() {
        keepAlive_.expires_after(server_.limits.keepAlive);
        keepAlive_.async_wait([self = Self()](beast::error_code ec) {
            if (ec || self->closed_) return;
            static const auto comment = std::make_shared<const std::string>(": keep-alive\n\n");
            // Sent just when nothing is queued, as a waiting event keeps the line busy anyway. A
            // line that begins with a colon is ignored by event stream readers.
            if (self->queue_.empty()) self->Push(comment, false);
            self->KeepAlive();
        });
    }

    // Keeps one write in flight, since a stream allows no two overlapping writes. The entry stays
    // at the front of the queue until it is sent, because the buffer points into its text.
    void WriteNext() {
        if (writing_ || queue_.empty() || closed_) return;
        writing_ = true;
        Lowest().expires_after(kIoTimeout);
        asio::async_write(stream_, asio::buffer(*queue_.front()),
                          [self = Self()](beast::error_code ec, std::size_t) {
                              self->writing_ = false;
                              // Tested before the pop: Close has emptied the queue, and popping
                              // from an empty one is undefined.
                              if (ec || self->closed_) return self->Close();
                              self->queue_.pop_front();
                              if (self->queue_.empty()) self->Lowest().expires_never();
                              self->WriteNext();
                          });
    }

    void Reply(int status, const char* type, std::string body, bool keep) {
        Response res{static_cast<http::status>(status), 11};
        res.body() = std::move(body);
        Send(std::move(res), type, keep);
    }

    // Every ordinary reply passes here and gets the common headers. prepare_payload comes after
    // the body is set, as it derives Content-Length from it.
    void Send(Response res, const char* type, bool keep) {
        if (closed_) return;
        res.set(http::field::content_type, type);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(keep);
        res.prepare_payload();
        // The write refers to the message until it completes, so the handler holds a share of it.
        auto message = std::make_shared<Response>(std::move(res));
        Lowest().expires_after(kIoTimeout);
        http::async_write(stream_, *message,
                          [self = Self(), message, keep](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              if (keep) return self->Read();
                              self->Linger();
                          });
    }

    // Says no more, then reads what the client still sends until it closes:
    // closing with unread bytes would reset the line and lose our answer.
    void Linger() {
        beast::error_code ec;
        Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        Lowest().expires_after(2s);
        Lowest().async_read_some(asio::buffer(sink_),
                                 [self = Self()](beast::error_code ec, std::size_t) {
                                     if (ec) return self->Close();
                                     self->Linger();
                                 });
    }

    WebServer::Impl& server_;
    const bool admitted_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    asio::steady_timer keepAlive_;
    // Scratch space for bytes nobody looks at. Sink and Linger can share it because an event
    // stream never reaches Linger.
    std::array<char, 512> sink_{};
    double bucket_;
    std::chrono::steady_clock::time_point refilled_;
    // Kept from the request because the answer to a key or an image comes after Handle has
    // returned.
    bool keep_ = false;
    bool closed_ = false;
    bool events_ = false, control_ = false, writing_ = false;
    std::deque<std::shared_ptr<const std::string>> queue_;
    // Held while the main thread answers (a key, the image): no I/O is
    // pending meanwhile, and the answer finds the connection by a weak link.
    std::shared_ptr<Conn> waiting_;
};

}  // namespace

// Keeps one accept pending and starts the next itself, except when the listener has been closed.
void WebServer::Impl::Accept() {
    acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
        if (ec) {
            // Out of descriptors, say: try again shortly rather than spin.
            acceptPause->expires_after(100ms);
            acceptPause->async_wait([this](beast::error_code e) {
                if (!e) Accept();
            });
            return;
        }
        // With 16 clients allowed, 16 more are let in to be told 503, and beyond those 32 a socket
        // is closed without a word. That bounds the connections whatever arrives.
        const bool admitted = connections < limits.clients;
        if (!admitted && overflow >= limits.clients) {
            beast::error_code ignored;
            socket.close(ignored);
            return Accept();
        }
        if (admitted)
            ++connections;
        else
            ++overflow;
        std::shared_ptr<Connection> c;
#ifndef _WIN32
        if (ssl)
            c = std::make_shared<Conn<beast::ssl_stream<beast::tcp_stream>>>(
                *this, admitted, std::move(socket), *ssl);
        else
#endif
            c = std::make_shared<Conn<beast::tcp_stream>>(*this, admitted, std::move(socket));
        // Sweeps out dead links at each accept, so the list does not grow with every client ever
        // seen.
        std::erase_if(all, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
        all.push_back(c);
        c->Run();
        Accept();
    });
}

WebServer::WebServer(WebLimits limits, WebServerHooks hooks)
    : impl_(std::make_unique<Impl>(limits, std::move(hooks))) {}

WebServer::~WebServer() {
    Stop();
}

// Returns an empty string on success, and also when the server already runs, in which case the
// arguments are ignored. The first snapshot must not be null: it is rendered before any client can
// ask for the state.
std::string WebServer::Start(const std::string& address, std::uint16_t port,
                             const std::filesystem::path& certFile,
                             const std::filesystem::path& keyFile, WebTokenSet tokens,
                             std::shared_ptr<const WebSnapshot> first) {
    Impl& s = *impl_;
    if (s.thread.joinable()) return {};
    beast::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) return address + " is no IP address";
    SetTokens(std::move(tokens));
    s.Render(std::move(first));
    if (!certFile.empty() && !keyFile.empty()) {
#ifdef _WIN32
        return "TLS is not available on Windows: leave the certificate and key out";
#else
        s.ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        s.ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        s.ssl->use_certificate_chain_file(certFile.string(), ec);
        if (ec) return "cannot use the certificate " + certFile.string() + ": " + ec.message();
        s.ssl->use_private_key_file(keyFile.string(), asio::ssl::context::pem, ec);
        if (ec) return "cannot use the key " + keyFile.string() + ": " + ec.message();
        s.tls = true;
#endif
    }
    s.context = std::make_unique<asio::io_context>(1);
    s.acceptor = std::make_unique<tcp::acceptor>(*s.context);
    s.acceptPause = std::make_unique<asio::steady_timer>(*s.context);
    const tcp::endpoint endpoint(ip, port);
    const std::string where =
        (ip.is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(port);
    s.acceptor->open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec still holds the first failure when it
    // is reported.
    if (!ec) s.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        const std::string why = "cannot listen on " + where + ": " + ec.message();
        s.acceptor.reset();
        s.acceptPause.reset();
        s.context.reset();
        return why;
    }
    // Read back from the socket, because with port 0 the system picks a free one.
    s.port = s.acceptor->local_endpoint().port();
    {
        std::lock_guard lock(s.gate->mutex);
        // Opened after listening has succeeded, so a failed Start leaves nothing for Publish to
        // post to.
        s.gate->context = s.context.get();
    }
    // Must come before the thread starts: run() returns when there is no work, and the pending
    // accept is what keeps it going.
    s.Accept();
    s.thread = std::thread([&s] { s.context->run(); });
    return {};
}

// Does nothing when not running. It joins the HTTP thread, so it must not be called from that
// thread, for instance from within a hook.
void WebServer::Stop() {
    Impl& s = *impl_;
    if (!s.thread.joinable()) return;
    {
        std::lock_guard lock(s.gate->mutex);
        s.gate->context = nullptr;
    }
    // Closing is posted because the acceptor and the connections belong to the HTTP thread. Close
    // also clears waiting_, without which a connection awaiting an answer would own itself for
    // ever.
    asio::post(*s.context, [&s] {
        beast::error_code ec;
        s.acceptor->close(ec);
        s.acceptPause->cancel();
        for (const auto& weak : s.all)
            if (auto c = weak.lock()) c->Close();
        s.context->stop();
    });
    s.thread.join();
    // What was still pending goes with the context, every connection with it.
    s.acceptPause.reset();
    s.acceptor.reset();
    s.context.reset();
    s.all.clear();
    s.streamList.clear();
#ifndef _WIN32
    s.ssl.reset();
#endif
}

std::uint16_t WebServer::Port() const {
    return impl_->port;
}

bool WebServer::Tls() const {
    return impl_->tls;
}

// Does nothing before Start or after Stop, as the Gate is then closed. The raw reference to the
// Impl holds because Stop joins the thread before the Impl goes.
void WebServer::Publish(std::shared_ptr<const WebSnapshot> snapshot) {
    Impl& s = *impl_;
    s.gate->Post([&s, snapshot = std::move(snapshot)]() mutable {
        s.Render(std::move(snapshot));
        s.Broadcast();
    });
}

// Takes effect with the next RoleOf, with no restart.
void WebServer::SetTokens(WebTokenSet tokens) {
    std::lock_guard lock(impl_->tokensMutex);
    impl_->tokens = std::move(tokens);
}

// Three separate reads, so the numbers may belong to slightly different moments. Connections being
// told 503 are not included.
WebServer::Counts WebServer::Count() const {
    return {impl_->connections, impl_->streams, impl_->dropped};
}

}  // namespace linamp
