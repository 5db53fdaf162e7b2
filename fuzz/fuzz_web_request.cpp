// What the web view reads from a request, on whatever a client sends: the key
// body, the token from a cookie, an Authorization header or the query string.
// A token that differs from ours is never taken for it; what the key body
// parser accepts prints back to itself; a decoded query value, encoded
// again, decodes to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/web/WebRequest.h"
#include "ui/web/WebTokens.h"

namespace {

constexpr std::string_view kOurs = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void CheckToken(std::string_view candidate) {
    Check(linamp::TokensEqual(candidate, kOurs) == (candidate == kOurs));
}

std::string Encode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto request = linamp::ParseKeyBody(input)) {
        const std::string printed = linamp::KeyBodyJson(*request);
        const auto again = linamp::ParseKeyBody(printed);
        Check(again.has_value() && *again == *request);
        Check(linamp::KeyBodyJson(*again) == printed);
        if (const auto key = linamp::WebKeyByName(request->key))
            Check(request->key == linamp::WebKeyName(*key));
    }

    if (const auto cookie = linamp::CookieValue(input, "linamp_token")) {
        Check(Within(*cookie, input));
        CheckToken(*cookie);
    }
    if (const auto bearer = linamp::BearerToken(input)) {
        Check(Within(*bearer, input) && !bearer->empty());
        Check(bearer->find(' ') == std::string_view::npos);
        CheckToken(*bearer);
    }
    const linamp::Target target = linamp::SplitTarget(input);
    Check(Within(target.path, input) && Within(target.query, input));
    if (const auto value = linamp::QueryValue(target.query, "token")) {
        CheckToken(*value);
        const auto decoded = linamp::QueryValue("token=" + Encode(*value), "token");
        Check(decoded.has_value() && *decoded == *value);
    }
    // Ours with one byte of the input in one place, and the input itself.
    if (size >= 2) {
        std::string near(kOurs);
        near[data[0] % near.size()] = static_cast<char>(data[1]);
        CheckToken(near);
    }
    CheckToken(input);
    return 0;
}
