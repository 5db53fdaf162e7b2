// Who may do what through the web view, and what a client can't make it do:
// tokens, origins, limits, floods and pages that stop reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "WebFixture.h"

namespace linamp::test {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A token of the right form that is not one of ours: the last character changed.
std::string Near(std::string token) {
    // Swaps the last character for another one and keeps the length, so a token is refused for its
    // content and not for its size: one ending in 7 then ends in 0, one ending in 0 then ends in
    // 1. The token must not be empty, since back() needs a character.
    token.back() = token.back() == '0' ? '1' : '0';
    return token;
}

// Sends a table of requests, one after the other, to one running view and compares the status, the
// content type, the role and the keys written. The rows share one key bucket with a burst of 3.
// Just two rows are answered 202, so no row is cut to 429 whatever the speed of the test.
TEST(WebSecurity, TokensOriginsAndRolesDecideEveryRequest) {
    WebFixture f;
    ASSERT_EQ(f.NewTokensBeforeStart(), "");
    ASSERT_EQ(f.web->Start(), "");
    // The link has to be online before the rows run. A key posted while it is off-line gets 409,
    // and then the rows that expect 202 would fail although their token and origin are right.
    ASSERT_TRUE(f.Online());
    const std::string control = f.web->Tokens().control, view = f.web->Tokens().view;
    // Fatal, because the loop looks for this token in each body. An empty string is found at
    // position 0 of any text, so with an empty view token the check that no answer holds it would
    // fail for each row.
    ASSERT_FALSE(view.empty());
    // Built after Start, when the port is known. The Origin header has to match scheme, host and
    // port, as the rows with another host and with https in place of http show.
    const std::string origin = "http://127.0.0.1:" + std::to_string(f.web->Port());
    const std::string key = R"({"key":"TUNE"})";
    struct Row {
        const char* name;
        HttpRequest request;
        int status;
        const char* contentType;
        const char* role;  // of a state answered
    };
    // A null content type or role means that the row doesn't check it. The refused rows differ
    // from a good request in one point each, such as the token, the scheme, the origin or the
    // method, so the status can be put down to that point.
    const Row rows[] = {
        {"no token: the page says where the address is",
         {"GET", "/", {}, ""},
         401,
         "text/html; charset=utf-8",
         nullptr},
        {"no token: the state", {"GET", "/api/state", {}, ""}, 401, "application/json", nullptr},
        {"no token: the events", {"GET", "/api/events", {}, ""}, 401, "application/json", nullptr},
        {"no token: the image",
         {"GET", "/api/display.bmp", {}, ""},
         401,
         "application/json",
         nullptr},
        {"no token: a key",
         {"POST", "/api/keys", {{"Origin", origin}}, key},
         401,
         "application/json",
         nullptr},
        {"a wrong token",
         {"GET", "/api/state", {{"Authorization", "Bearer " + Near(control)}}, ""},
         401,
         nullptr,
         nullptr},
        {"a wrong cookie",
         {"GET", "/api/state", {{"Cookie", "linamp_token=" + Near(control)}}, ""},
         401,
         nullptr,
         nullptr},
        {"a token cut short",
         {"GET", "/api/state", {{"Authorization", "Bearer " + control.substr(0, 31)}}, ""},
         401,
         nullptr,
         nullptr},
        {"a token made longer",
         {"GET", "/api/state", {{"Authorization", "Bearer " + control + "0"}}, ""},
         401,
         nullptr,
         nullptr},
        {"the token in upper case",
         {"GET",
          "/api/state",
          {{"Authorization", "Bearer " +
                                 [&] {
                                     std::string t = control;
                                     // Only the letters change; digits stay as they are. The row
                                     // shows that tokens are compared by case, so the same token
                                     // in capitals is answered 401.
                                     for (char& c : t) c = static_cast<char>(std::toupper(c));
                                     return t;
                                 }()}},
          ""},
         401,
         nullptr,
         nullptr},
        {"a wrong header beats a good cookie",
         {"GET",
          "/api/state",
          {{"Authorization", "Bearer " + Near(control)}, {"Cookie", "linamp_token=" + control}},
          ""},
         401,
         nullptr,
         nullptr},
        {"another scheme",
         {"GET", "/api/state", {{"Authorization", "Basic " + control}}, ""},
         401,
         nullptr,
         nullptr},
        {"a wrong token in the URL",
         {"GET", "/?token=" + Near(control), {}, ""},
         401,
         "text/html; charset=utf-8",
         nullptr},
        {"the control cookie",
         {"GET", "/api/state", {{"Cookie", "other=1; linamp_token=" + control}}, ""},
         200,
         "application/json",
         "control"},
        {"the view token",
         {"GET", "/api/state", {{"Authorization", "Bearer " + view}}, ""},
         200,
         "application/json",
         "view"},
        {"a view token sends no key",
         {"POST", "/api/keys", {{"Authorization", "Bearer " + view}}, key},
         403,
         nullptr,
         nullptr},
        {"a view cookie sends no key",
         {"POST", "/api/keys", {{"Cookie", "linamp_token=" + view}, {"Origin", origin}}, key},
         403,
         nullptr,
         nullptr},
        {"a cookie post from another site",
         {"POST",
          "/api/keys",
          {{"Cookie", "linamp_token=" + control}, {"Origin", "http://evil.example"}},
          key},
         403,
         nullptr,
         nullptr},
        {"a cookie post without an origin",
         {"POST", "/api/keys", {{"Cookie", "linamp_token=" + control}}, key},
         403,
         nullptr,
         nullptr},
        {"a cookie post from the other scheme",
         {"POST",
          "/api/keys",
          {{"Cookie", "linamp_token=" + control}, {"Origin", "https" + origin.substr(4)}},
          key},
         403,
         nullptr,
         nullptr},
        {"a cookie post from our own page",
         {"POST", "/api/keys", {{"Cookie", "linamp_token=" + control}, {"Origin", origin}}, key},
         202,
         "application/json",
         nullptr},
        {"a header post needs no origin",
         {"POST", "/api/keys", {{"Authorization", "Bearer " + control}}, key},
         202,
         "application/json",
         nullptr},
        {"keys are posted",
         {"GET", "/api/keys", {{"Authorization", "Bearer " + control}}, ""},
         405,
         nullptr,
         nullptr},
        {"the state is read",
         {"POST", "/api/state", {{"Authorization", "Bearer " + control}}, "{}"},
         405,
         nullptr,
         nullptr},
        {"nothing else is here",
         {"GET", "/api/update", {{"Authorization", "Bearer " + control}}, ""},
         404,
         nullptr,
         nullptr},
        {"nor is a file",
         {"GET", "/../etc/passwd", {{"Authorization", "Bearer " + control}}, ""},
         404,
         nullptr,
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Keys written by earlier rows stay in the list, so each row is measured against the count
        // just before its own request and not against zero.
        const auto keysBefore = f.KeyCodes().size();
        const HttpReply reply = f.Request(r.request);
        EXPECT_EQ(reply.status, r.status) << reply.body;
        if (r.contentType) {
            EXPECT_EQ(reply.Header("content-type"), r.contentType);
        }
        if (r.role) {
            EXPECT_NE(reply.body.find(std::string("\"role\":\"") + r.role + "\""),
                      std::string::npos);
        }
        // None of these requests brings a good token in the URL, and only that exchange may set a
        // cookie. A good header or cookie must not be answered with a new one.
        EXPECT_EQ(reply.Header("set-cookie"), "");
        // No answer tells a token, and only a 202 sends a key.
        EXPECT_EQ(reply.body.find(control), std::string::npos);
        EXPECT_EQ(reply.body.find(view), std::string::npos);
        // With 0 keys before, the first 202 row must leave 1 and the second 2. Each other status
        // leaves the count as it was. The count is read right after the reply, so a key answered
        // with 202 must have been written by then.
        EXPECT_EQ(f.KeyCodes().size(), keysBefore + (r.status == 202 ? 1 : 0));
        // Two rows get here: the page asked for without a token and with a wrong one in the URL.
        // The rfind from 0 is a test for a prefix, so the charset after text/html doesn't matter.
        // The three escaped bytes are the UTF-8 form of one ellipsis character.
        if (r.status == 401 && reply.Header("content-type").rfind("text/html", 0) == 0) {
            EXPECT_NE(reply.body.find("Web view\xE2\x80\xA6"), std::string::npos) << reply.body;
        }
    }
    // Nothing of it was logged with a token in it.
    for (const std::string& line : f.logged) {
        EXPECT_EQ(line.find(control), std::string::npos) << line;
        EXPECT_EQ(line.find(view), std::string::npos) << line;
    }
}

// Follows a token through its life: from the URL into a cookie, then the cookie alone opens the
// page, then new tokens end the old ones. The steps build on each other, because the later ones
// try the values that the earlier ones saved.
TEST(WebSecurity, TheTokenInTheUrlBecomesACookieAndLeavesTheAddress) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    const std::string control = f.web->Tokens().control;
    const std::string url = f.web->Url();
    // The search starts at index 7, behind the two slashes of the scheme, and so stops at the
    // slash where the path begins. With a host and port of three characters that is index 10. A
    // search from 0 would stop inside the scheme.
    const std::string target = url.substr(url.find('/', std::string("http://").size()));
    EXPECT_EQ(target, "/?token=" + control);
    const HttpReply exchange = f.Request({"GET", target, {}, ""});
    // A 303 makes the browser fetch the location with a GET, so the address it ends up showing is
    // the bare one without the token.
    EXPECT_EQ(exchange.status, 303);
    EXPECT_EQ(exchange.Header("location"), "/");
    // The whole value is compared, so an attribute added, lost or moved fails here. There is no
    // Secure in it because this view speaks plain HTTP; over TLS the same cookie ends with it.
    EXPECT_EQ(exchange.Header("set-cookie"),
              "linamp_token=" + control + "; HttpOnly; SameSite=Strict; Path=/");
    // Keeps the browser from passing on the address it came from, which at this moment still has
    // the token in it.
    EXPECT_EQ(exchange.Header("referrer-policy"), "no-referrer");
    EXPECT_EQ(exchange.body.find(control), std::string::npos);
    // The cookie alone opens the page that the address now names.
    const HttpReply page = f.Request({"GET", "/", {{"Cookie", "linamp_token=" + control}}, ""});
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("set-cookie"), "");

