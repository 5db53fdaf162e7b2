#pragma once
// Where a network COM port is: the one line "rfc2217://HOST:PORT" of a port
// entry. HOST is a name, an IPv4 address or a bracketed IPv6 address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linamp {

struct NetAddress {
    std::string host;  // without brackets
    std::uint16_t port = 0;

    // "HOST:PORT", an IPv6 host in brackets.
    std::string Text() const;
    bool operator==(const NetAddress&) const = default;
};

struct NetAddressParse {
    std::optional<NetAddress> address;
    std::string error;  // why the text is no address; empty on success
};

inline constexpr std::string_view kRfc2217Scheme = "rfc2217://";

// The whole content of a port entry: one line, a trailing line feed allowed.
NetAddressParse ParseRfc2217Entry(std::string_view text);

}  // namespace linamp
