// The web view over a session: what a page gets, and its keys reaching the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "WebFixture.h"
#include "display/BmpWriter.h"
#include "ui/web/page/WebPage.h"

namespace linamp::test {
namespace {

TEST(WebView, ServesThePageTheStateAndTheEventsWithTheControlToken) {
    WebFixture f;
    // Set before the link comes up, so that the first status read has it. 0x3E is 62 in decimal,
    // the number that the state must carry.
    f.status = 0x3E;  // AL, TUNE and ON lit
    ASSERT_EQ(f.web->Start(), "");
    ASSERT_TRUE(f.Online());
    const std::string token = f.web->Tokens().control;
    EXPECT_EQ(f.web->Url(),
              "http://127.0.0.1:" + std::to_string(f.web->Port()) + "/?token=" + token);

    const HttpReply page = f.Get("/", token);
    EXPECT_EQ(page.status, 200);
    // The page is served byte for byte as it was built in, so nothing of the request or the token
    // is written into it.
    EXPECT_EQ(page.body, WebPageHtml());
    EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
    // Compared as one string; the literals are joined by the compiler. The inline parts are needed
    // by a page that brings its script and style along, and the last rule keeps other pages from
    // showing it in a frame.
    EXPECT_EQ(page.Header("content-security-policy"),
              "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
              "'unsafe-inline'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'");
    EXPECT_EQ(page.Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(page.Header("referrer-policy"), "no-referrer");
    EXPECT_EQ(page.Header("cache-control"), "no-store");

    // Being online doesn't mean that the state already says so, so it is asked for until it does.
    // The checks below then look at a settled state.
    ASSERT_TRUE(f.Serve(
        [&] { return f.Get("/api/state", token).body.find("\"ON-LINE\"") != std::string::npos; }));
    // One reply is kept for all the checks that follow, so they speak of the same moment and not
    // of several states in a row.
    const HttpReply state = f.Get("/api/state", token);
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(state.Header("content-type"), "application/json");
    // '*' in every cell.
    for (const char* part :
         {"\"online\":true", "\"frozen\":false", "\"state\":\"ON-LINE\"",
          "\"device\":\"COM5 (/dev/pts/9)\"", "\"status\":62",
          "\"lamps\":{\"AL\":true,\"TUNE\":true,\"SET\":false,\"OP\":false,\"TX\":false,\"ON\":"
          "true}",
          "\"keysEnabled\":true", "\"onEnabled\":true", "\"latched\":null", "\"notice\":\"\"",
          "\"role\":\"control\"", "\"back\":\"#", "\"inverse\":\"00000000"})
        EXPECT_NE(state.body.find(part), std::string::npos) << part << " in " << state.body;
    std::string cells;
    // Each of the 320 cells is two hexadecimal digits, and a '*' is 2a, which makes 640
    // characters. The quotes around them in the search make sure that there are neither more nor
    // fewer cells.
    for (int i = 0; i < 320; ++i) cells += "2a";
    EXPECT_NE(state.body.find("\"cells\":\"" + cells + "\""), std::string::npos);

    const HttpReply font = f.Get("/api/font", token);
    EXPECT_EQ(font.status, 200);
    EXPECT_EQ(font.body, WebFontJson());

    const HttpReply bmp = f.Get("/api/display.bmp", token);
    EXPECT_EQ(bmp.status, 200);
    EXPECT_EQ(bmp.Header("content-type"), "image/bmp");
    // Encoded from the session's display after the reply came, so it is equal only while the
    // display stays the same. The target repeats its frames here, so it does.
    const auto expected = EncodeBmp(f.session->Display());
    EXPECT_TRUE(bmp.body == std::string(expected.begin(), expected.end())) << bmp.body.size();
}

}  // namespace
}  // namespace linamp::test

namespace linamp::test {
namespace {

// The value of a member as it stands in the JSON text ("true", "\"POWER\"").
std::string Member(const std::string& json, const std::string& name) {
    // With the quotes and the colon in it, the key can't match a part of a longer name. For
    // {"seq":12,"latched":"CAT"} the member seq gives 12, and latched gives "CAT" with its quotes.
    // The first place in the text counts, also inside an event with lines before its JSON.
    const std::string key = "\"" + name + "\":";
    const std::size_t at = json.find(key);
    // A missing member gives an empty string, while a member holding an empty text gives two
    // quotes, so callers can tell them apart.
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    std::size_t to = from;
    if (json[from] == '"') {
        // The end is one past the closing quote, so the quote is kept. Escapes are not looked at,
        // so this is for values without a quote inside. Other values end at the next comma or
        // brace, which suits numbers, true, false and null but not objects or lists.
        to = json.find('"', from + 1) + 1;
    } else {
        while (to < json.size() && json[to] != ',' && json[to] != '}') ++to;
    }
    return json.substr(from, to - from);
}

// A thread collects what the stream sends while the main thread makes changes. In the end the list
// must have a first state, an event for each change and none for the polls that found nothing new.
TEST(WebView, EventsStartWithTheStateAndFollowEachChangeOnly) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    const std::uint16_t port = f.web->Port();
    const std::string token = f.web->Tokens().control;
    HttpClient stream(port);
    std::vector<std::string> events;
    std::atomic<bool> reading{true};
    std::mutex m;
    std::thread reader([&] {
        stream.Send({"GET", "/api/events", {{"Authorization", "Bearer " + token}}, ""});
        for (;;) {
            std::string e = stream.NextEvent();
            if (e.empty()) break;
            // The lock is taken only after NextEvent has returned. Held during the wait, it would
            // block the main thread in seen() until the next event came, and that may need the
            // main thread to run.
            std::lock_guard lock(m);
            events.push_back(std::move(e));
        }
        reading = false;
    });
    auto seen = [&](const std::function<bool(const std::string&)>& pred) {
        // Waits until an event that fits has come at any time, not until the latest one fits. That
        // is enough here, because each text looked for turns up only after the step before it.
        return f.Serve([&] {
            std::lock_guard lock(m);
            return std::any_of(events.begin(), events.end(), pred);
        });
    };
    ASSERT_TRUE(
        seen([](const std::string& e) { return e.find("\"OFF-LINE\"") != std::string::npos; }));
    {
        std::lock_guard lock(m);
        // The first block is the head of the response and the events begin at index 1. Both are
        // there by now, since the OFF-LINE state just seen can't be in the head.
        EXPECT_NE(events[0].find("Content-Type: text/event-stream"), std::string::npos);
        EXPECT_EQ(events[1].rfind("event: state\ndata: {", 0), 0u) << events[1];
    }
    ASSERT_TRUE(f.Online());
    ASSERT_TRUE(
        seen([](const std::string& e) { return e.find("\"ON-LINE\"") != std::string::npos; }));
    // A latch is a change; the same frames again are none.
    f.session->Keypad().ToggleLatch(Pad::Full, FrontKey::Cat);
    ASSERT_TRUE(seen([](const std::string& e) { return Member(e, "latched") == "\"CAT\""; }));
    const auto polls = f.target.link.Writes().size();
    // Lets more than 20 further writes go out with nothing changed. Had each poll made an event,
    // the list would now be well past the bound of 12 checked at the end.
    ASSERT_TRUE(f.Serve([&] { return f.target.link.Writes().size() > polls + 20; }));
    std::vector<std::string> got;
    {
        std::lock_guard lock(m);
        // Copied under the lock, so the checks below can run while the reader still adds events.
        got = events;
    }
    std::uint64_t last = 0;
    for (std::size_t i = 1; i < got.size(); ++i) {
        // Starts at index 1 because the head has no number. An event without a seq would make
        // stoull throw, which fails the test too. The numbers must rise, but they may skip some.
        const std::uint64_t seq = std::stoull(Member(got[i], "seq"));
        EXPECT_GT(seq, last) << got[i];
        last = seq;
        if (i + 1 < got.size()) {
            // No two events in a row show the same.
            auto shown = [](std::string e) {
                // Cuts off all that stands before the online member, and with it the seq. That
                // differs in each event and would make any two look different even when they show
                // the same.
                e.erase(0, e.find(",\"online\""));
                return e;
            };
            EXPECT_NE(shown(got[i]), shown(got[i + 1]));
        }
    }
    EXPECT_LT(got.size(), 12u) << "an event for every poll";
    f.web->Stop();
    ASSERT_TRUE(f.Serve([&] { return !reading.load(); }));
    reader.join();
}

// Posts keys one by one and compares the codes that each one put on the link. The latch lives in
// the session and not in the request, so it carries over from one row to the next.
TEST(WebView, KeysReachTheLinkWithTheLatchAndAreRefusedWhileOff) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    const std::string token = f.web->Tokens().control;
    // Offline: every key but ON is off, and ON too has nothing to pulse.
    EXPECT_EQ(f.PostKey(R"({"key":"TUNE"})", token).status, 409);
    ASSERT_TRUE(f.Online());
    struct Row {
        std::string body;
        int status;
        std::vector<std::uint8_t> codes;  // written for it
    };
    // The order matters. POWER stays latched through the L+ after it and needs a second post to
    // let go, while DISPLAY is used up by the first INPUT, so the second INPUT sends its plain
    // code. A row moved or taken out changes the codes of those behind it.
    const Row rows[] = {
        {R"({"key":"TUNE"})", 202, {cmd::Tune}},
        {R"({"key":"BAND-"})", 202, {cmd::BandMinus}},
        {R"({"key":"+"})", 202, {cmd::RightArrow}},
        {R"({"key":"POWER","latch":true})", 202, {}},
        {R"({"key":"L+"})", 202, {cmd::LPlusPower}},
        {R"({"key":"POWER","latch":true})", 202, {}},  // released again
        {R"({"key":"L+"})", 202, {cmd::LPlus}},
        {R"({"key":"DISPLAY","latch":true})", 202, {}},
        {R"({"key":"INPUT"})", 202, {cmd::InputDisplay}},  // uses the latch up
        {R"({"key":"INPUT"})", 202, {cmd::Input}},
        {R"({"key":"OFF"})", 400, {}},
        {R"({"key":"OFF","confirm":false})", 400, {}},
        {R"({"key":"TUNE","latch":true})", 400, {}},
        {R"({"key":"tune"})", 400, {}},
        {R"({"key":"TUNE","extra":1})", 400, {}},
        {R"({"key":"OFF","confirm":true})", 202, {cmd::Off}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        // Within the key rate: each row waits out its bucket by what it has seen.
        const auto before = f.KeyCodes();
        HttpReply reply;
        // A post refused for the rate writes nothing and is simply tried again until the bucket
        // has refilled. The codes of the row are thus those of the one post that got through.
        ASSERT_TRUE(f.Serve([&] {
            reply = f.PostKey(r.body, token);
            return reply.status != 429;
        }));
        EXPECT_EQ(reply.status, r.status) << reply.body;
        if (r.status == 202) {
            EXPECT_EQ(reply.body, R"({"sent":true})");
        }
        auto after = f.KeyCodes();
        // Drops the codes that were there before, which leaves only those of this row. A latch or
        // a refused body must leave an empty list.
        after.erase(after.begin(), after.begin() + static_cast<long>(before.size()));
        EXPECT_EQ(after, r.codes);
    }
    // A box up: keys are off for the page too, as for the keypads.
    f.view.inBox = [&] {
        // Runs while the box is up, called from inside the Serve below. The view must answer
        // requests at that time as well, or the posts in here would never return.
        EXPECT_EQ(f.PostKey(R"({"key":"TUNE"})", token).status, 409);
        const HttpReply state = f.Get("/api/state", token);
        EXPECT_EQ(Member(state.body, "keysEnabled"), "false");
        EXPECT_NE(Member(state.body, "notice"), "\"\"");
    };
    f.target.link.FailReads(status::IoError);
    // The failing read brings up the box, and with it the checks set above. They have to be in
    // place before the reads fail. Afterwards the link is gone, so the last post is refused even
    // with the box closed.
    ASSERT_TRUE(f.Serve([&] { return !f.view.boxes.empty(); }));
    EXPECT_EQ(f.PostKey(R"({"key":"TUNE"})", token).status, 409);
}

}  // namespace
}  // namespace linamp::test