    // New tokens: the old ones open nothing, the new one does at once.
    ASSERT_EQ(f.web->NewTokens(true), "");
    // Tokens() has to be read again after NewTokens. The string saved in control keeps the old
    // value, which is what the next requests need to show that it no longer works.
    const std::string renewed = f.web->Tokens().control;
    EXPECT_NE(renewed, control);
    EXPECT_EQ(f.Request({"GET", "/api/state", {{"Cookie", "linamp_token=" + control}}, ""}).status,
              401);
    // The old address gets 401 and no longer the 303 of the first exchange, so a saved link can't
    // be turned into a cookie again.
    EXPECT_EQ(f.Request({"GET", target, {}, ""}).status, 401);
    EXPECT_EQ(f.Get("/api/state", renewed).status, 200);
    EXPECT_EQ(f.Get("/api/state", f.web->Tokens().view).status, 200);
    // Without a view token the old view token goes too.
    const std::string oldView = f.web->Tokens().view;
    // The argument decides whether there is a view token: true gave a new one above, false leaves
    // it empty. The old view token is saved first, since it can't be read back afterwards.
    ASSERT_EQ(f.web->NewTokens(false), "");
    EXPECT_EQ(f.Get("/api/state", oldView).status, 401);
    EXPECT_TRUE(f.web->Tokens().view.empty());
}

