/*
 * Reads the single line of a port entry into host and port, and writes an address back as text.
 * ParseRfc2217Entry strips the line end and the scheme, splits host from port, then checks each
 * part; the first failed check returns through Bad with its reason and no address.
 */
#include "link/net/NetAddress.h"

#include <algorithm>
#include <cctype>

namespace linamp {

namespace {

NetAddressParse Bad(std::string why) {
    return {std::nullopt, std::move(why)};
}

bool HostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string NetAddress::Text() const {
    // A colon can only come from an IPv6 host, as HostCharacter refuses it in names. Without
    // brackets the port could not be told from the address.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

NetAddressParse ParseRfc2217Entry(std::string_view text) {
    // Line feed first, then carriage return, so a CR LF ending goes completely. Only one of each
    // is removed; a second line feed is reported as another line.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty()) return Bad("the file is empty; it should hold rfc2217://HOST:PORT");
    if (text.find('\n') != std::string_view::npos)
        return Bad("more than one line; the file should hold only rfc2217://HOST:PORT");
    if (!text.starts_with(kRfc2217Scheme)) return Bad("the line does not begin with rfc2217://");
    text.remove_prefix(kRfc2217Scheme.size());

    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return Bad("an IPv6 address without its ']'");
        // In [::1]:4000 the bracket closes at position 4, so the host is the three characters from
        // position 1 and rest is ":4000".
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return Bad("'" + std::string(host) + "' is no IPv6 address");
    } else {
        // Splits at the last colon. An unbracketed ::1:4000 gives the host "::1", which the
        // character check below then refuses.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return Bad("no port: write rfc2217://HOST:PORT");
        host = text.substr(0, colon);
        rest = text.substr(colon);
        if (host.empty()) return Bad("no host before the port");
        if (!std::all_of(host.begin(), host.end(), HostCharacter))
            return Bad("'" + std::string(host) + "' is no host name or address");
    }
    // Both branches leave the colon on rest, so this one check covers a missing colon and a
    // missing port.
    if (!rest.starts_with(':') || rest.size() == 1)
        return Bad("no port: write rfc2217://HOST:PORT");
    rest.remove_prefix(1);
    // Five digits at most keep std::stol from overflowing; 99999 still gets through here and fails
    // the range check.
    if (rest.size() > 5 || !std::all_of(rest.begin(), rest.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return Bad("the port '" + std::string(rest) + "' is not a number from 1 to 65535");
    const long port = std::stol(std::string(rest));
    if (port < 1 || port > 65535)
        return Bad("the port '" + std::string(rest) + "' is not a number from 1 to 65535");
    return {NetAddress{std::string(host), static_cast<std::uint16_t>(port)}, {}};
}

}  // namespace linamp