namespace linamp::test {
namespace {

TEST(WebView, StartsWhereItCanAndSaysWhyNotElsewhere) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    // The fixture's view keeps this port for the whole test, which is what makes the last row fail
    // to listen.
    const std::uint16_t taken = f.web->Port();
    struct Row {
        std::string address;
        std::uint16_t port;
        std::string why;  // part of the reason; empty: it listens
        bool loopback;
        std::string urlStart;  // with the port that was chosen
    };
    // Loopback() goes by the address alone: the taken port still counts as loopback although
    // nothing listens. A host name is not looked up, so localhost is refused and doesn't count as
    // one. Port 0 lets the system choose a free port.
    const Row rows[] = {
        {"127.0.0.1", 0, "", true, "http://127.0.0.1:"},
        {"::1", 0, "", true, "http://[::1]:"},
        {"localhost", 0, "localhost is no IP address", false, ""},
        {"127.0.0.1", taken, "cannot listen on 127.0.0.1:" + std::to_string(taken), true, ""},
    };
    // Every address beyond the loopback is told as such; no test listens there.
    for (const char* wide : {"0.0.0.0", "::", "192.0.2.9"}) {
        WebOptions options;
        options.address = wide;
        // The view is never started, so the answer comes from the options and no port is opened to
        // the network.
        EXPECT_FALSE(WebView(*f.session, f.queue, options, {}).Loopback()) << wide;
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address + " " + std::to_string(r.port));
        WebOptions options;
        options.address = r.address;
        options.port = r.port;
        options.tokenDir = f.home / "other";
        options.program = "Linamp_USB";
        WebView other(*f.session, f.queue, options, {});
        const std::string why = other.Start();
        EXPECT_EQ(other.Loopback(), r.loopback);
        // For a start that fails, the reason, the state and the URL have to agree: a text, not
        // listening, and no address to show. The rest of the loop is for views that listen.
        if (!r.why.empty()) {
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
            EXPECT_FALSE(other.Listening());
            EXPECT_EQ(other.Url(), "");
            continue;
        }
        ASSERT_EQ(why, "");
        EXPECT_TRUE(other.Listening());
        EXPECT_NE(other.Port(), 0);
        // The port is the one the system chose and not the 0 asked for. An IPv6 address needs
        // brackets in a URL, or its colons would run into the one before the port.
        EXPECT_EQ(other.Url(),
                  r.urlStart + std::to_string(other.Port()) + "/?token=" + other.Tokens().control);
        // Its own token file: the program's name.
        EXPECT_TRUE(std::filesystem::exists(f.home / "other" / "Linamp_USB.web-token"));
        other.Stop();
        EXPECT_FALSE(other.Listening());
    }
}

