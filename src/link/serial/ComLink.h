#pragma once
// The COM port of Linamp_232 by number: a local serial device, or, when the
// port entry comN is a file holding rfc2217://HOST:PORT, that port over the
// network. Each Open looks at the entry again, so the operator may change it
// between connects.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "link/net/Rfc2217Link.h"
#include "link/serial/SerialLink.h"

namespace linamp {

class ComLink : public SerialLink {
public:
    explicit ComLink(std::function<void(const std::string&)> note = {}, ModemLineCall lines = {});
    ~ComLink() override;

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
    Rfc2217Link net_;
    std::atomic<bool> network_{false};
    // The network side's cancel follows ours: set once however often we are
    // cancelled, lifted once when we resume.
    std::atomic<bool> netCancelled_{false};
    mutable std::mutex entryMutex_;
    OpenFailure entryFailure_;  // a port entry that names no address
    std::string lastEntryNote_;
    std::function<void(const std::string&)> note_;
};

}  // namespace linamp
