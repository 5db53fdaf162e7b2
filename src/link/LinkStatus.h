#pragma once
#include <cstdint>

namespace linamp {

// Result of a link operation: 0 success, 1..19 the D2XX status numbers,
// 1000 an aborted connect, 1001 a driver call cut short by CancelIo.
using LinkStatus = std::int32_t;

namespace status {
inline constexpr LinkStatus Ok = 0;
inline constexpr LinkStatus InvalidHandle = 1;
inline constexpr LinkStatus DeviceNotFound = 2;
inline constexpr LinkStatus DeviceNotOpened = 3;
inline constexpr LinkStatus IoError = 4;
inline constexpr LinkStatus InsufficientResources = 5;
inline constexpr LinkStatus InvalidParameter = 6;
inline constexpr LinkStatus NotSupported = 17;
inline constexpr LinkStatus OtherError = 18;
inline constexpr LinkStatus Aborted = 1000;  // AbortCode of the connect procedure
inline constexpr LinkStatus Cancelled = 1001;  // cut short by CancelIo; shown as aborted
}  // namespace status

}  // namespace linamp
