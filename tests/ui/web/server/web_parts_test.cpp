// The web view's parts without a network: request reading, tokens and their
// files, and the state object's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "ui/web/WebRequest.h"
#include "ui/web/WebState.h"
#include "ui/web/WebTokens.h"

namespace linamp {
namespace {

TEST(WebRequest, KeyBodiesAreReadStrictlyAndRoundTrip) {
    struct Accepted {
        const char* body;
        KeyRequest request;
    };
    const Accepted accepted[] = {
        {R"({"key":"TUNE"})", {"TUNE", false, false}},
        {" {\n\t\"key\" : \"BAND-\" , \"latch\" : false }\r\n", {"BAND-", false, false}},
        {R"({"latch":true,"key":"POWER"})", {"POWER", true, false}},
        {R"({"key":"OFF","confirm":true,"latch":false})", {"OFF", false, true}},
        {R"({"key":"\u0043AT"})", {"CAT", false, false}},
        {R"({"key":"a\"b\\c\/"})", {"a\"b\\c/", false, false}},
        {R"({"key":""})", {"", false, false}},
    };
    for (const Accepted& a : accepted) {
        SCOPED_TRACE(a.body);
        const auto got = ParseKeyBody(a.body);
        // Must be an ASSERT, as the next lines dereference got.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, a.request);
        // What KeyBodyJson writes has to read back as the same request, which for the row with a
        // quote and a backslash means escaping both.
        EXPECT_EQ(ParseKeyBody(KeyBodyJson(*got)), got);
    }
    const char* refused[] = {
        "",
        "{}",
        "[]",
        R"({"key":"TUNE",})",
        R"({"key":"TUNE"}x)",
        R"({"key":"TUNE"}{})",
        R"({"key":"TUNE","key":"ON"})",
        R"({"key":"TUNE","latch":true,"latch":false})",
        R"({"key":"TUNE","Latch":true})",
        R"({"key":"TUNE","other":"x"})",
        R"({"key":TUNE})",
        R"({"key":1})",
        R"({"key":null})",
        R"({"key":"TUNE","latch":"true"})",
        R"({"key":"TUNE","latch":1})",
        R"({"key":"TUNE","confirm":tru})",
        R"({"key":"TU)",
        R"({"key":"TU\x"})",
        R"({"key":"TU\u00e9"})",
        R"({"key":"T\u12"})",
        "{\"key\":\"T\x01\"}",
        "{\"key\":\"T\xc3\xa9\"}",
        R"({'key':'TUNE'})",
        R"({"key" "TUNE"})",
        R"({"key":"TUNE"  )",
    };
    for (const char* body : refused) EXPECT_FALSE(ParseKeyBody(body).has_value()) << body;
}

TEST(WebRequest, EveryKeyHasItsCaptionNameAndOnlyThat) {
    std::set<std::string> names;
    for (int k = 0; k < kFrontKeyCount; ++k) {
        const auto key = static_cast<FrontKey>(k);
        const std::string name = WebKeyName(key);
        // The way back from name to key also proves the names distinct: if two keys shared one,
        // the lookup could return only one of them and the other would fail here. The set below
        // would merely swallow the duplicate.
        EXPECT_EQ(WebKeyByName(name), key) << name;
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"INPUT", "ANT", "BAND-", "BAND+", "L-", "L+", "C-",
                                            "C+", "TUNE", "SET", "-", "+", "DISPLAY", "POWER",
                                            "OPERATE", "CAT", "ON", "OFF"}));
    for (const char* other : {"band-", "BAND", "Tune", " ON", "ON ", "LEFT", ""})
        EXPECT_FALSE(WebKeyByName(other).has_value()) << other;
}

