/*
 * Builds the byte frames of the wire protocol from plain values, without sending anything or
 * keeping state. Multi-byte numbers go out low byte first. Response frames end in a 16-bit sum
 * from Checksum16, while the other checksums here are a single byte that wraps at 256.
 */
#include "protocol/Frames.h"

#include <algorithm>
#include <iterator>

namespace linamp {

// Passing an earlier result as start continues a sum over several pieces.
std::uint16_t Checksum16(std::span<const std::uint8_t> bytes, std::uint16_t start) {
    std::uint32_t sum = start;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum);
}

std::vector<std::uint8_t> BuildResponseFrame(std::uint8_t status, std::span<const std::uint8_t> data) {
    // The length counts the 01 byte, the status and the data, but not the checksum. For 360 data
    // bytes it is 362 (0x016A), sent as 6A 01, and its complement 0xFE95 as 95 FE. Data must stay
    // within 65533 bytes to fit 16 bits.
    const std::uint16_t length = static_cast<std::uint16_t>(data.size() + 2);
    const std::uint16_t check = static_cast<std::uint16_t>(length ^ 0xFFFF);
    // Starting at 1 + status brings the two bytes before the data into the sum.
    const std::uint16_t sum = Checksum16(data, static_cast<std::uint16_t>(1 + status));
    // Sized once and filled by index: vector::insert trips a false -Warray-bounds in g++ 12.
    std::vector<std::uint8_t> frame(9 + data.size() + 2);
    const std::uint8_t head[9] = {0xAA, 0xAA, 0xAA,
                                  static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(check), static_cast<std::uint8_t>(check >> 8),
                                  0x01, status};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::copy(data.begin(), data.end(), frame.begin() + 9);
    frame[9 + data.size()] = static_cast<std::uint8_t>(sum);
    frame[10 + data.size()] = static_cast<std::uint8_t>(sum >> 8);
    return frame;
}

std::array<std::uint8_t, 7> MakeBlockHeader(std::uint8_t tag) {
    // The last byte is C0 plus tag modulo 256: tag 0x50 gives 0x10.
    return {0x55, 0x55, 0x55, 0x02, 0xC0, tag, static_cast<std::uint8_t>(tag + 0xC0)};
}

std::vector<std::uint8_t> MakeBlockData(std::span<const std::uint8_t, kPackageBlockDataSize> data) {
    std::vector<std::uint8_t> frame(4 + data.size() + 1);
    frame[0] = frame[1] = frame[2] = 0x55;
    frame[3] = 0x00;
    std::copy(data.begin(), data.end(), frame.begin() + 4);
    // Covers the data only, not the four leading bytes.
    std::uint8_t sum = 0;
    for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
    frame.back() = sum;
    return frame;
}

std::array<std::uint8_t, 9> MakeConfirmFrame(std::uint32_t value) {
    return {0x55,
            0x55,
            0x55,
            0x01,
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            0x00};
}

std::array<std::uint8_t, 8> MakeIdentificationReply(std::uint8_t key) {
    return {0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02, key, static_cast<std::uint8_t>(0x02 + key)};
}

}  // namespace linamp
