#include "ui/web/WebView.h"

#include <boost/asio/ip/address.hpp>
#include <cstdlib>

#include "display/BmpWriter.h"
#include "platform/UserDirs.h"
#include "ui/web/page/WebPage.h"

namespace linamp {
namespace {

std::string Json(const char* member, const char* value) {
    return std::string("{\"") + member + "\":" + value + "}";
}

// Where the programs keep their own files, when the caller named no folder.
std::filesystem::path DefaultTokenDir() {
#ifdef _WIN32
    const wchar_t* appData = _wgetenv(L"APPDATA");
    return appData && *appData ? std::filesystem::path(appData) / "Kavro" : std::filesystem::path();
#else
    return KavroConfigDirectory();
#endif
}

}  // namespace

WebView::WebView(TerminalSession& session, MainThreadQueue& queue, WebOptions options,
                 std::function<void(const std::string&)> log)
    : session_(session), queue_(queue), options_(std::move(options)), log_(std::move(log)) {
    // Made here, on the main thread, before the HTTP thread reads it.
    WebFontJson();
}

WebView::~WebView() {
    Stop();
}

std::string WebView::Start() {
    if (server_) return {};
    std::string why;
    tokens_ = Files().Load(why);
    if (tokens_.control.empty()) return "The web view has no token: " + why;

    auto alive = std::make_shared<Alive>();
    WebServerHooks hooks;
    // Keys and images are the session's: done on the main thread, answered from there.
    hooks.key = [this, alive](const KeyRequest& request, FrontKey key,
                              std::function<void(WebAnswer)> reply) {
        queue_.Post([this, alive, request, key, reply = std::move(reply)] {
            if (alive->alive) reply(RunKey(request, key));
        });
    };
    hooks.displayBmp = [this, alive](std::function<void(std::vector<std::uint8_t>)> reply) {
        queue_.Post([this, alive, reply = std::move(reply)] {
            if (alive->alive) reply(EncodeBmp(session_.Display()));
        });
    };
    hooks.log = [this, alive](const std::string& line) {
        queue_.Post([this, alive, line] {
            if (alive->alive && log_) log_(line);
        });
    };
    auto server = std::make_unique<WebServer>(options_.limits, std::move(hooks));
    WebSnapshot first = TakeSnapshot(session_, notice_);
    first.seq = ++seq_;
    last_ = std::make_shared<const WebSnapshot>(std::move(first));
    why = server->Start(options_.address, options_.port, options_.certFile, options_.keyFile,
                        tokens_, last_);
    if (!why.empty()) return "The web view cannot start: " + why;
    alive_ = std::move(alive);
    server_ = std::move(server);
    session_.AddObserver(*this);
    return {};
}

void WebView::Stop() {
    if (!server_) return;
    session_.RemoveObserver(*this);
    // Jobs the HTTP thread posted and the main thread has not run yet do nothing now.
    alive_->alive = false;
    alive_.reset();
    server_->Stop();
    server_.reset();
}

WebTokenFiles WebView::Files() const {
    return {options_.tokenDir.empty() ? DefaultTokenDir() : options_.tokenDir, options_.program};
}

bool WebView::Listening() const {
    return server_ != nullptr;
}

std::uint16_t WebView::Port() const {
    return server_ ? server_->Port() : 0;
}

bool WebView::Loopback() const {
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(options_.address, ec);
    return !ec && ip.is_loopback();
}

std::string WebView::Url() const {
    if (!server_) return {};
    const bool v6 = options_.address.find(':') != std::string::npos;
    return std::string(server_->Tls() ? "https://" : "http://") +
           (v6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(Port()) +
           "/?token=" + tokens_.control;
}

std::string WebView::NewTokens(bool withViewToken) {
    std::string why;
    const WebTokenFiles files = Files();
    WebTokenSet fresh = files.Renew(withViewToken, why);
    if (fresh.control.empty()) {
        // Whatever made it to the files is what holds from now on.
        std::string ignored;
        fresh = files.Load(ignored);
    }
    tokens_ = fresh;
    if (server_) server_->SetTokens(tokens_);
    return why.empty() ? std::string() : "No new tokens: " + why;
}

void WebView::Notice(const std::string& text) {
    notice_ = text;
    if (server_) Publish(false);
}

WebServer::Counts WebView::Count() const {
    return server_ ? server_->Count() : WebServer::Counts{};
}

void WebView::SessionChanged() {
    // A box's text is shown while the box is up.
    if (!session_.ModalUp()) boxNotice_.clear();
    Publish(false);
}

void WebView::SessionNotice(BoxKind, const std::string& text) {
    boxNotice_ = text;
    Publish(false);
}

void WebView::Publish(bool always) {
    WebSnapshot next = TakeSnapshot(session_, boxNotice_.empty() ? notice_ : boxNotice_);
    if (!always && last_ && next.SameShow(*last_)) return;
    next.seq = ++seq_;
    last_ = std::make_shared<const WebSnapshot>(std::move(next));
    server_->Publish(last_);
}

WebAnswer WebView::RunKey(const KeyRequest& request, FrontKey key) {
    // As every window's keys: nothing while offline or while a box is up.
    if (!session_.KeyEnabled(key) || session_.ModalUp())
        return {409, Json("error", "\"the key is off now\"")};
    KeypadModel& keypad = session_.Keypad();
    if (request.latch) {
        // The full keypad's right click: its release toggles the latch.
        keypad.Mouse(Pad::Full, key, MouseButton::Right, true);
        keypad.Mouse(Pad::Full, key, MouseButton::Right, false);
    } else if (key == FrontKey::Off) {
        // The page asked the question itself.
        if (!session_.IsOnline()) return {409, Json("error", "\"the key is off now\"")};
        session_.SwitchOff();
    } else {
        // A left click on a latched button lets the latch go first.
        keypad.Mouse(Pad::Full, key, MouseButton::Left, true);
        keypad.Mouse(Pad::Full, key, MouseButton::Left, false);
        session_.ExecuteKey(key);
    }
    return {202, Json("sent", "true")};
}

}  // namespace linamp
