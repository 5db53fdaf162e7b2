#pragma once
// The web view's listening address as the operator writes it: a numeric
// IPv4 or IPv6 address, never a host name (nothing is looked up to listen).

#include <string_view>

namespace linamp {

inline constexpr const char* kDefaultWebAddress = "127.0.0.1";
inline constexpr int kDefaultWebPort = 8734;
inline constexpr int kMaxWebPort = 65535;  // 0: any free port, chosen at each start

// "127.0.0.1", "0.0.0.0", "::1", "fe80::1", "::ffff:10.0.0.1"; no brackets,
// no zone, no leading zeros in an IPv4 part (they would read as octal elsewhere).
bool IsListenAddress(std::string_view address);
// Only this computer can reach it: 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
// False for an address that is not one.
bool IsLoopbackAddress(std::string_view address);

}  // namespace linamp
