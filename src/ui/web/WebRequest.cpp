/*
 * Reads and writes the small texts of the web interface: key names, the JSON body of a key press,
 * cookies, bearer tokens and query strings. ParseKeyBody walks a body with Reader and gives up at
 * the first thing it does not expect; KeyBodyJson writes the same form. Failure is reported as an
 * empty optional, not by an exception. CookieValue, BearerToken and SplitTarget return views into
 * their argument, so the caller must keep that text alive while using them; QueryValue decodes and
 * so returns its own string.
 */
#include "ui/web/WebRequest.h"

#include <array>

namespace linamp {
namespace {

// Serves both directions, WebKeyName and WebKeyByName, so a name must appear only once.
constexpr std::array<std::pair<FrontKey, const char*>, kFrontKeyCount> kNames{{
    {FrontKey::Input, "INPUT"},
    {FrontKey::Ant, "ANT"},
    {FrontKey::BandMinus, "BAND-"},
    {FrontKey::BandPlus, "BAND+"},
    {FrontKey::LMinus, "L-"},
    {FrontKey::LPlus, "L+"},
    {FrontKey::CMinus, "C-"},
    {FrontKey::CPlus, "C+"},
    {FrontKey::Tune, "TUNE"},
    {FrontKey::Set, "SET"},
    {FrontKey::LeftArrow, "-"},
    {FrontKey::RightArrow, "+"},
    {FrontKey::Display, "DISPLAY"},
    {FrontKey::Power, "POWER"},
    {FrontKey::Operate, "OPERATE"},
    {FrontKey::Cat, "CAT"},
    {FrontKey::On, "ON"},
    {FrontKey::Off, "OFF"},
}};

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A cursor over a JSON text that knows only what the key body may hold.
struct Reader {
    // The cursor at never passes the end of this text, which keeps the substr in Word within its
    // range.
    std::string_view s;
    std::size_t at = 0;

