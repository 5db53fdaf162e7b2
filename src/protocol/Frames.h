#pragma once
// Wire formats shared by the terminal and the simulator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace linamp {

inline constexpr std::size_t kCommandFrameSize = 6;
inline constexpr std::size_t kScreenCells = 320;       // 8 rows x 40 columns
inline constexpr std::size_t kScreenAttributes = 40;   // one byte per column, bit r = row r
inline constexpr std::size_t kScreenDataSize = kScreenCells + kScreenAttributes;  // 360
inline constexpr std::size_t kReceiveBufferSize = 4096;
inline constexpr std::size_t kFullResponseSize = 3 + 2 + 2 + 1 + 1 + kScreenDataSize + 2;  // 371
inline constexpr std::uint8_t kQueryCode = 0x80;

using CommandFrame = std::array<std::uint8_t, kCommandFrameSize>;

constexpr CommandFrame MakeCommandFrame(std::uint8_t code) {
    return {0x55, 0x55, 0x55, 0x01, code, code};
}
inline constexpr CommandFrame kQueryFrame = MakeCommandFrame(kQueryCode);
inline constexpr CommandFrame kAckFrame = MakeCommandFrame(0x06);

// The last display image received. Characters are bytes 0..319 of the
// receive buffer, attributes bytes 320..359; the status byte sits beside it.
struct ScreenFrame {
    std::array<std::uint8_t, kReceiveBufferSize> ReceiveBuffer{};
    std::uint8_t StatusByte = 0;

    std::uint8_t Character(int row, int column) const { return ReceiveBuffer[row * 40 + column]; }
    std::uint8_t Attribute(int column) const { return ReceiveBuffer[kScreenCells + column]; }
    bool Inverse(int row, int column) const { return (Attribute(column) >> row) & 1; }
};

enum class ResponseOutcome { Complete, NoAnswer, Malformed };

// Sum of bytes modulo 65536, as the response checksum counts them.
std::uint16_t Checksum16(std::span<const std::uint8_t> bytes, std::uint16_t start = 0);

// Builds a complete response frame: AA AA AA, L, ~L, 01, status, data, checksum.
std::vector<std::uint8_t> BuildResponseFrame(std::uint8_t status, std::span<const std::uint8_t> data);

// Status byte: every bit active low.
inline constexpr std::uint8_t LampBits(std::uint8_t status) { return static_cast<std::uint8_t>(~status); }
inline constexpr bool FirmwareUpdateAllowed(std::uint8_t status) { return (status & 0xF9) == 0xF8; }

namespace lamp {
inline constexpr std::uint8_t Alarm = 0x80;
inline constexpr std::uint8_t Tune = 0x40;
inline constexpr std::uint8_t Set = 0x20;
inline constexpr std::uint8_t Operate = 0x10;
inline constexpr std::uint8_t Tx = 0x18;  // both bits: transmitting
inline constexpr std::uint8_t On = 0x01;
}  // namespace lamp

// Firmware transfer frames (terminal to amplifier).
inline constexpr std::size_t kPackageBlockDataSize = 4096;
std::array<std::uint8_t, 7> MakeBlockHeader(std::uint8_t tag);
std::vector<std::uint8_t> MakeBlockData(std::span<const std::uint8_t, kPackageBlockDataSize> data);

// ConfirmFrame (amplifier to terminal): 4 unexamined bytes, value LE32, 1 unexamined byte.
std::array<std::uint8_t, 9> MakeConfirmFrame(std::uint32_t value);
// IdentificationReply: AA AA AA 02 FD 02 K (02+K).
std::array<std::uint8_t, 8> MakeIdentificationReply(std::uint8_t key);
inline constexpr std::array<std::uint8_t, 6> kIdentificationPrefix{0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02};

}  // namespace linamp
