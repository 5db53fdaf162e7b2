/*
 * Decides whether a text is a numeric IPv4 or IPv6 address and whether that address is loopback.
 * Both public checks try the text as dotted IPv4 first and go on to IPv6 when that fails. IPv6
 * text is cut at "::" and each side is parsed into 16-bit groups, with the IPv4 parser used again
 * for a dotted tail. Text that does not parse comes back as an empty optional.
 */
#include "settings/WebAddress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linamp {
namespace {

std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view s) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= s.size() || s[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        int value = 0;
        // Stopping at three digits keeps value at 999 or less. A fourth digit is then met where a
        // dot or the end is due, so "1234.0.0.1" fails.
        while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 3)
            value = value * 10 + (s[at++] - '0');
        const std::size_t digits = at - start;
        if (digits == 0 || value > 255 || (digits > 1 && s[start] == '0')) return std::nullopt;
        bytes[part] = static_cast<std::uint8_t>(value);
    }
    if (at != s.size()) return std::nullopt;
    return bytes;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that passed IsHex. Setting bit 0x20 turns 'A' to 'F' into lower case, so
// both cases share one formula.
int HexValue(char c) {
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The groups on one side of "::": 16-bit groups, the last may be an IPv4 tail.
std::optional<std::vector<std::uint16_t>> ParseGroups(std::string_view s, bool tailAllowed) {
    std::vector<std::uint16_t> groups;
    // An empty side is valid and has no groups, as before the gap in "::1".
    if (s.empty()) return groups;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(s.find(':', at), s.size());
        const std::string_view group = s.substr(at, end - at);
        if (end == s.size() && tailAllowed && group.find('.') != std::string_view::npos) {
            const auto v4 = ParseIpv4(group);
            if (!v4) return std::nullopt;
            groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
            groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
            return groups;
        }
        // The empty group also catches a single colon at either end, as in "1:".
        if (group.empty() || group.size() > 4) return std::nullopt;
        unsigned value = 0;
        for (const char c : group) {
            if (!IsHex(c)) return std::nullopt;
            value = value << 4 | static_cast<unsigned>(HexValue(c));
        }
        groups.push_back(static_cast<std::uint16_t>(value));
        if (end == s.size()) return groups;
        at = end + 1;
    }
}

std::optional<std::array<std::uint16_t, 8>> ParseIpv6(std::string_view s) {
    const std::size_t gap = s.find("::");
    std::array<std::uint16_t, 8> address{};
    if (gap == std::string_view::npos) {
        const auto groups = ParseGroups(s, true);
        if (!groups || groups->size() != 8) return std::nullopt;
        std::copy(groups->begin(), groups->end(), address.begin());
        return address;
    }
    // Searching from gap + 1 finds an overlapping pair too, so ":::" is refused.
    if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    const auto head = ParseGroups(s.substr(0, gap), false);
    const auto tail = ParseGroups(s.substr(gap + 2), true);
    // "::" stands for at least one group.
    if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
    std::copy(head->begin(), head->end(), address.begin());
    // The tail is set against the end and the zeros between stay: "fe80::1" fills groups 0 and 7.
    std::copy(tail->begin(), tail->end(), address.end() - static_cast<long>(tail->size()));
    return address;
}

}  // namespace

bool IsListenAddress(std::string_view address) {
    return ParseIpv4(address) || ParseIpv6(address);
}

bool IsLoopbackAddress(std::string_view address) {
    if (const auto v4 = ParseIpv4(address)) return (*v4)[0] == 127;
    const auto v6 = ParseIpv6(address);
    if (!v6) return false;
    const bool zeroHead = (*v6)[0] == 0 && (*v6)[1] == 0 && (*v6)[2] == 0 && (*v6)[3] == 0 &&
                          (*v6)[4] == 0;
    if (zeroHead && (*v6)[5] == 0 && (*v6)[6] == 0 && (*v6)[7] == 1) return true;
    return zeroHead && (*v6)[5] == 0xffff && ((*v6)[6] >> 8) == 127;
}

}  // namespace linamp
