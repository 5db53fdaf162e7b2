#pragma once
// What a page shows of the session, taken on the main thread into a value
// nobody changes afterwards: the HTTP thread only ever reads such values.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/LcdBitmap.h"

namespace linamp {

class TerminalSession;

struct WebSnapshot {
    std::uint64_t seq = 0;
    double stamp = 0;  // ms on the steady clock when the session changed
    bool online = false, frozen = false;
    std::string state, device;
    std::optional<std::uint8_t> status;  // as received; none while no frame is drawn
    std::uint8_t lampBits = 0;
    bool keysEnabled = false, onEnabled = false;
    std::string latched;  // the latched key's name; empty: none
    std::string notice;
    std::string text;
    std::array<std::uint8_t, LcdBitmap::Rows * LcdBitmap::Columns> cells{};
    std::array<std::uint8_t, LcdBitmap::Rows * LcdBitmap::Columns / 8> inverse{};
    std::uint32_t back = 0, fore = 0;  // 0x00BBGGRR

    // Everything a page shows is the same (seq and stamp aside).
    bool SameShow(const WebSnapshot& other) const;
};

// Main thread.
WebSnapshot TakeSnapshot(const TerminalSession& session, const std::string& notice);

// The state object for a client of that role.
std::string StateJson(const WebSnapshot& snapshot, bool control);

}  // namespace linamp
