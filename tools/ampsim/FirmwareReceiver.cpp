/*
 * Takes in a firmware image block by block and works out the answer to each step. The order is
 * Start, then Header and Data for each block, then End and Close; state_ decides which steps are
 * accepted, and a step out of turn is refused without changing the image. image_ collects the
 * blocks until Close hands it over or Abort drops it.
 */
#include "FirmwareReceiver.h"

namespace ampsim {

using Kind = FirmwareReceiver::Answer::Kind;

std::uint32_t FirmwareImage::Total() const {
    std::uint32_t total = 0;
    for (const auto& b : blocks) total += b.sum;
    return total;
}

FirmwareReceiver::Answer FirmwareReceiver::Start(bool allowed) {
    if (!allowed) return {Kind::Refuse};
    // A new start request begins afresh, whatever was received before.
    image_ = {};
    pendingTag_.reset();
    lastBlockOpen_ = false;
    state_ = State::AwaitHeader;
    return {Kind::Ack};
}

FirmwareReceiver::Answer FirmwareReceiver::Header(std::uint8_t tag, bool checkOk) {
    // AwaitData is accepted too, because Data leaves the state there: the next header opens a new
    // block, and a repeated header just replaces the tag.
    if (state_ != State::AwaitHeader && state_ != State::AwaitData) return {Kind::Refuse};
    if (!checkOk) return {Kind::Refuse};
    pendingTag_ = tag;
    lastBlockOpen_ = false;
    state_ = State::AwaitData;
    return {Kind::Ack};
}

FirmwareReceiver::Answer FirmwareReceiver::Data(std::span<const std::uint8_t> data, bool checkOk) {
    // The sum comes before the checks since the refusal is derived from it: bytes 1, 2, 3 confirm
    // 6 but refuse with 0xFFFFFFF9.
    std::uint32_t sum = 0;
    for (std::uint8_t b : data) sum += b;
    // A refusal carries a value no block sum can have (at most 4096 x 255).
    const Answer refuse{Kind::Confirm, ~sum};
    if (state_ != State::AwaitData || !checkOk) return refuse;
    FirmwareBlock block{pendingTag_.value_or(0), {data.begin(), data.end()}, sum};
    // The flag stays set from accepted data until the next header, so data arriving twice under
    // one header replaces the block and is not counted twice in the total.
    if (lastBlockOpen_)
        image_.blocks.back() = std::move(block);  // the terminal sent the same block again
    else
        image_.blocks.push_back(std::move(block));
    lastBlockOpen_ = true;
    return {Kind::Confirm, sum};
}

FirmwareReceiver::Answer FirmwareReceiver::End() {
    // Ended is accepted so that a repeated end request gets the same total again.
    if (state_ != State::AwaitData && state_ != State::AwaitHeader && state_ != State::Ended)
        return {Kind::Confirm, 0xFFFFFFFFu};
    state_ = State::Ended;
    return {Kind::Confirm, image_.Total()};
}

std::optional<FirmwareImage> FirmwareReceiver::Close() {
    if (state_ != State::Ended || image_.blocks.empty()) {
        Abort();
        return std::nullopt;
    }
    // The image must be moved out before Abort clears it.
    FirmwareImage image = std::move(image_);
    Abort();
    return image;
}

void FirmwareReceiver::Abort() {
    state_ = State::Idle;
    image_ = {};
    pendingTag_.reset();
    lastBlockOpen_ = false;
}

TransferView FirmwareReceiver::View() const {
    TransferView v;
    v.active = state_ != State::Idle;
    v.blocks = image_.blocks.size();
    v.lastTag = image_.blocks.empty() ? 0 : image_.blocks.back().tag;
    v.ended = state_ == State::Ended;
    v.total = image_.Total();
    return v;
}

}  // namespace ampsim