TEST(WebRequest, TokensAreFoundInCookiesHeadersAndQueriesOnlyWhereTheyStand) {
    struct CookieRow {
        const char* header;
        std::optional<std::string_view> value;
    };
    // The cookie's name must match whole, so a longer name that contains it does not count. An
    // empty value is still a value, unlike a missing cookie, and the first of two cookies with the
    // same name wins.
    const CookieRow cookies[] = {
        {"linamp_token=abc", "abc"},
        {"a=1; linamp_token=abc; b=2", "abc"},
        {"a=1;linamp_token=abc", "abc"},
        {"linamp_token=\"abc\"", "abc"},
        {"linamp_token=", ""},
        {"xlinamp_token=abc", std::nullopt},
        {"linamp_tokenx=abc", std::nullopt},
        {"linamp_token", std::nullopt},
        {"", std::nullopt},
        {"linamp_token=first; linamp_token=second", "first"},
    };
    for (const CookieRow& r : cookies)
        EXPECT_EQ(CookieValue(r.header, "linamp_token"), r.value) << r.header;

    struct BearerRow {
        const char* header;
        std::optional<std::string_view> token;
    };
    // The scheme matches in either case and spaces around the token are dropped, but a space
    // inside it or a missing token gives nothing.
    const BearerRow bearers[] = {
        {"Bearer abc", "abc"},       {"bearer abc", "abc"},        {"BEARER  abc ", "abc"},
        {"Bearer", std::nullopt},    {"Bearer ", std::nullopt},    {"Basic abc", std::nullopt},
        {"Bearerabc", std::nullopt}, {"Bearer a b", std::nullopt}, {"abc", std::nullopt},
    };
    for (const BearerRow& r : bearers) EXPECT_EQ(BearerToken(r.header), r.token) << r.header;

    struct QueryRow {
        const char* target;
        std::string_view path;
        std::optional<std::string> token;
    };
    // Values are decoded: %62 is the letter b, so a%62c gives abc, and a plus sign gives a space.
    // A broken escape such as %6 or %zz yields no value at all rather than a partial one. A bare
    // name without an equals sign gives an empty value.
    const QueryRow queries[] = {
        {"/?token=abc", "/", "abc"},
        {"/?a=1&token=abc&b=2", "/", "abc"},
        {"/?token=a%62c", "/", "abc"},
        {"/?token=a%6", "/", std::nullopt},
        {"/?token=a%zz", "/", std::nullopt},
        {"/?token=a+b", "/", "a b"},
        {"/?token", "/", ""},
        {"/?xtoken=abc", "/", std::nullopt},
        {"/?tokens=abc", "/", std::nullopt},
        {"/?token=first&token=second", "/", "first"},
        {"/api/state", "/api/state", std::nullopt},
        {"/api/state?", "/api/state", std::nullopt},
    };
    for (const QueryRow& r : queries) {
        const Target t = SplitTarget(r.target);
        EXPECT_EQ(t.path, r.path) << r.target;
        EXPECT_EQ(QueryValue(t.query, "token"), r.token) << r.target;
    }
}