TEST(WebView, ANoticeStandsInTheStateUntilCleared) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    const std::string token = f.web->Tokens().control;
    auto notice = [&] { return Member(f.Get("/api/state", token).body, "notice"); };
    // Two quotes are a notice that is there and empty. A state without the member would give an
    // empty string and fail here.
    EXPECT_EQ(notice(), "\"\"");
    const std::string seq = Member(f.Get("/api/state", token).body, "seq");
    f.web->Notice("CAN'T OPEN SERIAL LINK...  #[2031]");
    EXPECT_EQ(notice(), "\"CAN'T OPEN SERIAL LINK...  #[2031]\"");
    // A notice counts as a change of the state like any other, so the number moves on and pages on
    // the event stream can be told of it.
    EXPECT_NE(Member(f.Get("/api/state", token).body, "seq"), seq);
    f.web->Notice("");
    EXPECT_EQ(notice(), "\"\"");
}

// Catches a key between the request and the link: the view has put it on the queue, but the main
// thread has not run it. The view is then stopped, and draining the queue must not send the key.
TEST(WebView, StoppedItRunsNoKeyThatWasOnItsWayAndAnswersNoMore) {
    WebFixture f;
    ASSERT_EQ(f.web->Start(), "");
    ASSERT_TRUE(f.Online());
    const std::string token = f.web->Tokens().control;
    const auto before = f.KeyCodes();
    // The poll thread parked in a read hands nothing over: what the queue is
    // woken for next is the key.
    f.target.link.HoldReads(true);
    // Waits until the poll thread is really parked. Before that it could still hand something
    // over, and the wake-up would be taken for the key.
    ASSERT_TRUE(f.Serve([&] { return f.target.link.ReadWaiting(); }));
    // The key reaches the queue; the main thread runs nothing until the view stopped.
    std::atomic<int> status{-1};
    std::thread client([&] {
        status =
            Exchange(
                f.web->Port(),
                {"POST", "/api/keys", {{"Authorization", "Bearer " + token}}, R"({"key":"ANT"})"})
                .status;
    });
    std::atomic<bool> posted{false};
    // The waker only raises a flag and runs nothing, so the key stays on the queue. The loop below
    // spins and does not call Serve, which would run the key before the stop.
    f.queue.SetWaker([&] { posted = true; });
    while (!posted) std::this_thread::yield();
    const std::uint16_t port = f.web->Port();
    // Called with the client still waiting for its answer. The stop has to close that connection,
    // or the join after it would never return.
    f.web->Stop();
    client.join();
    EXPECT_EQ(status, 0) << "answered after the stop";
    // The entry is still on the queue and is run, so the count is 1. It has to notice that the
    // view has stopped and do nothing, as the unchanged key codes show.
    EXPECT_EQ(f.queue.Drain(), 1u);
    EXPECT_EQ(f.KeyCodes(), before);
    EXPECT_EQ(Exchange(port, {"GET", "/api/state", {}, ""}).status, 0);
    // Lets the poll thread out of its read before the fixture is taken down.
    f.target.link.HoldReads(false);
}

}  // namespace
}  // namespace linamp::test

