#pragma once
// The simulated amplifier on its serial line: bytes from the terminal in,
// reply bytes out when they are due, and the DTR/RTS lines. Front ends (the
// pty server, the in-process link) move bytes; everything the amplifier does
// happens here. Not thread-safe: a front end that is used from several
// threads serialises the calls.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Amplifier.h"
#include "Clock.h"
#include "FaultInjector.h"
#include "FirmwareReceiver.h"
#include "ScreenComposer.h"
#include "WireParser.h"

namespace ampsim {

struct SimOptions {
    bool poweredOn = true;
    bool pace = false;  // release reply bytes at 115200 baud instead of all at once
};

class SimDevice {
public:
    static constexpr SimTime kByteTime{86806};  // 10 bits at 115200 baud
    // DTR released and RTS asserted at least this long, then let go: the ON pulse.
    static constexpr SimTime kMinOnPulse = 500ms;

    struct Counters {
        std::uint64_t frames = 0;     // complete frames received
        std::uint64_t badFrames = 0;  // frames with a bad check or unfinished
        std::uint64_t queries = 0;    // queries answered (before faults)
        std::uint64_t ignored = 0;    // codes that mean nothing to the amplifier
    };

    explicit SimDevice(const Clock& clock, SimOptions options = {});

    // Terminal to amplifier. Ignored while the amplifier is off or rebooting.
    void Receive(std::span<const std::uint8_t> bytes);

    // Amplifier to terminal: up to max of the bytes that are through by now.
    std::size_t TakeOutput(std::uint8_t* into, std::size_t max);
    std::vector<std::uint8_t> TakeOutput();
    // When the next byte will be through, if any is queued.
    std::optional<SimTime> NextOutputTime() const;
    // Drops the bytes that have arrived but were not taken; bytes still on
    // their way (paced or split replies) arrive later all the same.
    void DiscardArrived();

    void SetDtr(bool asserted);
    void SetRts(bool asserted);
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }

    // True once after a hang-up fault was armed: the front end closes the line.
    bool TakeHangUp() { return faults_.TakeHangUp(); }

    void SetPacing(bool pace) { options_.pace = pace; }
    bool Pacing() const { return options_.pace; }

    Amplifier& Model() { return amp_; }
    const Amplifier& Model() const { return amp_; }
    FaultInjector& Faults() { return faults_; }
    const FirmwareReceiver& Loader() const { return loader_; }
    // The image installed by the last completed update (empty: factory).
    const FirmwareImage& InstalledImage() const { return installed_; }
    const Counters& Stats() const { return counters_; }
    std::uint64_t SkippedBytes() const { return parser_.SkippedBytes(); }

    // The display as a query would show it now.
    Screen CurrentScreen();

    // Called with every frame received, also while the amplifier is off.
    std::function<void(const WireFrame&)> OnFrame;

private:
    struct Chunk {
        SimTime start;    // the first byte starts on the line here
        SimTime perByte;  // 0: all at once at start
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0;
        std::size_t Due(SimTime now) const;
    };

    void Handle(const WireFrame& frame);
    void HandleCommand(std::uint8_t code);
    void Answer(const FirmwareReceiver::Answer& answer);
    void Reply(ReplyKind kind, std::vector<std::uint8_t> frame);
    void Lines(bool dtr, bool rts);
    void Sync();

    const Clock& clock_;
    SimOptions options_;
    Amplifier amp_;
    WireParser parser_;
    FirmwareReceiver loader_;
    FaultInjector faults_;
    FirmwareImage installed_;
    Counters counters_;
    std::deque<Chunk> out_;
    SimTime lineFree_{};  // when the last queued byte is through
    bool dtr_ = false, rts_ = false;
    std::optional<SimTime> pulseStart_;
};

}  // namespace ampsim
