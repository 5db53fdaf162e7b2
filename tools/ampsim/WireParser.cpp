/*
 * Hunts for at least three 0x55 bytes and a kind byte, then collects bytes until the frame has the
 * length its kind sets. An empty frame_ means hunting; a non-empty one holds at least the four
 * start bytes, so Expected and Finish may read index 3. State is kept between calls to Next, so a
 * frame may arrive in pieces.
 */
#include "WireParser.h"

namespace ampsim {

void WireParser::Reset() {
    frame_.clear();
    syncCount_ = 0;
}

std::size_t WireParser::Expected() const {
    switch (frame_[3]) {
        case 0x01:
            return 6;
        case 0x02:
            return 7;
        default:
            return kBlockDataFrameSize;
    }
}

std::optional<WireFrame> WireParser::Next(std::span<const std::uint8_t>& bytes, SimTime now) {
    if (bytes.empty()) return std::nullopt;
    // A gap shows only when the next byte arrives. Nothing is consumed here, so the caller has to
    // call again with the same span, as Feed does.
    if (!frame_.empty() && now - lastByte_ > kFrameGap) {
        WireFrame bad;
        bad.bytes = std::move(frame_);
        bad.reason = "unfinished";
        Reset();
        return bad;
    }
    lastByte_ = now;
    while (!bytes.empty()) {
        const std::uint8_t b = bytes.front();
        bytes = bytes.subspan(1);
        if (frame_.empty()) {
            // Hunting: three or more 0x55, then a kind byte.
            if (b == 0x55) {
                ++syncCount_;
                continue;
            }
            if (syncCount_ >= 3 && (b == 0x01 || b == 0x02 || (b == 0x00 && acceptData_))) {
                // Only the last three 0x55 belong to the frame: after five of them, two count as
                // skipped.
                skipped_ += syncCount_ - 3;
                frame_ = {0x55, 0x55, 0x55, b};
                frame_.reserve(Expected());
            } else {
                skipped_ += syncCount_ + 1;
            }
            syncCount_ = 0;
            continue;
        }
        frame_.push_back(b);
        if (frame_.size() == Expected()) return Finish();
    }
    return std::nullopt;
}

std::vector<WireFrame> WireParser::Feed(std::span<const std::uint8_t> bytes, SimTime now) {
    std::vector<WireFrame> frames;
    while (auto f = Next(bytes, now)) frames.push_back(std::move(*f));
    return frames;
}

WireFrame WireParser::Finish() {
    WireFrame f;
    f.bytes = std::move(frame_);
    Reset();
    const auto& b = f.bytes;
    switch (b[3]) {
        case 0x01:
            f.kind = WireFrame::Kind::Command;
            f.code = b[4];
            f.checkOk = b[4] == b[5];
            if (!f.checkOk) {
                f.kind = WireFrame::Kind::Bad;
                f.reason = "repeated code differs";
            }
            break;
        case 0x02:
            f.kind = WireFrame::Kind::BlockHeader;
            f.code = b[5];
            // The sum wraps at 8 bits: C0 + 50 gives 10. A failed check keeps the BlockHeader kind
            // and only clears checkOk, while a bad command becomes Bad.
            f.checkOk = b[4] == 0xC0 && static_cast<std::uint8_t>(b[4] + b[5]) == b[6];
            break;
        default: {
            f.kind = WireFrame::Kind::BlockData;
            std::uint8_t sum = 0;
            for (std::uint8_t d : f.Data()) sum = static_cast<std::uint8_t>(sum + d);
            f.checkOk = sum == b.back();
            break;
        }
    }
    return f;
}

}  // namespace ampsim
