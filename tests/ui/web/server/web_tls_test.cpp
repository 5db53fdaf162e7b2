// The web view over TLS, with a certificate made for the test by openssl.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdlib>

#include "WebFixture.h"

namespace linamp::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// One request over TLS, checking the server's certificate against `cert`
// and its address; status 0 when no answer came.
HttpReply TlsExchange(std::uint16_t port, const std::filesystem::path& cert,
                      const HttpRequest& request, std::string* event = nullptr) {
    // The calls on the stream block, so the context is never run; it only has to outlive the
    // stream made from it.
    asio::io_context context;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    beast::error_code ec;
    // The certificate is self-signed, so it is its own root and is loaded as the one to check
    // against. Here and below, a failed step returns an empty reply in place of throwing.
    tls.load_verify_file(cert.string(), ec);
    if (ec) return {};
    // Without this a client takes any certificate, and the test would pass with a wrong one too.
    // The callback set below then compares the address with the one in the certificate.
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(context, tls);
    stream.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    beast::get_lowest_layer(stream).connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    // Skipped when the connect failed, so that ec keeps the first error and one check serves for
    // both steps.
    if (!ec) stream.handshake(asio::ssl::stream_base::client, ec);
    if (ec) return {};
    http::request<http::string_body> req{http::string_to_verb(request.method), request.target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : request.headers) req.set(name, value);
    req.body() = request.body;
    // Sets the length header from the body, so it must come after the body is assigned and before
    // the write.
    req.prepare_payload();
    http::write(stream, req, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    HttpReply reply;
    if (event) {
        // An event stream: its head, then the first event.
        http::response_parser<http::empty_body> head;
        // An event stream has no end to wait for, so only the head is parsed. This read may
        // already take bytes of the first event with it; they stay in the buffer, and the loop
        // below takes them before it reads from the stream.
        http::read_header(stream, buffer, head, ec);
        if (ec) return {};
        reply.status = static_cast<int>(head.get().result_int());
        std::string data;
        // Collects raw bytes up to the first blank line, which ends an event. If the stream closes
        // earlier the reply has status 0 and the caller's event is left untouched. More than one
        // event may be in the text when they arrive together.
        while (data.find("\n\n") == std::string::npos) {
            if (buffer.size() == 0) {
                std::array<char, 4096> chunk;
                const std::size_t n = stream.read_some(asio::buffer(chunk), ec);
                if (ec) return {};
                data.append(chunk.data(), n);
            } else {
                data.append(static_cast<const char*>(buffer.data().data()), buffer.size());
                // Marks the bytes as taken. Otherwise the buffer would never be empty, and the
                // loop would add the same text again without reading on.
                buffer.consume(buffer.size());
            }
        }
        *event = data;
        return reply;
    }
    http::response<http::string_body> res;
    http::read(stream, buffer, res, ec);
    if (ec) return {};
    reply.status = static_cast<int>(res.result_int());
    for (const auto& field : res)
        reply.headers[std::string(field.name_string())] = std::string(field.value());
    reply.body = res.body();
    return reply;
}

// Starts the view first with a key file that is missing, then with the right one, and goes through
// the token exchange, the state, the keys and the events over TLS. The link is never online, so
// the state is OFF-LINE throughout.
TEST(WebTls, ServesOverTlsWithSecureCookiesAndRefusesPlainHttp) {
    WebFixture f;
    const auto cert = f.home / "cert.pem", key = f.home / "key.pem";
    // Makes a self-signed certificate with an unencrypted key, as nobody is there to type a
    // passphrase. The subjectAltName holds the IP address, which the client's check of the address
    // needs. The machine must have the openssl program; without it the test stops at the next
    // line.
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key.string() + " -out " + cert.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);

    WebOptions options;
    options.port = 0;
    options.tokenDir = f.home / "Kavro";
    options.program = "Linamp_232";
    options.limits = WebFixture::TestLimits();
    options.certFile = cert;
    options.keyFile = f.home / "missing.pem";
    // Takes the place of the fixture's own view, which has not been started. The new view is built
    // before the old one is destroyed, so for a moment both stand on the same session and queue.
    f.web = std::make_unique<WebView>(*f.session, f.queue, options, [](const std::string&) {});
    const std::string why = f.web->Start();
    EXPECT_NE(why.find("missing.pem"), std::string::npos) << why;
    EXPECT_FALSE(f.web->Listening());

    options.keyFile = key;
    f.web = std::make_unique<WebView>(*f.session, f.queue, options, [](const std::string&) {});
    ASSERT_EQ(f.web->Start(), "");
    const std::uint16_t port = f.web->Port();
    const std::string token = f.web->Tokens().control;
    EXPECT_EQ(f.web->Url(), "https://127.0.0.1:" + std::to_string(port) + "/?token=" + token);

    const HttpReply exchange = f.Off<HttpReply>([&] {
        return TlsExchange(port, cert, {"GET", "/?token=" + token, {}, ""});
    });
    EXPECT_EQ(exchange.status, 303);
    // The same cookie as over plain HTTP with Secure at the end, so the browser sends it back over
    // https alone.
    EXPECT_EQ(exchange.Header("Set-Cookie"),
              "linamp_token=" + token + "; HttpOnly; SameSite=Strict; Path=/; Secure");

    const HttpReply state = f.Off<HttpReply>([&] {
        return TlsExchange(port, cert,
                           {"GET", "/api/state", {{"Cookie", "linamp_token=" + token}}, ""});
    });
    EXPECT_EQ(state.status, 200);
    EXPECT_NE(state.body.find("\"state\":\"OFF-LINE\""), std::string::npos);

    // Our own page posts from https; the same host over http is another origin.
    struct Row {
        std::string origin;
        int status;
    };
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // A 409 means that the origin was accepted and only the link, being off-line, refused the key.
    // A 403 stops at the origin. Host and port are equal in both rows, so the scheme alone
    // decides.
    for (const Row& r : {Row{"https://" + host, 409}, Row{"http://" + host, 403}}) {
        const HttpReply reply = f.Off<HttpReply>([&] {
            return TlsExchange(port, cert,
                               {"POST",
                                "/api/keys",
                                {{"Cookie", "linamp_token=" + token}, {"Origin", r.origin}},
                                R"({"key":"TUNE"})"});
        });
        EXPECT_EQ(reply.status, r.status) << r.origin;
    }

    std::string event;
    const HttpReply stream = f.Off<HttpReply>([&] {
        return TlsExchange(
            port, cert, {"GET", "/api/events", {{"Authorization", "Bearer " + token}}, ""}, &event);
    });
    EXPECT_EQ(stream.status, 200);
    // The raw bytes behind the head have to begin with the event itself, so nothing such as a
    // chunk size may stand before it.
    EXPECT_EQ(event.rfind("event: state\ndata: {", 0), 0u) << event;

    // Plain HTTP on the TLS port gets no page.
    EXPECT_EQ(f.Get("/api/state", token).status, 0);
}

}  // namespace
}  // namespace linamp::test