// Sends raw bytes, because some of these requests can't be put together from a method, a path and
// headers. The view is never brought online, so a well-formed key gets as far as the link state
// and is answered 409, which tells it apart from the refusals for size or form.
TEST(WebSecurity, OversizedAndMalformedRequestsAreRefusedWithTheirStatus) {
    WebFixture f;  // headers 2048 bytes, bodies 256
    ASSERT_EQ(f.web->Start(), "");
    // Each request but the one that is no HTTP carries the good token. A refusal thus comes from
    // the size or the form and not from a missing token.
    const std::string auth = "Authorization: Bearer " + f.web->Tokens().control + "\r\n";
    const std::string host = "Host: 127.0.0.1:" + std::to_string(f.web->Port()) + "\r\n";
    // The length is taken from the body itself, so the declared and the real size agree in each
    // row made this way, and a 400 or 413 can't come from a wrong Content-Length.
    auto post = [&](const std::string& body, const std::string& extra = {}) {
        return "POST /api/keys HTTP/1.1\r\n" + host + auth + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // With the 14 characters of the key object this makes 314 bytes, over the limit of 256. Blanks
    // after a JSON value are allowed, so only the size is at fault. The row just within adds 242
    // blanks and comes to 256 exactly. In the chunked row 12c is hexadecimal for the same 300.
    const std::string big(300, ' ');
    struct Row {
        const char* name;
        std::string bytes;
        int status;
    };
    const Row rows[] = {
        {"headers over the limit",
         "GET /api/state HTTP/1.1\r\n" + host + auth + "X-Fill: " + std::string(3000, 'x') +
             "\r\n\r\n",
         431},
        {"many small headers over the limit",
         "GET /api/state HTTP/1.1\r\n" + host + auth +
             [] {
                 std::string h;
                 // Each line is 14 to 16 bytes long: 10 of 14, 90 of 15 and 100 of 16 make 3090
                 // bytes. No single header is large, so the limit of 2048 must count for their
                 // sum.
                 for (int i = 0; i < 200; ++i) h += "X-" + std::to_string(i) + ": 1234567\r\n";
                 return h;
             }() +
             "\r\n",
         431},
        {"a body over the limit", post(R"({"key":"TUNE"})" + big), 413},
        {"a chunked body over the limit",
         "POST /api/keys HTTP/1.1\r\n" + host + auth + "Transfer-Encoding: chunked\r\n\r\n12c\r\n" +
             std::string(300, 'x') + "\r\n0\r\n\r\n",
         413},
        {"a body just within", post(R"({"key":"TUNE"})" + std::string(256 - 14, ' ')), 409},
        {"no HTTP at all", "HELLO THERE\r\n\r\n", 400},
        {"a key body that is not JSON", post("key=TUNE"), 400},
        {"a key body with a second key", post(R"({"key":"TUNE","key":"OFF"})"), 400},
        {"a key that is no string", post(R"({"key":7})"), 400},
        {"a key body followed by more", post(R"({"key":"TUNE"} {})"), 400},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const HttpReply reply =
            f.Off<HttpReply>([&] { return ExchangeRaw(f.web->Port(), r.bytes); });
        EXPECT_EQ(reply.status, r.status) << reply.body;
    }
    // Also covers the body just within the limit: it was read and understood, but its 409 must not
    // leave a key on the link.
    EXPECT_TRUE(f.KeyCodes().empty());
}

TEST(WebSecurity, MoreClientsThanTheLimitAreTurnedAwayUntilOneGoes) {
    WebFixture f;  // six clients
    ASSERT_EQ(f.web->Start(), "");
    const std::uint16_t port = f.web->Port();
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < WebFixture::TestLimits().clients; ++i) {
        // The clients connect and send nothing, so a connection counts against the limit before
        // its first request. They are kept in the vector because each one closes when it is
        // destroyed.
        held.push_back(std::make_unique<HttpClient>(port));
        ASSERT_TRUE(held.back()->Connected());
    }
    // A connect can succeed before the server has accepted it. Without this wait the next request
    // might be counted ahead of a held client and be served.
    ASSERT_TRUE(
        f.Serve([&] { return f.web->Count().connections == WebFixture::TestLimits().clients; }));
    const std::string token = f.web->Tokens().control;
    // The token is good, so the 503 comes from the number of connections alone.
    const HttpReply refused = f.Get("/api/state", token);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body.find("\"seq\""), std::string::npos);
    // The clients held are served all the same.
    held[0]->Send({"GET", "/api/state", {{"Authorization", "Bearer " + token}}, ""});
    EXPECT_EQ(f.Off<HttpReply>([&] { return held[0]->Receive(); }).status, 200);
    // Closes the last client and leaves the first one open. The server learns of the close a
    // little later, so the count is waited for before the next request; asked at once it could
    // still be turned away.
    held.pop_back();
    ASSERT_TRUE(
        f.Serve([&] { return f.web->Count().connections < WebFixture::TestLimits().clients; }));
    EXPECT_EQ(f.Get("/api/state", token).status, 200);
}

