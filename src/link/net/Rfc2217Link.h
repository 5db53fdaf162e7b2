#pragma once
// A COM port reached over the network: our own RFC 2217 client (Telnet with
// COM-PORT-OPTION) on a TCP socket, as served by ser2net or `ampsim --rfc2217`.
//
// Open connects (1 s) and negotiates BINARY both ways, SGA and COM-PORT-OPTION;
// Configure sets 115200 8N1 without flow control and checks every answer.
// Reads and writes keep the serial port's timing per driver call of k bytes
// (1000 + 100*k ms in all, 200 ms gap after a byte), a call cut by the gap
// ends the read (ShortCallEndsRead), and both are cut short by
// CancelIo and Close through a wake descriptor (Sockets.h), as the serial link's are. A closed,
// reset or misbehaving connection fails every later call with status 4 until
// Close; a server that only stops talking is silence, as on a cable.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/DescriptorLease.h"
#include "link/DeviceLink.h"
#include "link/LossRecord.h"
#include "link/net/NetAddress.h"
#include "link/net/Sockets.h"
#include "link/net/Telnet.h"

namespace linamp {

template <class Local>
class ComPortLink;

class Rfc2217Link : public DeviceLink {
public:
    // note: told why an open failed (once per cause in a row) and why an open
    // connection was lost (default: standard error).
    explicit Rfc2217Link(std::function<void(const std::string&)> note = {});
    ~Rfc2217Link() override;
    Rfc2217Link(const Rfc2217Link&) = delete;
    Rfc2217Link& operator=(const Rfc2217Link&) = delete;

    // Used from the next Open on.
    void SetAddress(NetAddress address);

    LinkStatus Open() override;
    OpenFailure LastOpenFailure() const override;
    // The server's address and what happened to the connection.
    OpenFailure LossReason() const override;
    // Sets the line; closes the link before a refused or unanswered setting raises.
    void Configure(const StatusChecker& checker) override;
    LinkStatus Purge(PurgeMask mask = PurgeBoth) override;
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override;

    // Sent without waiting for the answer: the ON pulse's timing is ours.
    LinkStatus SetDtr() override { return Control(telnet::kDtrOn); }
    LinkStatus ClearDtr() override { return Control(telnet::kDtrOff); }
    LinkStatus SetRts() override { return Control(telnet::kRtsOn); }
    LinkStatus ClearRts() override { return Control(telnet::kRtsOff); }

    // Safe while another thread reads or writes: they are woken and end with
    // status 1; the socket is closed once they have let go.
    void Close() override;
    bool IsOpen() const override;

    static constexpr std::chrono::milliseconds kConnectLimit{1000};
    static constexpr std::chrono::milliseconds kAnswerLimit{2000};

protected:
    // Calls holding the connection now.
    int CallsUnderWay() const { return lease_.Lent(); }
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override;
    // A call comes back short only once the bytes stopped for the gap (or
    // its total ran out). Over the network that is a server no longer
    // passing the reply on (stopped, its route gone): a further call would
    // wait 1000 + 100 * k ms for the rest, the last frame still on the
    // display, where the next exchange finds the silence within its own.
    bool ShortCallEndsRead() const override { return true; }
    // Drops what arrives until none has for `quiet`; gives up after a second (status 0).
    LinkStatus DropUntilQuiet(std::chrono::milliseconds quiet) override;
    void WakeIo() override;
    void ClearWake() override;

private:
    template <class Local>
    friend class ComPortLink;
    using Clock = std::chrono::steady_clock;
    using Use = DescriptorLease::Use;
    enum class Pumped { Got, Timeout, Woken, Lost };
    // What the server said to an option we asked for.
    enum class Answer { Pending, Yes, No };

    void CloseLocked();
    LinkStatus Refuse(OpenFailure why);
    void Note(const std::string& text);
    LinkStatus Control(std::uint8_t value);
    LinkStatus Send(const Use& use, const telnet::Bytes& bytes);
    // One receive, waiting until the deadline for bytes; under readMutex_.
    Pumped Pump(const Use& use, Clock::time_point deadline);
    void Lose(std::string why);                               // under readMutex_
    // Keeps why the open connection failed for LossReason.
    void Failed(const std::string& why);
    // A send that failed: its reason kept, status 4.
    LinkStatus SendFailed(const net::Io& io);
    void Handle(const Use& use, const telnet::Event& event);  // under readMutex_
    std::optional<OpenFailure> Negotiate(const Use& use);
    LinkStatus WokenStatus() const;
    std::size_t Unread() const { return inbox_.size() - inboxHead_; }

    mutable std::mutex lifecycleMutex_;  // Open, Close, address
    DescriptorLease lease_;  // the socket, with a wake descriptor (Sockets.h) for its calls

    // Everything received: the parser, data not yet read, the server's answers.
    mutable std::mutex readMutex_;
    telnet::Parser parser_;
    telnet::Bytes inbox_;
    std::size_t inboxHead_ = 0;
    std::vector<telnet::Event> answers_;  // COM-PORT answers not yet looked at
    Answer comPort_ = Answer::Pending, binaryIn_ = Answer::Pending, binaryOut_ = Answer::Pending;
    std::vector<std::uint8_t> refused_;  // options we already said no to
    std::string lostReason_;
    bool noteLoss_ = false;  // an open connection's loss is told; a failing Open tells its own
    std::atomic<bool> lost_{false};

    // One sender at a time, a frame whole; owed_ is the second half of an
    // IAC pair a write that gave up left unsent.
    std::mutex sendMutex_;
    telnet::Bytes owed_;

    NetAddress address_;  // under lifecycleMutex_
    std::function<void(const std::string&)> note_;
    std::string lastNote_;     // under lifecycleMutex_
    OpenFailure lastFailure_;  // under lifecycleMutex_

    std::string lossAt_;  // "HOST:PORT: " of the open connection, set before fd_ is published
    LossRecord loss_;
};

}  // namespace linamp
