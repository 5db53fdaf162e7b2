/*
 * Runs a web view over a scripted link and talks to it through blocking loopback sockets. Requests
 * become wire text in Render and answers come back through ToReply, with status 0 standing for a
 * failed exchange. One-shot exchanges open a fresh socket, while HttpClient keeps one socket and
 * its unread bytes from call to call. The fixture's own requests run on a second thread while
 * Serve drains the queue that the session and the web view share.
 */
#include "WebFixture.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "ui/web/WebTokens.h"

namespace linamp::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Names are folded because HttpReply::Header looks its argument up as given. A field that comes
// twice keeps its last value.
HttpReply ToReply(const http::response<http::string_body>& res) {
    HttpReply r;
    r.status = static_cast<int>(res.result_int());
    for (const auto& field : res)
        r.headers[Lower(std::string(field.name_string()))] = std::string(field.value());
    r.body = res.body();
    return r;
}

std::string Render(const HttpRequest& request, std::uint16_t port) {
    http::request<http::string_body> req{http::string_to_verb(request.method), request.target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : request.headers) req.set(name, value);
    req.body() = request.body;
    // Writes Content-Length from the body, in place of one the caller set. An empty POST still
    // goes through here and carries a length of 0; a GET without a body gets none.
    if (!request.body.empty() || request.method == "POST") req.prepare_payload();
    std::ostringstream out;
    out << req;
    return out.str();
}

}  // namespace

// The socket is built from the context, so the context must stay declared first. Receive keeps
// surplus bytes in buffer and NextEvent in pending, and neither looks in the other's store.
struct HttpClient::Impl {
    asio::io_context context;
    tcp::socket socket{context};
    beast::flat_buffer buffer;
    std::uint16_t port = 0;
    bool connected = false;
    bool headSeen = false;
    std::string pending;  // of an event stream
};

HttpClient::HttpClient(std::uint16_t port, int receiveBuffer) : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
    beast::error_code ec;
    impl_->socket.open(tcp::v4(), ec);
    // Set before the connection: the window the peer sees stays this small.
    if (receiveBuffer > 0)
        impl_->socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
    impl_->socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    impl_->connected = !ec;
}

HttpClient::~HttpClient() = default;

bool HttpClient::Connected() const {
    return impl_->connected;
}

void HttpClient::Send(const HttpRequest& request) {
    beast::error_code ec;
    asio::write(impl_->socket, asio::buffer(Render(request, impl_->port)), ec);
}

HttpReply HttpClient::Receive() {
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(impl_->socket, impl_->buffer, res, ec);
    if (ec) return {};
    return ToReply(res);
}

// Returns one block a call, separator included, and reads the socket only when pending holds no
// whole block. If a read brings the head, event A and half of event B, this call returns the head,
// the next returns A without reading, and the third reads on for B. A block cut off by the end of
// the stream is dropped.
std::string HttpClient::NextEvent() {
    // The head ends in a blank line of CR LF, each event in one of LF.
    const std::string end = impl_->headSeen ? "\n\n" : "\r\n\r\n";
    for (;;) {
        const std::size_t at = impl_->pending.find(end);
        if (at != std::string::npos) {
            std::string block = impl_->pending.substr(0, at + end.size());
            impl_->pending.erase(0, at + end.size());
            impl_->headSeen = true;
            return block;
        }
        std::array<char, 4096> chunk;
        beast::error_code ec;
        const std::size_t n = impl_->socket.read_some(asio::buffer(chunk), ec);
        if (ec) return {};
        impl_->pending.append(chunk.data(), n);
    }
}

// Takes and discards what is left, since the end of the stream is reported only after the data
// before it. It returns once a read fails, so call it where a close is expected.
bool HttpClient::ClosedByServer() {
    beast::error_code ec;
    for (;;) {
        std::array<char, 65536> sink;
        impl_->socket.read_some(asio::buffer(sink), ec);
        if (ec) return true;
    }
}

HttpReply Exchange(std::uint16_t port, const HttpRequest& request) {
    return ExchangeRaw(port, Render(request, port));
}