namespace linamp::test {
namespace {

TEST(WebView, AQuietStreamGetsKeepAliveCommentsAndStaysOpen) {
    WebLimits limits = WebFixture::TestLimits();
    limits.keepAlive = std::chrono::milliseconds(2);  // instead of 15 s
    WebFixture f(limits);
    ASSERT_EQ(f.web->Start(), "");
    HttpClient stream(f.web->Port());
    stream.Send(
        {"GET", "/api/events", {{"Authorization", "Bearer " + f.web->Tokens().control}}, ""});
    std::mutex m;
    std::vector<std::string> blocks;
    std::thread reader([&] {
        for (std::string b; !(b = stream.NextEvent()).empty();) {
            std::lock_guard lock(m);
            blocks.push_back(b);
        }
    });
    // Counts the blocks that begin with the text, so the head of the response at the front of the
    // list doesn't disturb it. It takes the lock itself, so it must not be called with the mutex
    // held.
    auto count = [&](const std::string& start) {
        std::lock_guard lock(m);
        return std::count_if(blocks.begin(), blocks.end(),
                             [&](const std::string& b) { return b.rfind(start, 0) == 0; });
    };
    // Many more than a queue holds: each goes only when nothing else waits.
    ASSERT_TRUE(f.Serve([&] { return count(": keep-alive\n\n") > 3 * 8; }));
    // Nothing has changed since the first state, so the many comments must not have brought a
    // second one. The 25 or more that came are over three times what a queue of 8 holds, and yet
    // the stream was not dropped.
    EXPECT_EQ(count("event: state"), 1);
    EXPECT_EQ(f.web->Count().streams, 1);
    EXPECT_EQ(f.web->Count().dropped, 0);
    f.session->Keypad().ToggleLatch(Pad::Full, FrontKey::Display);
    // A real change still gets through between the comments and makes exactly one more event.
    ASSERT_TRUE(f.Serve([&] { return count("event: state") == 2; }));
    // Ends the stream, so NextEvent gives an empty block and the reader leaves its loop. Only then
    // can the join return.
    f.web->Stop();
    reader.join();
}

}  // namespace
}  // namespace linamp::test
