#pragma once
// Splits the byte stream from the terminal into frames: commands
// (55 55 55 01 c c), block headers (55 55 55 02 C0 tag sum) and block data
// (55 55 55 00, 4096 bytes, sum). Bytes outside a frame are skipped; a frame
// left unfinished for longer than kFrameGap is dropped, as the firmware's
// receive timer would.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Clock.h"

namespace ampsim {

struct WireFrame {
    enum class Kind { Command, BlockHeader, BlockData, Bad };
    Kind kind = Kind::Bad;
    std::uint8_t code = 0;            // Command: the code; BlockHeader: the tag
    bool checkOk = true;              // repeated code, header sum or data sum as sent
    std::vector<std::uint8_t> bytes;  // the whole frame as received
    std::string reason;               // Bad: why

    // BlockData: the 4096 data bytes.
    std::span<const std::uint8_t> Data() const { return std::span(bytes).subspan(4, 4096); }
};

class WireParser {
public:
    static constexpr SimTime kFrameGap = 500ms;
    static constexpr std::size_t kBlockDataFrameSize = 4 + 4096 + 1;

    // Data frames are only taken while a transfer expects them; otherwise a
    // stray 55 55 55 00 would swallow the next 4097 bytes of commands.
    void AcceptData(bool accept) { acceptData_ = accept; }

    // Consumes bytes up to the end of the next complete frame and returns it;
    // nullopt when the bytes ran out first (all of them are consumed then).
    // One frame at a time, so the caller can switch AcceptData in between.
    std::optional<WireFrame> Next(std::span<const std::uint8_t>& bytes, SimTime now);
    // Every frame these bytes complete (for callers that need no switching).
    std::vector<WireFrame> Feed(std::span<const std::uint8_t> bytes, SimTime now);
    void Reset();

    // Bytes skipped while hunting for a frame start.
    std::uint64_t SkippedBytes() const { return skipped_; }

private:
    std::size_t Expected() const;
    WireFrame Finish();

    bool acceptData_ = false;
    std::vector<std::uint8_t> frame_;  // bytes of the frame being received
    int syncCount_ = 0;                // consecutive 0x55 seen while hunting
    SimTime lastByte_{};
    std::uint64_t skipped_ = 0;
};

}  // namespace ampsim