// Sends the bytes untouched, so a test can send requests that Render could not produce. The
// write's error is not checked: a server may answer and close before it has read everything, and
// that answer still counts.
HttpReply ExchangeRaw(std::uint16_t port, const std::string& bytes) {
    asio::io_context context;
    tcp::socket socket(context);
    beast::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return {};
    asio::write(socket, asio::buffer(bytes), ec);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(1 << 20);
    http::read(socket, buffer, parser, ec);
    if (ec) return {};
    return ToReply(parser.get());
}

WebLimits WebFixture::TestLimits() {
    WebLimits limits;
    limits.clients = 6;
    limits.headerBytes = 2048;
    limits.bodyBytes = 256;
    limits.keysPerSecond = 4;
    limits.keyBurst = 3;
    limits.clientQueue = 8;
    return limits;
}

WebFixture::WebFixture(WebLimits limits) {
    home = std::filesystem::temp_directory_path() / ("linamp-web-" + RandomToken().substr(0, 12));
    if (!std::filesystem::create_directory(home)) std::abort();
    settings.values["COM_ID"] = std::int32_t{5};
    // Set before the session exists, so its first query already finds an answer. Status and screen
    // are read anew for each reply, which lets a test change them while polling runs.
    target.link.OnWrite = [this](const ScriptedLink::Bytes& frame) {
        if (frame == ScriptedLink::Bytes(kQueryFrame.begin(), kQueryFrame.end()) && answer)
            target.link.Feed(
                BuildResponseFrame(status.load(), ScriptedLink::Bytes(360, screen.load())));
    };
    session = std::make_unique<TerminalSession>(
        SessionDeps{SerialProfile(),
                    queue,
                    target,
                    settings,
                    view,
                    {2ms, 100ms, 5ms},
                    5ms,
                    [this](const std::string& line) { logged.push_back(line); }});
    WebOptions options;
    options.port = 0;
    options.tokenDir = home / "Kavro";
    options.program = "Linamp_232";
    options.limits = limits;
    web = std::make_unique<WebView>(*session, queue, options,
                                    [this](const std::string& line) { logged.push_back(line); });
}

// The web view refers to the session, so it goes first. The directory goes last because the token
// files lie in it, and the error code keeps a failed removal from throwing.
WebFixture::~WebFixture() {
    web.reset();
    session.reset();
    queue.StopPosts();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

// pred is tested after each drain and before the deadline, so it runs at least once, on the
// calling thread, and sees the effect of the jobs just run.
bool WebFixture::Serve(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        queue.Drain();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
}

HttpReply WebFixture::Get(const std::string& target, const std::string& token) {
    HttpRequest r;
    r.target = target;
    if (!token.empty()) r.headers.push_back({"Authorization", "Bearer " + token});
    return Request(r);
}

HttpReply WebFixture::PostKey(const std::string& body, const std::string& token) {
    HttpRequest r;
    r.method = "POST";
    r.target = "/api/keys";
    r.body = body;
    r.headers.push_back({"Content-Type", "application/json"});
    if (!token.empty()) r.headers.push_back({"Authorization", "Bearer " + token});
    return Request(r);
}

bool WebFixture::Online() {
    session->Connect();
    return Serve([&] {
        return session->State() == ConnectionState::Online && session->Polling() &&
               !session->WorkerRunning() && session->FrameDrawn();
    });
}

// Waits for pending writes first, or the last keys could be missing. The length test comes before
// w[4] is read, which holds the code; queries and NormalOperation frames are left out.
std::vector<std::uint8_t> WebFixture::KeyCodes() {
    session->Controller().WaitWritten();
    std::vector<std::uint8_t> codes;
    for (const auto& w : target.link.Writes())
        if (w.size() == 6 && w != ScriptedLink::Bytes(kQueryFrame.begin(), kQueryFrame.end()) &&
            w[4] != cmd::NormalOperation)
            codes.push_back(w[4]);
    return codes;
}

}  // namespace linamp::test
