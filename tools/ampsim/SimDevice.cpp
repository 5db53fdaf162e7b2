/*
 * Runs the amplifier model, the frame parser and the firmware receiver as one unit against a clock
 * it is given. Receive cuts incoming bytes into frames and hands them to Handle while the
 * amplifier runs; the answers go through Reply, where the fault injector may reshape them, into a
 * queue of timed chunks. TakeOutput, NextOutputTime and DiscardArrived compare that queue with the
 * clock, so a byte leaves when its time has come, not when its frame was built. Sync carries power
 * and transfer state between the parts.
 */
#include "SimDevice.h"

#include <algorithm>
#include <limits>

#include "protocol/Frames.h"
#include "protocol/PanelCommand.h"

namespace ampsim {

using namespace linamp;

SimDevice::SimDevice(const Clock& clock, SimOptions options)
    : clock_(clock), options_(options), amp_(clock, options.poweredOn) {}

void SimDevice::Sync() {
    const PowerState before = amp_.Power();
    amp_.Update();
    // Power can go away inside Update, with no command involved. A half-done transfer and a
    // half-read frame must not survive into the next time it is on.
    if (before == PowerState::On && amp_.Power() != PowerState::On) {
        loader_.Abort();
        parser_.Reset();
    }
    amp_.SetTransfer(loader_.View());
    parser_.AcceptData(loader_.GetState() == FirmwareReceiver::State::AwaitData);
}

Screen SimDevice::CurrentScreen() {
    Sync();
    return ScreenComposer::Compose(amp_);
}

void SimDevice::Receive(std::span<const std::uint8_t> bytes) {
    const SimTime now = clock_.Now();
    Sync();
    // Sync runs again after each frame because one frame can change how the next bytes are read:
    // once the loader awaits data, the parser has to accept a data block, which may follow in the
    // same call.
    while (auto frame = parser_.Next(bytes, now)) {
        if (OnFrame) OnFrame(*frame);
        if (amp_.Running()) Handle(*frame);
        Sync();
    }
}

void SimDevice::Handle(const WireFrame& frame) {
    ++counters_.frames;
    if (frame.kind == WireFrame::Kind::Bad) {
        ++counters_.badFrames;
        return;
    }
    // A failed check is counted here but the frame goes on: the loader gets checkOk and decides
    // what to answer.
    if (!frame.checkOk) ++counters_.badFrames;
    switch (frame.kind) {
        case WireFrame::Kind::Command:
            HandleCommand(frame.code);
            break;
        case WireFrame::Kind::BlockHeader:
            Answer(loader_.Header(frame.code, frame.checkOk));
            break;
        case WireFrame::Kind::BlockData:
            Answer(loader_.Data(frame.Data(), frame.checkOk));
            break;
        case WireFrame::Kind::Bad:
            break;
    }
}

void SimDevice::HandleCommand(std::uint8_t code) {
    switch (code) {
        case cmd::Query: {
            ++counters_.queries;
            const Screen screen = ScreenComposer::Compose(amp_);
            Reply(ReplyKind::Response, BuildResponseFrame(screen.status, screen.data));
            break;
        }
        case cmd::Identify: {
            const auto reply = MakeIdentificationReply(amp_.PackageKey());
            Reply(ReplyKind::Identification, {reply.begin(), reply.end()});
            break;
        }
        case cmd::TransferStart:
            Answer(loader_.Start(FirmwareUpdateAllowed(ScreenComposer::Status(amp_))));
            break;
        case cmd::BlocksEnd:
            Answer(loader_.End());
            break;
        case cmd::TransferClose:
            if (auto image = loader_.Close()) {
                // The identity is put together before the image is moved away, since its block
                // count, total and tags are read from it.
                FirmwareIdentity id{
                    amp_.Firmware().updates + 1, image->blocks.size(), image->Total(), {}};
                for (const auto& b : image->blocks) id.tags.push_back(b.tag);
                installed_ = std::move(*image);
                amp_.Reboot(std::move(id));
            }
            break;
        case cmd::NormalOperation:
            loader_.Abort();
            amp_.Apply(code);
            break;
        case cmd::Off:
            loader_.Abort();
            amp_.Apply(code);
            break;
        default:
            if (!amp_.Apply(code)) ++counters_.ignored;
            break;
    }
    if (!amp_.Running()) {
        // Switched off or rebooting: nothing more leaves the unit.
        out_.clear();
        // Otherwise the first reply after the restart would still queue behind the bytes just
        // dropped.
        lineFree_ = clock_.Now();
    }
}

void SimDevice::Answer(const FirmwareReceiver::Answer& answer) {
    using Kind = FirmwareReceiver::Answer::Kind;
    switch (answer.kind) {
        case Kind::None:
            break;
        case Kind::Ack:
            Reply(ReplyKind::Ack, {kAckFrame.begin(), kAckFrame.end()});
            break;
        case Kind::Refuse: {
            const auto refuse = MakeCommandFrame(kRefuseCode);
            Reply(ReplyKind::Refusal, {refuse.begin(), refuse.end()});
            break;
        }
        case Kind::Confirm: {
            const auto confirm = MakeConfirmFrame(answer.value);
            Reply(ReplyKind::Confirm, {confirm.begin(), confirm.end()});
            break;
        }
    }
}

// Queues a reply behind whatever is still on the line. Each piece starts after its own delay,
// counted from the end of the piece before. Paced, a 10-byte piece takes 10 * 86806 ns = 868060
// ns; unpaced it takes no time.
void SimDevice::Reply(ReplyKind kind, std::vector<std::uint8_t> frame) {
    const SimTime now = clock_.Now();
    const SimTime perByte = options_.pace ? kByteTime : SimTime{0};
    SimTime start = std::max(now, lineFree_);
    for (auto& piece : faults_.Shape(kind, std::move(frame))) {
        if (piece.bytes.empty()) continue;
        start += piece.delay;
        const SimTime end = start + perByte * static_cast<SimTime::rep>(piece.bytes.size());
        out_.push_back(Chunk{start, perByte, std::move(piece.bytes)});
        start = end;
    }
    lineFree_ = std::max(lineFree_, start);
}

// Counts the bytes whose last bit is through. With 86806 ns per byte, 200000 ns after the start
// gives 2; the third is still on its way.
std::size_t SimDevice::Chunk::Due(SimTime now) const {
    if (now < start) return 0;
    if (perByte.count() == 0) return bytes.size();
    return std::min<std::size_t>(bytes.size(), static_cast<std::size_t>((now - start) / perByte));
}

std::size_t SimDevice::TakeOutput(std::uint8_t* into, std::size_t max) {
    const SimTime now = clock_.Now();
    std::size_t n = 0;
    while (!out_.empty() && n < max) {
        Chunk& c = out_.front();
        const std::size_t due = c.Due(now);
        const std::size_t take = std::min(due - c.taken, max - n);
        std::copy_n(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.taken), take, into + n);
        c.taken += take;
        n += take;
        if (c.taken < c.bytes.size()) break;  // the rest is still on its way
        out_.pop_front();
    }
    return n;
}