    void Skip() {
        while (at < s.size() && Space(s[at])) ++at;
    }
    // Skips white space first, and that stays skipped even if the character is not there.
    bool Take(char c) {
        Skip();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: for "truex" it succeeds, and the x then makes
    // ParseKeyBody fail where it wants a comma or brace.
    bool Word(std::string_view w) {
        if (s.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }
    std::optional<bool> Bool() {
        Skip();
        if (Word("true")) return true;
        if (Word("false")) return false;
        return std::nullopt;
    }
    // Returns -1 for anything but a hex digit; QueryValue uses it too.
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // ASCII strings only: every key name is ASCII, and so are the members.
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (at < s.size()) {
            // Unsigned, so that bytes from 0x80 up do not compare as negative below.
            const unsigned char c = static_cast<unsigned char>(s[at++]);
            if (c == '"') return out;
            if (c < 0x20 || c >= 0x80) return std::nullopt;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= s.size()) return std::nullopt;
            const char e = s[at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // All four digits must be there before the loop reads them without further
                    // checks.
                    if (at + 4 > s.size()) return std::nullopt;
                    int v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = Hex(s[at++]);
                        if (h < 0) return std::nullopt;
                        v = v * 16 + h;
                    }
                    // Keeps escapes to ASCII as well, so the cast to char loses nothing.
                    if (v >= 0x80) return std::nullopt;
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }
};

void JsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x80) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace

const char* WebKeyName(FrontKey key) {
    for (const auto& [k, name] : kNames)
        if (k == key) return name;
    // An empty string and not null, so the result can be used as text without a check.
    return "";
}

std::optional<FrontKey> WebKeyByName(std::string_view name) {
    // The match is exact, case included: "on" does not find "ON".
    for (const auto& [k, n] : kNames)
        if (name == n) return k;
    return std::nullopt;
}

// Accepts one object with a key and, in any order, latch and confirm. Members left out keep
// KeyRequest's defaults. The key's text is not compared with the known names here.
std::optional<KeyRequest> ParseKeyBody(std::string_view body) {
    Reader r{body};
    KeyRequest request;
    bool haveKey = false, haveLatch = false, haveConfirm = false;
    if (!r.Take('{')) return std::nullopt;
    // An empty object passes this point and is refused at the end for having no key.
    if (!r.Take('}')) {
        do {
            const auto name = r.String();
            if (!name || !r.Take(':')) return std::nullopt;
            // The have flags make a repeated member fall through to the refusal below, as an
            // unknown one does. After a comma another name must follow, so {"key":"ON",} fails
            // too.
            if (*name == "key" && !haveKey) {
                const auto value = r.String();
                if (!value) return std::nullopt;
                request.key = *value;
                haveKey = true;
            } else if ((*name == "latch" && !haveLatch) || (*name == "confirm" && !haveConfirm)) {
                const auto value = r.Bool();
                if (!value) return std::nullopt;
                (*name == "latch" ? request.latch : request.confirm) = *value;
                (*name == "latch" ? haveLatch : haveConfirm) = true;
            } else {
                return std::nullopt;
            }
        } while (r.Take(','));
        if (!r.Take('}')) return std::nullopt;
    }
    r.Skip();
    // Anything but white space after the closing brace leaves the cursor short of the end and
    // refuses the body.
    if (!haveKey || r.at != body.size()) return std::nullopt;
    return request;
}

std::string KeyBodyJson(const KeyRequest& request) {
    std::string out = "{\"key\":";
    JsonString(out, request.key);
    out += request.latch ? ",\"latch\":true" : ",\"latch\":false";
    out += request.confirm ? ",\"confirm\":true}" : ",\"confirm\":false}";
    return out;
}

// Returns the first cookie of that name, without decoding it. An empty value is a result; nullopt
// means no such cookie.
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t semi = header.find(';');
        std::string_view pair = header.substr(0, semi);
        // Moves on before the pair is examined, so the continue below cannot loop on the same
        // pair.
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        while (!pair.empty() && Space(pair.front())) pair.remove_prefix(1);
        while (!pair.empty() && Space(pair.back())) pair.remove_suffix(1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
        std::string_view value = pair.substr(eq + 1);
        // Takes off one pair of quotes; the size check keeps a lone quote from counting as both.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string_view> BearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    // There must be at least one character after the scheme, which also keeps the loop inside the
    // text.
    if (authorization.size() <= scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = authorization[i];
        // The scheme is compared without regard to case, so "Bearer" and "BEARER" both match; the
        // token keeps its case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && Space(token.back())) token.remove_suffix(1);
    // A blank inside means more than one word, which is refused and not cut short.
    if (token.empty() || token.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    return token;
}

Target SplitTarget(std::string_view target) {
    const std::size_t q = target.find('?');
    // Without a question mark the whole target is the path and the query is empty; a second one
    // would stay in the query.
    if (q == std::string_view::npos) return {target, {}};
    return {target.substr(0, q), target.substr(q + 1)};
}

// Gives the first value of that name, decoded. nullopt stands both for a missing name and for a
// broken escape in its value; the names themselves are compared undecoded.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // With no equals sign this substr is the whole pair, so in "a&b=1" the name a is found and
        // gives an empty string.
        if (pair.substr(0, eq) != name) continue;
        if (eq == std::string_view::npos) return std::string();
        std::string out;
        const std::string_view value = pair.substr(eq + 1);
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '+') {
                out += ' ';
            } else if (value[i] == '%') {
                // Both digits must be there: in "a%4" the sign is at 1, and 1 + 2 reaches the size
                // of 3, so the value is refused.
                if (i + 2 >= value.size()) return std::nullopt;
                const int hi = Reader::Hex(value[i + 1]), lo = Reader::Hex(value[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                // "%41" gives 4 * 16 + 1 = 65, 'A'; the loop then steps over the two digits.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                out += value[i];
            }
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace linamp
