/*
 * Holds at most one lasting fault and turns each outgoing reply into the pieces to be sent. Arm
 * selects the fault and its count; Shape asks Applies whether the fault concerns this kind of
 * reply, uses up one shot if so, and then alters, splits, drops or precedes the frame. A hang-up
 * takes a separate path: Arm sets a flag that TakeHangUp hands out once. Shape edits fixed byte
 * positions, so the frame passed in must have the layout of its kind.
 */
#include "FaultInjector.h"

#include <algorithm>
#include <utility>

namespace ampsim {

namespace {
// Both lookups and the console's help read this table. It is searched by value, so the order
// matters only for the listing, but a fault without a row has no name to arm it by and is shown as
// "?".
constexpr FaultInfo kFaults[] = {
    {Fault::None, "none", "normal replies"},
    {Fault::Silent, "silent", "no reply at all (commands still act)"},
    {Fault::BadHeader, "bad-header", "response begins AA AA 55"},
    {Fault::BadLengthCheck, "bad-length", "length check is not the complement of L"},
    {Fault::BadChecksum, "bad-checksum", "response checksum one too high"},
    {Fault::OversizedLength, "oversized", "L announces 8192 data bytes, 360 follow"},
    {Fault::Truncated, "truncated", "response cut after 100 bytes"},
    {Fault::SplitFrame, "split", "response in 3 pieces, 300 ms apart"},
    {Fault::HangUp, "hangup", "close the line now"},
    {Fault::RefuseAcks, "refuse-acks", "acknowledgements become 55 55 55 01 15 15"},
    {Fault::WrongConfirm, "wrong-confirm", "confirmations carry value + 1"},
    {Fault::Garbage, "garbage", "16 stray bytes before every reply"},
    {Fault::SilentIdentification, "silent-ident", "no identification reply"},
};
}  // namespace

std::span<const FaultInfo> AllFaults() {
    return kFaults;
}

std::optional<Fault> FaultByName(std::string_view name) {
    for (const auto& f : kFaults)
        if (f.name == name) return f.fault;
    return std::nullopt;
}

std::string_view FaultName(Fault fault) {
    for (const auto& f : kFaults)
        if (f.fault == fault) return f.name;
    return "?";
}

void FaultInjector::Arm(Fault fault, int count) {
    if (fault == Fault::HangUp) {
        hangUp_ = true;  // an event, not a lasting mode
        return;
    }
    fault_ = fault;
    // None never carries a count, and a count of 0 arms nothing, so a limited fault that is active
    // has at least one shot left.
    remaining_ = fault == Fault::None ? -1 : count;
    if (remaining_ == 0) fault_ = Fault::None;
}

// Reading the flag also clears it, so two hang-ups armed before one call count as one.
bool FaultInjector::TakeHangUp() {
    return std::exchange(hangUp_, false);
}

// Also decides whether a shot is used up. A Refusal is touched only by Silent and Garbage; None
// and HangUp reach the default and change no reply.
bool FaultInjector::Applies(Fault fault, ReplyKind kind) {
    switch (fault) {
        case Fault::Silent:
        case Fault::Garbage:
            return true;
        case Fault::BadHeader:
        case Fault::BadLengthCheck:
        case Fault::BadChecksum:
        case Fault::OversizedLength:
        case Fault::Truncated:
        case Fault::SplitFrame:
            return kind == ReplyKind::Response;
        case Fault::RefuseAcks:
            return kind == ReplyKind::Ack;
        case Fault::WrongConfirm:
            return kind == ReplyKind::Confirm;
        case Fault::SilentIdentification:
            return kind == ReplyKind::Identification;
        default:
            return false;
    }
}

std::vector<Piece> FaultInjector::Shape(ReplyKind kind, std::vector<std::uint8_t> frame) {
    if (!Applies(fault_, kind)) return {Piece{SimTime{0}, std::move(frame)}};
    // The copy is needed because the last shot resets fault_ before the switch runs. With a count
    // of 1, this reply is still spoiled and the next one is normal. A count of -1 is never
    // decremented.
    const Fault fault = fault_;
    if (remaining_ > 0 && --remaining_ == 0) fault_ = Fault::None;

    // Writes the low byte first: 8194 is 0x2002 and goes out as 02 20.
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        frame[at] = static_cast<std::uint8_t>(v);
        frame[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    switch (fault) {
        case Fault::Silent:
        case Fault::SilentIdentification:
            // No pieces means nothing to send, yet the shot has been used.
            return {};
        case Fault::BadHeader:
            frame[2] = 0x55;
            break;
        case Fault::BadLengthCheck:
            // One flipped bit is enough to break the complement.
            frame[5] ^= 0x01;
            break;
        case Fault::BadChecksum: {
            const std::size_t at = frame.size() - 2;
            // The checksum is the last two bytes, low byte first. The cast lets 0xFFFF wrap to 0.
            put16(at, static_cast<std::uint16_t>((frame[at] | frame[at + 1] << 8) + 1));
            break;
        }
        case Fault::OversizedLength:
            put16(3, kOversizedLength);
            // The check is made to fit the false length (0x2002 gives 0xDFFD), so a receiver
            // cannot reject the header by its length check.
            put16(5, static_cast<std::uint16_t>(kOversizedLength ^ 0xFFFF));
            break;
        case Fault::Truncated:
            // Without the min, resize would pad a shorter frame with zeros.
            frame.resize(std::min(frame.size(), kTruncatedSize));
            break;
        case Fault::SplitFrame: {
            std::vector<Piece> pieces;
            // The last piece takes the remainder, so no byte is lost: 371 bytes are sent as 123,
            // 123 and 125.
            const std::size_t third = frame.size() / 3;
            for (int i = 0; i < 3; ++i) {
                const auto from = frame.begin() + i * third;
                const auto to = i == 2 ? frame.end() : from + third;
                pieces.push_back({i == 0 ? SimTime{0} : kSplitGap, {from, to}});
            }
            return pieces;
        }
        case Fault::RefuseAcks:
            frame[4] = frame[5] = kRefuseCode;
            break;
        case Fault::WrongConfirm: {
            // The value sits in bytes 4 to 7, low byte first. It is unsigned, so 0xFFFFFFFF plus
            // one becomes 0.
            std::uint32_t v =
                frame[4] | frame[5] << 8 | frame[6] << 16 | std::uint32_t(frame[7]) << 24;
            ++v;
            for (int i = 0; i < 4; ++i) frame[4 + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        case Fault::Garbage: {
            // Never 0xAA or 0x55, so the burst cannot pass for a frame start.
            std::vector<std::uint8_t> burst;
            while (burst.size() < kGarbageSize) {
                // The top byte is used because the low bits of such a generator repeat after short
                // periods. noise_ carries on from reply to reply, so bursts differ within a run
                // but not between runs.
                noise_ = noise_ * 1664525u + 1013904223u;
                const auto b = static_cast<std::uint8_t>(noise_ >> 24);
                if (b != 0xAA && b != 0x55) burst.push_back(b);
            }
            return {Piece{SimTime{0}, std::move(burst)}, Piece{SimTime{0}, std::move(frame)}};
        }
        default:
            break;
    }
    return {Piece{SimTime{0}, std::move(frame)}};
}

}  // namespace ampsim
