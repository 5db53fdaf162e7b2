#pragma once
// Faults the simulator can be told to commit, switchable while it runs. Each
// one changes the replies it names and leaves the others alone; an armed count
// makes it a one-shot (or n-shot) fault that clears itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"

namespace ampsim {

enum class Fault {
    None,
    Silent,           // no reply of any kind; commands still act
    BadHeader,        // response starts AA AA 55
    BadLengthCheck,   // length check is not the complement of L
    BadChecksum,      // checksum one too high
    OversizedLength,  // L announces 8192 data bytes (complement correct), 360 follow
    Truncated,        // response cut after kTruncatedSize bytes
    SplitFrame,       // response in three pieces with kSplitGap between them
    HangUp,           // the line is closed (acts once, when armed)
    RefuseAcks,       // acknowledgements become the refusal 55 55 55 01 15 15
    WrongConfirm,     // confirmations carry the value plus one
    Garbage,          // a burst of kGarbageSize stray bytes before every reply
    SilentIdentification,  // no identification reply; everything else as usual
};

enum class ReplyKind { Response, Ack, Refusal, Confirm, Identification };

struct FaultInfo {
    Fault fault;
    std::string_view name;
    std::string_view effect;
};
std::span<const FaultInfo> AllFaults();
std::optional<Fault> FaultByName(std::string_view name);
std::string_view FaultName(Fault fault);

// The refusal the loader sends instead of an acknowledgement.
inline constexpr std::uint8_t kRefuseCode = 0x15;

// Bytes to send, each piece after a pause.
struct Piece {
    SimTime delay{};
    std::vector<std::uint8_t> bytes;
};

class FaultInjector {
public:
    static constexpr std::size_t kTruncatedSize = 100;
    static constexpr SimTime kSplitGap = 300ms;  // beyond the terminal's 200 ms byte gap
    static constexpr std::size_t kGarbageSize = 16;
    static constexpr std::uint16_t kOversizedLength = 8192 + 2;

    // count < 0: until cleared; otherwise the number of replies it spoils.
    void Arm(Fault fault, int count = -1);
    void Clear() { Arm(Fault::None); }
    Fault Active() const { return fault_; }
    int Remaining() const { return remaining_; }

    // Shapes one reply; uses up one shot when the fault applies to it.
    std::vector<Piece> Shape(ReplyKind kind, std::vector<std::uint8_t> frame);

    // True once after HangUp was armed.
    bool TakeHangUp();

    static bool Applies(Fault fault, ReplyKind kind);

private:
    Fault fault_ = Fault::None;
    int remaining_ = -1;
    bool hangUp_ = false;
    std::uint32_t noise_ = 0x12345678;  // garbage is reproducible
};

}  // namespace ampsim
