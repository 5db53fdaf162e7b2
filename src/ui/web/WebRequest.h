#pragma once
// What the server reads out of a request, without a network: the key body,
// the token from a cookie, an Authorization header or the query string.
// Strict on purpose: what is not exactly the expected shape is refused.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/PanelCommand.h"

namespace linamp {

// The caption name of a key ("BAND-", "+", "OFF") and back.
const char* WebKeyName(FrontKey key);
std::optional<FrontKey> WebKeyByName(std::string_view name);

// {"key": NAME, "latch": bool, "confirm": bool}: key required, the others
// optional; no other member, no member twice, nothing after the object.
struct KeyRequest {
    std::string key;
    bool latch = false;
    bool confirm = false;
    bool operator==(const KeyRequest&) const = default;
};
std::optional<KeyRequest> ParseKeyBody(std::string_view body);
std::string KeyBodyJson(const KeyRequest& request);

// The value of cookie `name` in a Cookie header; nullopt when absent.
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name);
// T of "Bearer T"; nullopt for any other form.
std::optional<std::string_view> BearerToken(std::string_view authorization);

// A request target split at '?'.
struct Target {
    std::string_view path, query;
};
Target SplitTarget(std::string_view target);
// The percent-decoded value of the first `name=` in a query; nullopt when
// absent or badly encoded.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

}  // namespace linamp