TEST(WebSecurity, AKeyFloodIsCutToTheRateAndTheLinkSeesNoMore) {
    WebFixture f;  // 4 keys a second, bursts of 3
    ASSERT_EQ(f.web->Start(), "");
    ASSERT_TRUE(f.Online());
    const std::string token = f.web->Tokens().control;
    constexpr int kFlood = 200;
    std::map<int, int> answers;
    // Taken before the first request, so the measured time is never shorter than the time in which
    // the bucket could refill. The upper bound below relies on that.
    const auto start = std::chrono::steady_clock::now();
    // One connection sends each key only after the last answer is in, so the answers can be
    // counted one for one with the requests.
    f.Off<bool>([&] {
        HttpClient client(f.web->Port());
        for (int i = 0; i < kFlood; ++i) {
            client.Send(
                {"POST", "/api/keys", {{"Authorization", "Bearer " + token}}, R"({"key":"SET"})"});
            ++answers[client.Receive().status];
        }
        return true;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto limits = WebFixture::TestLimits();
    // Any other status, such as 0 for a lost connection or 409 for a link gone off-line, would
    // leave this sum short of 200.
    EXPECT_EQ(answers[202] + answers[429], kFlood);
    EXPECT_GE(answers[202], limits.keyBurst);
    // The burst, plus what was refilled in the time measured, plus one for the fraction that the
    // cast cuts off. For a flood of 0.5 seconds that is 3 + 2 + 1, so at most 6 keys of the 200.
    EXPECT_LE(answers[202], limits.keyBurst + static_cast<int>(seconds * limits.keysPerSecond) + 1);
    const auto codes = f.KeyCodes();
    // A key answered 429 must not reach the link, nor may one answered 202 get lost. Together with
    // the lower bound above this also makes sure that the check of the codes doesn't run over an
    // empty list.
    EXPECT_EQ(static_cast<int>(codes.size()), answers[202]);
    EXPECT_TRUE(
        std::all_of(codes.begin(), codes.end(), [](std::uint8_t c) { return c == cmd::Set; }));
}

// Opens two event streams, one read by a thread and one not read at all, then makes events until
// the view gives up the second. The link and the first stream have to go on as before.
TEST(WebSecurity, APageThatStopsReadingIsDroppedAndHoldsBackNothing) {
    WebFixture f;  // queues of 8 events
    ASSERT_EQ(f.web->Start(), "");
    ASSERT_TRUE(f.Online());
    const std::uint16_t port = f.web->Port();
    const std::string token = f.web->Tokens().control;
    const HttpRequest events{"GET", "/api/events", {{"Authorization", "Bearer " + token}}, ""};
    // It asks for events, then reads nothing: its window stays small.
    HttpClient slow(port, 4096);
    slow.Send(events);
    HttpClient reader(port);
    reader.Send(events);
    std::mutex m;
    std::string lastEvent;
    std::atomic<bool> reading{true};
    std::thread readerThread([&] {
        // An empty block means that the stream has ended. NextEvent is called without the lock,
        // because it may wait for long and the main thread needs the mutex to look at the last
        // event.
        for (std::string e; !(e = reader.NextEvent()).empty();) {
            std::lock_guard lock(m);
            lastEvent = e;
        }
        reading = false;
    });
    // Both streams must be registered before the first latch change, or the slow one would miss
    // the events that are meant to fill its queue.
    ASSERT_TRUE(f.Serve([&] { return f.web->Count().streams == 2; }));
    const auto writesBefore = f.target.link.Writes().size();
    // Each latch change is an event; the slow page's queue fills.
    KeypadModel& keypad = f.session->Keypad();
    // Serve calls this again and again, and each call flips the latch, so each one gives a state
    // that differs from the last. What the system buffers take comes first; only then does the
    // queue of 8 fill up. Asking for exactly 1 also means that the reading page must not be
    // dropped.
    ASSERT_TRUE(f.Serve([&] {
        keypad.ToggleLatch(Pad::Full, FrontKey::Cat);
        return f.web->Count().dropped == 1;
    }));
    EXPECT_EQ(f.web->Count().streams, 1);
    // The poll went on meanwhile, and the reading page is told the latest.
    EXPECT_GT(f.target.link.Writes().size(), writesBefore);
    // The number of flips before is not known, so CAT may be latched or not. Another key gives a
    // state that can't be mistaken for one of the events already sent.
    keypad.ToggleLatch(Pad::Full, FrontKey::Operate);
    ASSERT_TRUE(f.Serve([&] {
        std::lock_guard lock(m);
        return lastEvent.find("\"latched\":\"OPERATE\"") != std::string::npos;
    }));
    EXPECT_EQ(f.Get("/api/state", token).status, 200);
    EXPECT_TRUE(f.Off<bool>([&] { return slow.ClosedByServer(); }));
    // Stopping ends the stream, which is what lets the reader leave its loop. The thread has to be
    // joined before f, m and lastEvent go, and a join before the stop would wait forever.
    f.web->Stop();
    ASSERT_TRUE(f.Serve([&] { return !reading.load(); }));
    readerThread.join();
}

}  // namespace
}  // namespace linamp::test