TEST(WebTokens, AreRandomHexComparedWholeAndKeptForTheUserAlone) {
    const std::string a = RandomToken(), b = RandomToken();
    EXPECT_TRUE(WellFormedToken(a)) << a;
    EXPECT_TRUE(WellFormedToken(b)) << b;
    EXPECT_NE(a, b);
    struct Row {
        std::string x, y;
        bool equal;
    };
    // A prefix of 31 characters and a token with one more must both differ, so length counts. The
    // last pair differs only after a NUL byte, and the explicit length 4 keeps that byte in the
    // strings; a comparison that stopped at NUL would call them equal.
    const Row rows[] = {{a, a, true},
                        {a, b, false},
                        {a, a.substr(0, 31), false},
                        {a, a + "0", false},
                        {"", "", true},
                        {a, "", false},
                        {std::string("ab\0c", 4), std::string("ab\0d", 4), false}};
    for (const Row& r : rows) EXPECT_EQ(TokensEqual(r.x, r.y), r.equal) << r.x << " " << r.y;
    // In turn: empty, 31 digits, capitals, a letter that is no hex digit, and 33 digits. A token
    // is exactly 32 lower-case hex digits.
    for (const char* bad :
         {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
          "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"})
        EXPECT_FALSE(WellFormedToken(bad)) << bad;

    // The random name keeps runs apart. The test does not create the directory, so Load has to
    // make the whole path itself.
    const auto dir = std::filesystem::temp_directory_path() / ("linamp-tokens-" + RandomToken());
    const WebTokenFiles files(dir / "Kavro", "linampd");
    EXPECT_EQ(files.ControlFile(), dir / "Kavro" / "linampd.web-token");
    EXPECT_EQ(files.ViewFile(), dir / "Kavro" / "linampd.web-view-token");
    // Binary mode shows the line end as stored, without translation on Windows.
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Elsewhere than on Windows the mask strips the file type and leaves the permissions, which
    // must be read and write for the owner and nothing for group or others.
    auto userOnly = [](const std::filesystem::path& p) {
#ifdef _WIN32
        return std::filesystem::exists(p);
#else
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
#endif
    };
    std::string why;
    const WebTokenSet first = files.Load(why);
    ASSERT_TRUE(WellFormedToken(first.control)) << why;
    EXPECT_TRUE(first.view.empty());
    EXPECT_EQ(read(files.ControlFile()), first.control + "\n");
    EXPECT_TRUE(userOnly(files.ControlFile()));
    EXPECT_FALSE(std::filesystem::exists(files.ViewFile()));
    // A second Load returns the token on file, so clients that hold it stay valid across restarts.
    EXPECT_EQ(files.Load(why).control, first.control);

    const WebTokenSet renewed = files.Renew(true, why);
    EXPECT_TRUE(WellFormedToken(renewed.control));
    EXPECT_TRUE(WellFormedToken(renewed.view));
    EXPECT_NE(renewed.control, first.control);
    EXPECT_NE(renewed.view, renewed.control);
    EXPECT_EQ(read(files.ViewFile()), renewed.view + "\n");
    EXPECT_TRUE(userOnly(files.ViewFile()));
    const WebTokenSet loaded = files.Load(why);
    EXPECT_EQ(loaded.control, renewed.control);
    EXPECT_EQ(loaded.view, renewed.view);
    // Renewing without a view token also deletes the old file; otherwise the next Load would bring
    // the former view token back.
    EXPECT_TRUE(files.Renew(false, why).view.empty());
    EXPECT_FALSE(std::filesystem::exists(files.ViewFile()));

    // A damaged control file is made anew, not used.
    {
        // The inner scope closes the stream, so the text is in the file before Load reads it.
        std::ofstream out(files.ControlFile(), std::ios::trunc);
        out << "not a token\n";
    }
    const WebTokenSet mended = files.Load(why);
    EXPECT_TRUE(WellFormedToken(mended.control));
    EXPECT_EQ(read(files.ControlFile()), mended.control + "\n");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(WebState, TheStateObjectIsTheSnapshotToTheByte) {
    WebSnapshot s;
    s.seq = 17;
    // Written with three decimals, so it comes out rounded as 1234.568.
    s.stamp = 1234.5678;
    s.online = true;
    s.state = "ON-LINE";
    s.device = "COM3 (/dev/pts/3)";
    s.status = 0x3E;
    s.lampBits = 0xD9;  // AL, TUNE, OP, TX and ON
    s.keysEnabled = true;
    s.latched = "POWER";
    s.notice = "say \"no\"\\\x01";
    s.text = "\xE2\x96\x88 row\nnext";
    s.cells.fill(0x20);
    s.cells[0] = 0xC8;
    s.cells[319] = 0x01;
    // One bit a cell, highest bit first. Cell 9 is in byte 9 / 8 = 1 at bit 0x80 >> 1 = 0x40; cell
    // 319 is in byte 39 at 0x80 >> 7 = 0x01.
    s.inverse[0] = 0x80;   // cell 0
    s.inverse[1] = 0x40;   // cell 9
    s.inverse[39] = 0x01;  // cell 319
    // The lowest byte is red, so the text turns the order round: 0x00112233 becomes #332211.
    s.back = 0x00112233;   // 0x00BBGGRR
    s.fore = 0x00A0B0C0;
    std::string cells = "c8";
    for (int i = 1; i < 319; ++i) cells += "20";
    cells += "01";
    // Forty bytes in all: two set ones, 37 zero bytes of two digits each, and the last.
    const std::string inverse = "8040" + std::string(37 * 2, '0') + "01";
    // The device row needs the delimiter x because its text holds a closing parenthesis followed
    // by a quote, which would end a plain raw string.
    const std::string expected =
        R"({"seq":17,"stamp":1234.568,"online":true,"frozen":false,"state":"ON-LINE",)"
        R"x("device":"COM3 (/dev/pts/3)","status":62,)x"
        R"("lamps":{"AL":true,"TUNE":true,"SET":false,"OP":true,"TX":true,"ON":true},)"
        R"("keysEnabled":true,"onEnabled":false,"latched":"POWER",)"
        R"("notice":"say \"no\"\\\u0001","role":"view","text":"\u2588 row\nnext",)"
        R"("display":{"cells":")" +
        cells + R"(","inverse":")" + inverse + R"(","back":"#332211","fore":"#c0b0a0"}})";
    std::string got = StateJson(s, false);
    // UTF-8 goes as it is; the expectation spells the block as an escape for legibility.
    const std::size_t block = got.find("\xE2\x96\x88");
    ASSERT_NE(block, std::string::npos);
    got.replace(block, 3, "\\u2588");
    EXPECT_EQ(got, expected);

    // A missing status and an empty latched key are both written as null, not left out or sent as
    // an empty string.
    s.status.reset();
    s.latched.clear();
    const std::string control = StateJson(s, true);
    EXPECT_NE(control.find("\"status\":null,"), std::string::npos);
    EXPECT_NE(control.find("\"latched\":null,"), std::string::npos);
    EXPECT_NE(control.find("\"role\":\"control\""), std::string::npos);

    // Sequence number and time do not count as a change of what is shown, but a single inverse bit
    // does.
    WebSnapshot t = s;
    t.seq = 99;
    t.stamp = 1;
    EXPECT_TRUE(t.SameShow(s));
    t.inverse[20] = 1;
    EXPECT_FALSE(t.SameShow(s));
}

}  // namespace
}  // namespace linamp
