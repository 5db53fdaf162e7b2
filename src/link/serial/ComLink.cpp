/*
 * Routes the calls of a COM port to one of two links: the local one it inherits from, or the
 * network one it holds. Open decides by the port entry and records the choice in network_, which
 * the data, line and status calls then follow. Close and the wake calls reach both sides.
 */
#include "link/serial/ComLink.h"

#include <iostream>

#include "link/net/NetworkPortEntry.h"

namespace linamp {

// Runs after the base and net_ were handed the caller's note, so this default serves only the
// messages about a bad port entry.
template <class Local>
void ComPortLink<Local>::Init() {
    if (!note_)
        note_ = [](const std::string& text) { std::cerr << "Linamp_232: " << text << std::endl; };
}

template <class Local>
ComPortLink<Local>::~ComPortLink() {
    net_.Close();
}

template <class Local>
LinkStatus ComPortLink<Local>::Open() {
    const auto entry = ComNetworkEntry(this->ComPort());
    {
        std::lock_guard lock(entryMutex_);
        entryFailure_ = {};
        if (!entry) lastEntryNote_.clear();
    }
    if (!entry) {
        net_.Close();
        network_ = false;
        return Local::Open();
    }
    Local::Close();
    net_.Close();
    // Set before the address is checked: with a bad entry IsOpen then asks net_, just closed, and
    // no call falls through to the local device.
    network_ = true;
    if (!entry->address) {
        std::lock_guard lock(entryMutex_);
        // A line that is no address is a mistake to correct, not a state that passes.
        entryFailure_ = {entry->file + ": " + entry->error,
                         "write one line rfc2217://HOST:PORT into it, or make it a link to a "
                         "serial device",
                         !entry->unreadable};
        const std::string line = OneLine(entryFailure_);
        // Repeated opens with the same mistake give one note. The text is forgotten once the entry
        // is gone or holds an address, so a mistake that returns is told again.
        if (line != lastEntryNote_) note_(line);
        lastEntryNote_ = line;
        return status::InvalidHandle;
    }
    lastEntryNote_.clear();
    net_.SetAddress(*entry->address);
    return net_.Open();
}

template <class Local>
OpenFailure ComPortLink<Local>::LastOpenFailure() const {
    {
        std::lock_guard lock(entryMutex_);
        // Comes first because a bad entry ended Open before either link was tried; their own
        // reasons would be older.
        if (entryFailure_.Known()) return entryFailure_;
    }
    return network_ ? net_.LastOpenFailure() : Local::LastOpenFailure();
}

template <class Local>
OpenFailure ComPortLink<Local>::LossReason() const {
    return network_ ? net_.LossReason() : Local::LossReason();
}

// Does nothing for a local port; the Linux link sets its line to 115200 8N1 in its own Open.
template <class Local>
void ComPortLink<Local>::Configure(const StatusChecker& checker) {
    if (network_) net_.Configure(checker);
}

template <class Local>
LinkStatus ComPortLink<Local>::Purge(PurgeMask mask) {
    return network_ ? net_.Purge(mask) : Local::Purge(mask);
}

template <class Local>
LinkStatus ComPortLink<Local>::Write(const std::uint8_t* bytes, std::uint32_t n,
                                     std::uint32_t& written) {
    if (!network_) return Local::Write(bytes, n, written);
    // Zeroed before the cancel check, so a cancelled call reports no bytes.
    written = 0;
    if (this->IoCancelled()) return status::Cancelled;
    return net_.Write(bytes, n, written);
}

template <class Local>
LinkStatus ComPortLink<Local>::SetDtr() {
    return network_ ? net_.SetDtr() : Local::SetDtr();
}
template <class Local>
LinkStatus ComPortLink<Local>::ClearDtr() {
    return network_ ? net_.ClearDtr() : Local::ClearDtr();
}
template <class Local>
LinkStatus ComPortLink<Local>::SetRts() {
    return network_ ? net_.SetRts() : Local::SetRts();
}
template <class Local>
LinkStatus ComPortLink<Local>::ClearRts() {
    return network_ ? net_.ClearRts() : Local::ClearRts();
}

template <class Local>
void ComPortLink<Local>::Close() {
    // network_ keeps its value, so LossReason still asks the link that was in use.
    Local::Close();
    net_.Close();
}

template <class Local>
bool ComPortLink<Local>::IsOpen() const {
    return network_ ? net_.IsOpen() : Local::IsOpen();
}

template <class Local>
LinkStatus ComPortLink<Local>::DriverRead(std::uint8_t* buffer, std::uint32_t n,
                                          std::uint32_t& got) {
    if (!network_) return Local::DriverRead(buffer, n, got);
    got = 0;
    if (this->IoCancelled()) return status::Cancelled;
    return net_.DriverRead(buffer, n, got);
}

template <class Local>
LinkStatus ComPortLink<Local>::DropUntilQuiet(std::chrono::milliseconds quiet) {
    if (!network_) return Local::DropUntilQuiet(quiet);
    if (this->IoCancelled()) return status::Cancelled;
    return net_.DropUntilQuiet(quiet);
}

template <class Local>
void ComPortLink<Local>::WakeIo() {
    Local::WakeIo();
    // exchange tests and sets in one step: of two threads cancelling at once, only one finds false
    // and calls CancelIo.
    if (!netCancelled_.exchange(true)) net_.CancelIo();
}

template <class Local>
void ComPortLink<Local>::ClearWake() {
    Local::ClearWake();
    if (netCancelled_.exchange(false)) net_.ResumeIo();
}

#ifdef _WIN32
// The member bodies are in this file alone, so a link type not instantiated here would fail to
// link.
template class ComPortLink<Win32SerialLink>;
#else
template class ComPortLink<SerialLink>;
#endif

}  // namespace linamp