std::vector<std::uint8_t> SimDevice::TakeOutput() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[512];
    while (const std::size_t n = TakeOutput(buffer, sizeof buffer))
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// Matches Due: with 2 bytes taken, the third is through 3 byte times after the start. Unpaced,
// this is the start itself.
std::optional<SimTime> SimDevice::NextOutputTime() const {
    if (out_.empty()) return std::nullopt;
    const Chunk& c = out_.front();
    return c.start + c.perByte * static_cast<SimTime::rep>(c.taken + 1);
}

void SimDevice::DiscardArrived() {
    const SimTime now = clock_.Now();
    while (!out_.empty()) {
        Chunk& c = out_.front();
        c.taken = std::max(c.taken, c.Due(now));
        if (c.taken < c.bytes.size()) break;
        out_.pop_front();
    }
}

void SimDevice::SetDtr(bool asserted) {
    Lines(asserted, rts_);
}
void SimDevice::SetRts(bool asserted) {
    Lines(dtr_, asserted);
}

// The pulse is timed from the call that completes DTR low with RTS high to the call that breaks
// it, whichever line moves. Begun at 2.0 s and ended at 2.5 s, it just reaches 500 ms and powers
// on; ended at 2.4 s, it does nothing.
void SimDevice::Lines(bool dtr, bool rts) {
    Sync();
    dtr_ = dtr;
    rts_ = rts;
    const SimTime now = clock_.Now();
    const bool pulse = !dtr && rts;
    if (pulse && !pulseStart_) {
        pulseStart_ = now;
    } else if (!pulse && pulseStart_) {
        if (now - *pulseStart_ >= kMinOnPulse) amp_.PowerOn();
        pulseStart_.reset();
    }
}

}  // namespace ampsim
