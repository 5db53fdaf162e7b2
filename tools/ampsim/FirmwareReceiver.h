#pragma once
// The amplifier's firmware loader: 102 opens a transfer, each block comes as a
// header (acknowledged) and a data frame (confirmed with the block's sum),
// 207 is confirmed with the package total and 103 installs the image.
// A data frame sent again after a refused confirmation replaces its block.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Amplifier.h"

namespace ampsim {

struct FirmwareBlock {
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t sum = 0;
};

struct FirmwareImage {
    std::vector<FirmwareBlock> blocks;
    std::uint32_t Total() const;
};

class FirmwareReceiver {
public:
    enum class State { Idle, AwaitHeader, AwaitData, Ended };

    struct Answer {
        enum class Kind { None, Ack, Refuse, Confirm };
        Kind kind = Kind::None;
        std::uint32_t value = 0;  // Confirm
    };

    // 102. `allowed` is the front panel's consent (powered, standby, idle).
    Answer Start(bool allowed);
    Answer Header(std::uint8_t tag, bool checkOk);
    Answer Data(std::span<const std::uint8_t> data, bool checkOk);
    Answer End();
    // 103: the received image when the transfer was ended and confirmed.
    std::optional<FirmwareImage> Close();
    void Abort();

    State GetState() const { return state_; }
    const FirmwareImage& Received() const { return image_; }
    TransferView View() const;

private:
    State state_ = State::Idle;
    FirmwareImage image_;
    std::optional<std::uint8_t> pendingTag_;
    bool lastBlockOpen_ = false;  // the last block may still be sent again
};

}  // namespace ampsim
