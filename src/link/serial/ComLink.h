#pragma once
// The COM port of Linamp_232 by number: a local serial port (termios on
// Linux, the comm API on Windows), or, when the port entry comN is a file
// holding rfc2217://HOST:PORT, that port over the network. Each Open looks at
// the entry again, so the operator may change it between connects.

#include <atomic>
#include <concepts>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "link/net/Rfc2217Link.h"
#ifdef _WIN32
#include "link/serial/Win32SerialLink.h"
#else
#include "link/serial/SerialLink.h"
#endif

namespace linamp {

template <class Local>
class ComPortLink : public Local {
public:
    using Note = std::function<void(const std::string&)>;
    // note: told why an open failed and why a connection was lost; the rest
    // goes to the local link.
    template <class... LocalArgs>
    requires std::constructible_from<Local, Note, LocalArgs...>
    explicit ComPortLink(Note note = {}, LocalArgs&&... local)
        : Local(note, std::forward<LocalArgs>(local)...), net_(note), note_(std::move(note)) {
        Init();
    }
    template <class... LocalArgs>
    requires(!std::constructible_from<Local, Note, LocalArgs...>) explicit ComPortLink(
        Note note = {}, LocalArgs&&... local)
        : Local(std::forward<LocalArgs>(local)...), net_(note), note_(std::move(note)) {
        Init();
    }
    ~ComPortLink() override;

    LinkStatus Open() override;
    OpenFailure LastOpenFailure() const override;
    OpenFailure LossReason() const override;
    void Configure(const StatusChecker& checker) override;
    LinkStatus Purge(PurgeMask mask = PurgeBoth) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;
    LinkStatus SetDtr() override;
    LinkStatus ClearDtr() override;
    LinkStatus SetRts() override;
    LinkStatus ClearRts() override;
    void Close() override;
    bool IsOpen() const override;

    // The last Open chose the network.
    bool OnNetwork() const { return network_; }

protected:
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    LinkStatus DropUntilQuiet(std::chrono::milliseconds quiet) override;
    void WakeIo() override;
    void ClearWake() override;

private:
    void Init();

    Rfc2217Link net_;
    std::atomic<bool> network_{false};
    // The network side's cancel follows ours: set once however often we are
    // cancelled, lifted once when we resume.
    std::atomic<bool> netCancelled_{false};
    mutable std::mutex entryMutex_;
    OpenFailure entryFailure_;  // a port entry that names no address
    std::string lastEntryNote_;
    Note note_;
};

#ifdef _WIN32
extern template class ComPortLink<Win32SerialLink>;
using ComLink = ComPortLink<Win32SerialLink>;
#else
extern template class ComPortLink<SerialLink>;
using ComLink = ComPortLink<SerialLink>;
#endif

}  // namespace linamp
