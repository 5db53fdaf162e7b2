/*
 * Sends command frames and takes replies apart field by field. Reads go through ReadChecked, which
 * hands the link status to the checker and returns the byte count, so a short or wrong reply
 * becomes an outcome or false. A reply given up halfway leaves its remaining bytes in the input;
 * DrainInput removes them before the next exchange.
 */
#include "exchange/FrameIo.h"

#include <algorithm>

namespace linamp {

void FrameIo::SendCommand(std::uint8_t code) {
    const CommandFrame frame = MakeCommandFrame(code);
    std::uint32_t written = 0;
    (void)link_.Write(frame.data(), frame.size(), written);
}

// Without the check a failed status is ignored, but the caller still sees the failure as a count
// below n.
std::uint32_t FrameIo::ReadChecked(std::uint8_t* into, std::uint32_t n, Site site, bool check) {
    std::uint32_t got = 0;
    const LinkStatus st = link_.Read(into, n, got);
    if (check) checker_.Check(st, site);
    return got;
}

ResponseOutcome FrameIo::ReadResponse(ScreenFrame& frame) {
    auto& buf = frame.ReceiveBuffer;
    // The header is read into the receive buffer itself, which the data later overwrites from
    // index 0. The previous contents can thus be lost even when the result is not Complete.
    if (ReadChecked(buf.data(), 3, Site::RespHeader) < 3) return ResponseOutcome::NoAnswer;
    if (buf[0] != 0xAA || buf[1] != 0xAA || buf[2] != 0xAA) return ResponseOutcome::NoAnswer;

    std::uint8_t field[2];
    if (ReadChecked(field, 2, Site::RespLength) < 2) return ResponseOutcome::Malformed;
    // Low byte first: 0x02 0x01 is 0x0102, or 258.
    const std::uint16_t length = static_cast<std::uint16_t>(field[0] | (field[1] << 8));
    if (ReadChecked(field, 2, Site::RespLengthCheck) < 2) return ResponseOutcome::Malformed;
    const std::uint16_t lengthCheck = static_cast<std::uint16_t>(field[0] | (field[1] << 8));
    // The second field is the complement of the first: 0x0102 must come with 0xFEFD.
    if (lengthCheck != static_cast<std::uint16_t>(length ^ 0xFFFF)) return ResponseOutcome::Malformed;

    std::uint8_t kind = 0;
    if (ReadChecked(&kind, 1, Site::RespKind) < 1 || kind != 0x01) return ResponseOutcome::Malformed;
    if (ReadChecked(&frame.StatusByte, 1, Site::RespStatus) < 1) return ResponseOutcome::Malformed;

    // Lengths outside the buffer are refused before any data read: at serial
    // timing a read of thousands of bytes would stall polling for minutes.
    if (length < 2 || length - 2u > kReceiveBufferSize) return ResponseOutcome::Malformed;
    // The length includes the kind and status bytes already read, so 258 leaves 256 data bytes.
    const std::uint32_t dataLength = length - 2u;
    if (ReadChecked(buf.data(), dataLength, Site::RespData,
                    checker_.Profile().checkResponseDataRead) < dataLength)
        return ResponseOutcome::Malformed;

    if (ReadChecked(field, 2, Site::RespChecksum) < 2) return ResponseOutcome::Malformed;
    const std::uint16_t checksum = static_cast<std::uint16_t>(field[0] | (field[1] << 8));
    // Kind and status are not in the buffer, so their sum is passed in separately.
    const std::uint16_t sum = Checksum16(std::span(buf.data(), dataLength),
                                         static_cast<std::uint16_t>(kind + frame.StatusByte));
    return sum == checksum ? ResponseOutcome::Complete : ResponseOutcome::Malformed;
}

bool FrameIo::ReadAck() {
    std::uint8_t ack[kCommandFrameSize];
    const std::uint32_t got =
        ReadChecked(ack, sizeof ack, Site::AckRead, checker_.Profile().checkAckRead);
    // The count is tested first, so bytes that were not received are not compared.
    return got == sizeof ack && std::equal(kAckFrame.begin(), kAckFrame.end(), ack);
}

bool FrameIo::ReadConfirm(std::uint32_t expected) {
    std::uint8_t confirm[9];
    if (ReadChecked(confirm, sizeof confirm, Site::ConfirmRead) != sizeof confirm) return false;
    // The number stands in bytes 4 to 7, low byte first: 34 12 00 00 is 0x1234.
    const std::uint32_t value = std::uint32_t(confirm[4]) | (std::uint32_t(confirm[5]) << 8) |
                                (std::uint32_t(confirm[6]) << 16) | (std::uint32_t(confirm[7]) << 24);
    return value == expected;
}

void FrameIo::DrainInput() {
    if (!checker_.Profile().drainByReading) {
        (void)link_.Purge(PurgeBoth);
        return;
    }
    std::uint8_t scratch[512];
    // Reads until one returns nothing. A link failure on the way goes to the checker like that of
    // other reads.
    while (ReadChecked(scratch, sizeof scratch, Site::DrainRead) > 0) {
    }
}

}  // namespace linamp
