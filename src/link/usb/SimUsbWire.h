#pragma once
// The socket between ampsim --usb (the simulated FTDI device) and SimFtdiApi.
//
// Each device listens on its own SOCK_SEQPACKET Unix socket named after its
// serial number in SimUsbDirectory(). One packet is one request or one reply,
// ASCII, at most kMaxPacket bytes:
//
//   request  <seq> <verb> [args...]       seq: a decimal the client counts up
//   reply    <seq> ok [values...] | <seq> busy | <seq> error <text>
//
//   info                     ok <flags> <serial> <description>   flags 1: open elsewhere
//   open                     ok, with the data socket passed as SCM_RIGHTS | busy
//   purge <mask>             ok          mask 1 received bytes, 2 bytes not yet taken in
//   write <hex>              ok <count>
//   dtr <0|1>  rts <0|1>     ok
//   reset                    ok
//   baud <n>                 ok
//   data <bits> <stop> <parity>  ok
//   flow <mode> <xon> <xoff>     ok
//   cycle                    ok; the session ends, as the device re-enumerates
//
// Only the connection that opened the device may use the verbs after open; it
// holds the device until it closes its socket. The data socket (SOCK_STREAM)
// carries the amplifier's bytes as they come off the line, nothing else; when
// the device vanishes both sockets close. A request the device cannot parse
// gets an error reply and changes nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linamp::simusb {

inline constexpr std::size_t kMaxPacket = 16384;
// A write request carries two hex digits per byte.
inline constexpr std::size_t kMaxWrite = (kMaxPacket - 64) / 2;

#ifndef _WIN32
// $XDG_RUNTIME_DIR/Kavro/ftdi, or /tmp/Kavro-<uid>/ftdi when the variable is
// unset or not absolute. Not created here.
std::filesystem::path SimUsbDirectory();
// Creates the folder (mode 0700). It and its parent must be ours and closed
// to writes by others: under /tmp another user could plant devices there.
bool PrepareDirectory(const std::filesystem::path& dir, std::string& error);
#endif

// 1 to 31 of A-Z a-z 0-9 . _ - : a serial number that is also a file name.
bool ValidSerial(std::string_view serial);

std::string Hex(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);

// A packet split at single spaces; the last word keeps the rest of the line
// when maxWords is reached.
std::vector<std::string_view> Words(std::string_view packet, std::size_t maxWords = 8);
// A whole decimal in [0, max], nothing else.
std::optional<std::uint32_t> Number(std::string_view word, std::uint32_t max = 0xFFFFFFFFu);

// Where the TCP front end listens: "A.B.C.D:PORT", or "PORT" alone for the
// loopback address. Port 0 lets the system pick a free one.
struct TcpAddress {
    std::uint8_t ip[4] = {127, 0, 0, 1};
    std::uint16_t port = 0;

    std::string Host() const;  // "A.B.C.D"
};
std::optional<TcpAddress> ParseTcpAddress(std::string_view text);

// Cuts a TCP byte stream into packets at line feeds.
class LineFramer {
public:
    void Add(const char* bytes, std::size_t n) { pending_.append(bytes, n); }
    // The next whole packet without its line feed; nullopt until one is whole
    // or once the stream has overflowed.
    std::optional<std::string> Next();
    // More than kMaxPacket bytes came without a line feed: nothing more of
    // this stream can be framed.
    bool Overflowed() const { return overflowed_; }

private:
    std::string pending_;
    bool overflowed_ = false;
};

}  // namespace linamp::simusb
