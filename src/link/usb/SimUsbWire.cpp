/*
 * Holds the helpers around the simulated USB protocol: where the sockets live, how serials, bytes
 * and numbers are written as text, and how a byte stream is cut into packets. The parsers are
 * strict and report bad input as an empty optional rather than a guessed value. They build on each
 * other, as the address parser takes its octets and port through Number. Only LineFramer keeps
 * state between calls; the folder helpers exist on non-Windows builds alone.
 */
#include "link/usb/SimUsbWire.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace linamp::simusb {

#ifndef _WIN32

std::filesystem::path SimUsbDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::filesystem::path(runtime) / "Kavro" / "ftdi";
    return std::filesystem::path("/tmp") / ("Kavro-" + std::to_string(::getuid())) / "ftdi";
}

bool PrepareDirectory(const std::filesystem::path& dir, std::string& error) {
    // Levels we make get 0700; the last two are checked either way.
    std::filesystem::path at;
    // Walks the path from the root down, so /run/a/b tries /run, /run/a, then /run/a/b. A level
    // that already exists is fine here; whether it is really a folder is settled below, since
    // EEXIST is also what a plain file gives.
    for (const auto& part : dir) {
        at /= part;
        if (at == at.root_path()) continue;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + at.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // lstat does not follow links, so a symbolic link in place of the folder is refused even if it
    // points to a good one.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir.string() + " is not a folder";
        return false;
    }
    const std::filesystem::path top = dir.parent_path();
    struct stat topSt {};
    // Or-ing the two modes tests both folders at once. 022 is write for group and others: 0755
    // passes, 0775 leaves 020 and is refused.
    if (::lstat(top.c_str(), &topSt) != 0 || !S_ISDIR(topSt.st_mode) ||
        topSt.st_uid != ::getuid() || st.st_uid != ::getuid() ||
        ((topSt.st_mode | st.st_mode) & 022) != 0) {
        error =
            dir.string() + " and its parent must be folders of yours that no one else can write to";
        return false;
    }
    return true;
}

#endif

// Leaving out the slash keeps the name inside one folder; "." and ".." pass the character test but
// name folders, so they are refused last. With 31 characters a terminating NUL still fits a
// 32-byte buffer.
bool ValidSerial(std::string_view serial) {
    if (serial.empty() || serial.size() > 31) return false;
    for (char c : serial) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return serial != "." && serial != "..";
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Takes both letter cases, though Hex writes capitals: "4f" gives 4 << 4 | 15 = 79. An odd length
// or one bad digit rejects the whole text, while empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return out;
}

// With maxWords 3, "7 error no device" gives "7", "error" and "no device". Two spaces in a row
// yield an empty word, a trailing space yields none. The words are views into packet, whose text
// must outlive them.
std::vector<std::string_view> Words(std::string_view packet, std::size_t maxWords) {
    std::vector<std::string_view> words;
    while (!packet.empty() && words.size() + 1 < maxWords) {
        const std::size_t space = packet.find(' ');
        words.push_back(packet.substr(0, space));
        if (space == std::string_view::npos) return words;
        packet.remove_prefix(space + 1);
    }
    if (!packet.empty()) words.push_back(packet);
    return words;
}

std::optional<std::uint32_t> Number(std::string_view word, std::uint32_t max) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // can wait until the end.
    if (word.empty() || word.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::string TcpAddress::Host() const {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

std::optional<TcpAddress> ParseTcpAddress(std::string_view text) {
    TcpAddress address;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        for (int i = 0; i < 4; ++i) {
            // The first three parts end at a dot, the fourth takes all that is left. In
            // "1.2.3.4.5" that is "4.5", which Number rejects for its dot. An empty host, as in
            // ":80", fails at the first part.
            const std::size_t dot = i < 3 ? host.find('.') : host.size();
            if (dot == std::string_view::npos || dot == 0 || dot > 3) return std::nullopt;
            const auto part = Number(host.substr(0, dot), 255);
            if (!part) return std::nullopt;
            address.ip[i] = static_cast<std::uint8_t>(*part);
            host.remove_prefix(i < 3 ? dot + 1 : dot);
        }
        text.remove_prefix(colon + 1);
    }
    const auto port = Number(text, 65535);
    if (!port) return std::nullopt;
    address.port = static_cast<std::uint16_t>(*port);
    return address;
}

// One Add may bring several packets, so call this until it returns nullopt: "ab\ncd" gives "ab",
// then keeps "cd" for later bytes. Exactly kMaxPacket bytes before the line feed are still
// accepted. Overflow is final, because the flag is never cleared.
std::optional<std::string> LineFramer::Next() {
    if (overflowed_) return std::nullopt;
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) {
        if (pending_.size() > kMaxPacket) {
            overflowed_ = true;
            pending_.clear();
        }
        return std::nullopt;
    }
    if (end > kMaxPacket) {
        overflowed_ = true;
        pending_.clear();
        return std::nullopt;
    }
    std::string packet = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return packet;
}

}  // namespace linamp::simusb
