#include "link/serial/ComLink.h"

#include <iostream>

#include "link/serial/ComPorts.h"

namespace linamp {

ComLink::ComLink(std::function<void(const std::string&)> note, ModemLineCall lines)
    : SerialLink(note, std::move(lines)), net_(note), note_(std::move(note)) {
    if (!note_)
        note_ = [](const std::string& text) { std::cerr << "Linamp_232: " << text << std::endl; };
}

ComLink::~ComLink() {
    net_.Close();
}

LinkStatus ComLink::Open() {
    const auto entry = ComNetworkEntry(ComPort());
    {
        std::lock_guard lock(entryMutex_);
        entryFailure_ = {};
        if (!entry) lastEntryNote_.clear();
    }
    if (!entry) {
        net_.Close();
        network_ = false;
        return SerialLink::Open();
    }
    SerialLink::Close();
    net_.Close();
    network_ = true;
    if (!entry->address) {
        std::lock_guard lock(entryMutex_);
        // A line that is no address is a mistake to correct, not a state that passes.
        entryFailure_ = {entry->file + ": " + entry->error,
                         "write one line rfc2217://HOST:PORT into it, or make it a link to a "
                         "serial device",
                         !entry->unreadable};
        const std::string line = OneLine(entryFailure_);
        if (line != lastEntryNote_) note_(line);
        lastEntryNote_ = line;
        return status::InvalidHandle;
    }
    lastEntryNote_.clear();
    net_.SetAddress(*entry->address);
    return net_.Open();
}

OpenFailure ComLink::LastOpenFailure() const {
    {
        std::lock_guard lock(entryMutex_);
        if (entryFailure_.Known()) return entryFailure_;
    }
    return network_ ? net_.LastOpenFailure() : SerialLink::LastOpenFailure();
}

OpenFailure ComLink::LossReason() const {
    return network_ ? net_.LossReason() : SerialLink::LossReason();
}

void ComLink::Configure(const StatusChecker& checker) {
    if (network_) net_.Configure(checker);
}

LinkStatus ComLink::Purge(PurgeMask mask) {
    return network_ ? net_.Purge(mask) : SerialLink::Purge(mask);
}

LinkStatus ComLink::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    if (!network_) return SerialLink::Write(bytes, n, written);
    written = 0;
    if (IoCancelled()) return status::Cancelled;
    return net_.Write(bytes, n, written);
}

LinkStatus ComLink::SetDtr() {
    return network_ ? net_.SetDtr() : SerialLink::SetDtr();
}
LinkStatus ComLink::ClearDtr() {
    return network_ ? net_.ClearDtr() : SerialLink::ClearDtr();
}
LinkStatus ComLink::SetRts() {
    return network_ ? net_.SetRts() : SerialLink::SetRts();
}
LinkStatus ComLink::ClearRts() {
    return network_ ? net_.ClearRts() : SerialLink::ClearRts();
}

void ComLink::Close() {
    SerialLink::Close();
    net_.Close();
}

bool ComLink::IsOpen() const {
    return network_ ? net_.IsOpen() : SerialLink::IsOpen();
}

LinkStatus ComLink::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    if (!network_) return SerialLink::DriverRead(buffer, n, got);
    got = 0;
    if (IoCancelled()) return status::Cancelled;
    return net_.DriverRead(buffer, n, got);
}

LinkStatus ComLink::DropUntilQuiet(std::chrono::milliseconds quiet) {
    if (!network_) return SerialLink::DropUntilQuiet(quiet);
    if (IoCancelled()) return status::Cancelled;
    return net_.DropUntilQuiet(quiet);
}

void ComLink::WakeIo() {
    SerialLink::WakeIo();
    if (!netCancelled_.exchange(true)) net_.CancelIo();
}

void ComLink::ClearWake() {
    SerialLink::ClearWake();
    if (netCancelled_.exchange(false)) net_.ResumeIo();
}

}  // namespace linamp
