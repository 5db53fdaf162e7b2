/*
 * Carries the amplifier's serial line over a TCP connection with Telnet and RFC 2217 commands.
 * Open connects, publishes the descriptor in lease_ and negotiates; Configure then sets the line,
 * and both come before reads and writes. Received bytes pass through Pump into parser_, which puts
 * plain data in inbox_ for DriverRead and yields commands for Handle. readMutex_ guards that
 * receive state, sendMutex_ the outgoing stream, lifecycleMutex_ opening and closing; a thread
 * holding readMutex_ may take sendMutex_, not the other way round. A call holds a Use while it
 * works on the descriptor, and must end it before closing.
 */
#include "link/net/Rfc2217Link.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "link/CheckStatus.h"
#include "link/net/Sockets.h"
#include "link/net/TcpConnect.h"

namespace linamp {

using namespace std::chrono_literals;
namespace tn = telnet;

namespace {

// A read that has begun to get bytes ends once this long has passed since the last of them.
constexpr auto kByteGap = 200ms;
// One byte at 115200 baud, 8N1, at the far end's port.
constexpr auto kByteTime = std::chrono::microseconds(87);
constexpr auto kMaxSettle = 20ms;
// Bounds DropUntilQuiet on a line that keeps sending.
constexpr auto kQuietLimit = 1000ms;
constexpr std::uint32_t kBaud = 115200;

std::string OptionName(std::uint8_t option) {
    switch (option) {
        case tn::kBinary:
            return "binary transmission";
        case tn::kComPort:
            return "the COM port option (RFC 2217)";
        default:
            return "option " + std::to_string(option);
    }
}

}  // namespace

// The note function may run on a reading thread with readMutex_ held (see Lose), so it must not
// call back into the link.
Rfc2217Link::Rfc2217Link(std::function<void(const std::string&)> note) : note_(std::move(note)) {
    if (!note_)
        note_ = [](const std::string& text) { std::cerr << "Linamp_232: " << text << std::endl; };
}

Rfc2217Link::~Rfc2217Link() {
    Close();
}

// Takes effect at the next Open; waits while an Open or Close is under way.
void Rfc2217Link::SetAddress(NetAddress address) {
    std::lock_guard life(lifecycleMutex_);
    address_ = std::move(address);
}

void Rfc2217Link::Note(const std::string& text) {
    // The connect tries 100 times: one line per cause is enough.
    if (text == lastNote_) return;
    // An empty text is stored too: Open passes one on success, so a later failure in the same
    // words is noted again.
    lastNote_ = text;
    if (!text.empty()) note_(text);
}

// Failures of Open end here, with lifecycleMutex_ held for lastNote_ and lastFailure_. The status
// is the same whatever the cause; LastOpenFailure tells them apart.
LinkStatus Rfc2217Link::Refuse(OpenFailure why) {
    Note(OneLine(why));
    lastFailure_ = std::move(why);
    return status::InvalidHandle;
}

OpenFailure Rfc2217Link::LastOpenFailure() const {
    std::lock_guard life(lifecycleMutex_);
    return lastFailure_;
}

// The wake exists before the connect starts, so CancelIo can cut the connect short, and the
// receive state is reset before the descriptor is published. A failure after SetWake goes through
// CloseLocked before Refuse, so a failed attempt leaves no descriptor behind.
LinkStatus Rfc2217Link::Open() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();
    const std::string at = address_.Text() + ": ";

    std::string why;
    const auto wake = net::NewWake(why);
    if (!wake) return Refuse({at + why, ""});
    lease_.SetWake(wake->wait, wake->knock);
    // A CancelIo that came before SetWake had no wake of this attempt to knock; its count is still
    // up, so the knock is made good here.
    if (IoCancelled()) WakeIo();
    const TcpConnectResult tcp = TcpConnect(address_, kConnectLimit, wake->wait);
    if (tcp.outcome != TcpConnectResult::Outcome::Connected) {
        CloseLocked();
        using Outcome = TcpConnectResult::Outcome;
        switch (tcp.outcome) {
            case Outcome::Refused:
                return Refuse({at + "connection refused",
                               "start the RFC 2217 server (ser2net) there, or correct the port"});
            case Outcome::NoAnswer:
                return Refuse(
                    {at + "no answer", "check the address, the network and any SSH forwarding"});
            case Outcome::UnknownHost:
                return Refuse({at + "unknown host", "correct the host in the port entry"});
            case Outcome::Woken:
                return Refuse({at + "connect cancelled", ""});
            default:
                return Refuse({at + tcp.error, ""});
        }
    }
    net::TuneStream(tcp.fd);
    {
        // CloseLocked has waited out the calls on the old connection. Its unread bytes and
        // half-parsed Telnet must not pass for replies on the new one.
        std::lock_guard lock(readMutex_);
        parser_.Reset();
        inbox_.clear();
        inboxHead_ = 0;
        answers_.clear();
        comPort_ = binaryIn_ = binaryOut_ = Answer::Pending;
        refused_.clear();
        lostReason_.clear();
        // A loss during the negotiation is reported by Refuse; Lose keeps quiet until Open has
        // succeeded, or it would be noted twice.
        noteLoss_ = false;
        lost_ = false;
    }
    {
        std::lock_guard send(sendMutex_);
        // Half of a doubled IAC owed to the old connection would spoil the start of the new
        // stream.
        owed_.clear();
    }
    // Before the descriptor is lent: every call that
    // can fail got the descriptor after it, and sees this connection's.
    lossAt_ = at;
    loss_.Clear();
    lease_.Publish(tcp.fd);
    std::optional<OpenFailure> failed;
    {
        // This hold must end before the CloseLocked below: Withdraw waits for every Use and would
        // wait for this thread's own.
        Use use(lease_);
        failed = Negotiate(use);
    }
    if (failed) {
        CloseLocked();
        failed->reason = at + failed->reason;
        return Refuse(std::move(*failed));
    }
    {
        std::lock_guard lock(readMutex_);
        noteLoss_ = true;
    }
    Note({});
    lastFailure_ = {};
    return status::Ok;
}

// Sends the whole offer, then pumps until the server has agreed to the COM port option and to
// binary in both directions; returns nothing on success. Suppress-go-ahead is offered but its
// answer is not waited for. Plain data arriving meanwhile stays in inbox_.
std::optional<OpenFailure> Rfc2217Link::Negotiate(const Use& use) {
    tn::Bytes offer;
    for (const auto& part :
         {tn::Negotiation(tn::WILL, tn::kBinary), tn::Negotiation(tn::DO, tn::kBinary),
          tn::Negotiation(tn::WILL, tn::kSuppressGoAhead),
          tn::Negotiation(tn::DO, tn::kSuppressGoAhead), tn::Negotiation(tn::WILL, tn::kComPort)})
        offer.insert(offer.end(), part.begin(), part.end());
    if (Send(use, offer) != status::Ok) return OpenFailure{"the server closed the connection", ""};

    const std::string notRfc2217 =
        "serve the port with the accepter telnet(rfc2217) (ser2net), or correct the port";
    std::unique_lock lock(readMutex_);
    // One limit for the whole exchange; an answer does not start it afresh.
    const auto deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        // Refusals are looked for first, so one "no" ends the attempt while other answers are
        // still pending.
        for (const auto* answer : {&comPort_, &binaryIn_, &binaryOut_}) {
            if (*answer != Answer::No) continue;
            const std::uint8_t option = answer == &comPort_ ? tn::kComPort : tn::kBinary;
            return OpenFailure{"the server refuses " + OptionName(option), notRfc2217};
        }
        if (comPort_ == Answer::Yes && binaryIn_ == Answer::Yes && binaryOut_ == Answer::Yes)
            return std::nullopt;
        switch (Pump(use, deadline)) {
            case Pumped::Got:
                break;
            case Pumped::Timeout:
                return OpenFailure{"no answer to the Telnet negotiation", notRfc2217};
            case Pumped::Woken:
                return OpenFailure{"connect cancelled", ""};
            case Pumped::Lost:
                return OpenFailure{lostReason_, notRfc2217};
        }
    }
}

// Sends the five settings together and checks the answers in table order. The first setting that
// fails supplies the Site for the checker, after the link has been closed; on success the link
// stays open with DTR and RTS released.
void Rfc2217Link::Configure(const StatusChecker& checker) {
    struct Setting {
        Site site;
        std::uint8_t command;
        tn::Bytes value;
        const char* what;
    };
    const Setting settings[] = {
        {Site::ConfigBaud, tn::kSetBaudRate, tn::BaudValue(kBaud), "115200 baud"},
        {Site::ConfigData, tn::kSetDataSize, {8}, "8 data bits"},
        {Site::ConfigData, tn::kSetParity, {tn::kParityNone}, "no parity"},
        {Site::ConfigData, tn::kSetStopSize, {tn::kStopOne}, "1 stop bit"},
        {Site::ConfigFlow, tn::kSetControl, {tn::kControlNoFlow}, "no flow control"},
    };
    LinkStatus st = status::Ok;
    const Setting* failed = nullptr;
    std::string why;
    {
        Use use(lease_);
        if (!use) {
            checker.Check(status::InvalidHandle, Site::ConfigBaud);
            return;
        }
        // All at once, answers after: one round trip instead of five.
        tn::Bytes requests;
        for (const Setting& s : settings) {
            const tn::Bytes one = tn::ComPort(s.command, s.value);
            requests.insert(requests.end(), one.begin(), one.end());
        }
        st = Send(use, requests);
        std::unique_lock lock(readMutex_);
        // Shared by the five answers, not granted to each.
        const auto deadline = Clock::now() + kAnswerLimit;
        for (const Setting& s : settings) {
            // Met in the first round if sending failed, since later failures leave the loop below;
            // the baud rate's Site then stands for the whole batch.
            if (st != status::Ok) {
                failed = &s;
                break;
            }
            // RFC 2217 numbers the server's answer 100 above the client's command: set-baudrate,
            // 1, is answered by 101.
            const std::uint8_t expected = s.command + tn::kServerOffset;
            for (;;) {
                // One chunk may bring several answers in any order, so those already stored are
                // searched before more is pumped.
                const auto it = std::find_if(answers_.begin(), answers_.end(), [&](const auto& e) {
                    return !e.payload.empty() && e.payload[0] == expected;
                });
                if (it != answers_.end()) {
                    const tn::Bytes value(it->payload.begin() + 1, it->payload.end());
                    answers_.erase(it);
                    // The server answers with the value now in effect, so a different one means
                    // the setting was not accepted.
                    if (value != s.value) {
                        st = status::InvalidParameter;
                        why = "the server refused " + std::string(s.what);
                    }
                    break;
                }
                const Pumped p = Pump(use, deadline);
                if (p == Pumped::Got) continue;
                // A wake-up leaves `why` empty, so a cancel or a close is not noted as a fault of
                // the server.
                st = p == Pumped::Woken ? WokenStatus() : status::IoError;
                why = p == Pumped::Lost      ? lostReason_
                      : p == Pumped::Timeout ? "no answer to setting " + std::string(s.what)
                                             : std::string();
                break;
            }
            if (st != status::Ok) {
                failed = &s;
                break;
            }
        }
    }
    if (!failed) {
        // Released as a local port's are after its open; nothing depends on the answer.
        ClearDtr();
        ClearRts();
        return;
    }
    if (!why.empty()) {
        std::lock_guard life(lifecycleMutex_);
        note_(address_.Text() + ": " + why);
    }
    // The Use and readMutex_ were released with the block above; closing with this thread's own
    // Use alive would wait forever. It comes before Check, which may raise.
    Close();
    checker.Check(st, failed->site);
}

// Keeps sendMutex_ until the last byte is out, so no Write gets in between. The 1 s limit starts
// once the mutex is held; time spent waiting behind a long Write comes on top.
LinkStatus Rfc2217Link::Send(const Use& use, const tn::Bytes& bytes) {
    std::lock_guard send(sendMutex_);
    std::size_t sent = 0;
    const auto deadline = Clock::now() + 1000ms;
    while (sent < bytes.size()) {
        const net::Io io = net::SendSome(use.fd(), bytes.data() + sent, bytes.size() - sent);
        if (io.n > 0) {
            sent += static_cast<std::size_t>(io.n);
            continue;
        }
        if (io.failure == net::Failure::Interrupted) continue;
        if (io.failure != net::Failure::WouldBlock) return SendFailed(io);
        switch (net::WaitFor(use.fd(), use.wakeFd(), net::Want::Write, deadline)) {
            case net::Waited::Woken:
                return WokenStatus();
            case net::Waited::Timeout:
                // Recorded as a cause for LossReason, but lost_ stays unset, so later calls still
                // try the connection.
                Failed("the server takes nothing in");
                return status::IoError;
            case net::Waited::Broken:
                return SendFailed({0, net::Failure::Closed, 0});
            case net::Waited::Ready:
                break;
        }
    }
    return status::Ok;
}

// Ok means the command was sent; the server's answer is not waited for.
LinkStatus Rfc2217Link::Control(std::uint8_t value) {
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    if (lost_) return status::IoError;
    return Send(use, tn::ComPort(tn::kSetControl, std::span<const std::uint8_t>(&value, 1)));
}

// Marks the connection dead for good: until the next Open, Pump, Write, Control and Purge fail at
// once. The callers hold readMutex_, which guards lostReason_ and noteLoss_. A second loss changes
// nothing, so the first reason stands and is noted once.
void Rfc2217Link::Lose(std::string why) {
    if (lost_.exchange(true)) return;
    lostReason_ = std::move(why);
    Failed(lostReason_);
    if (noteLoss_) note_(lostReason_);
}

// Puts the address in front and adds the mend. loss_ keeps the first cause, so the errors that
// follow a hang-up do not replace it.
void Rfc2217Link::Failed(const std::string& why) {
    loss_.Keep({lossAt_ + why,
                "start the RFC 2217 server there again, or check the network, then connect again"});
}

// Leaves lost_ alone: that is set through Lose, which needs readMutex_, and Write does not hold
// it.
LinkStatus Rfc2217Link::SendFailed(const net::Io& io) {
    Failed(io.failure == net::Failure::Closed  ? "the server closed the connection"
           : io.failure == net::Failure::Reset ? "the server reset the connection"
                                               : "connection lost: " + net::ErrorText(io.code));
    return status::IoError;
}

OpenFailure Rfc2217Link::LossReason() const {
    return loss_.Get();
}

// The one place that receives. Handles a single chunk, or waits until the deadline for one, with
// readMutex_ held by the caller. Got means that something arrived, perhaps Telnet commands alone,
// so callers look at Unread or the answers again and loop. It receives before it waits, so bytes
// already here are taken even after a knock.
Rfc2217Link::Pumped Rfc2217Link::Pump(const Use& use, Clock::time_point deadline) {
    if (lost_) return Pumped::Lost;
    for (;;) {
        std::uint8_t buffer[4096];
        const net::Io io = net::RecvSome(use.fd(), buffer, sizeof buffer);
        if (io.n > 0) {
            std::vector<tn::Event> events;
            // The buffer is emptied once all of it has been read; until then inboxHead_ moves
            // along and the unread bytes stay where they are.
            if (inboxHead_ > 0 && inboxHead_ == inbox_.size()) {
                inbox_.clear();
                inboxHead_ = 0;
            }
            if (!parser_.Feed({buffer, static_cast<std::size_t>(io.n)}, inbox_, events)) {
                Lose("the server sent malformed Telnet: " + parser_.Error());
                return Pumped::Lost;
            }
            for (const auto& e : events) Handle(use, e);
            // Bytes came, but answering a command may have failed and lost the connection.
            return lost_ ? Pumped::Lost : Pumped::Got;
        }
        if (io.failure == net::Failure::None || io.failure == net::Failure::Closed) {
            Lose("the server closed the connection");
            return Pumped::Lost;
        }
        if (io.failure == net::Failure::Interrupted) continue;
        if (io.failure == net::Failure::Reset) {
            Lose("the server reset the connection");
            return Pumped::Lost;
        }
        if (io.failure != net::Failure::WouldBlock) {
            Lose("connection lost: " + net::ErrorText(io.code));
            return Pumped::Lost;
        }
        const net::Waited waited = net::WaitFor(use.fd(), use.wakeFd(), net::Want::Read, deadline);
        if (waited == net::Waited::Woken) return Pumped::Woken;
        if (waited == net::Waited::Timeout) return Pumped::Timeout;
        // Readable, hung up or failed: the next recv says which.
    }
}

// Takes one parsed command, with readMutex_ held by Pump. Agreement to an option we offered is
// just recorded, not answered, since our offer was already our half of the exchange. Options we
// don't want are refused. A WONT or DONT after the negotiation changes the recorded answer but
// does not end the connection.
void Rfc2217Link::Handle(const Use& use, const tn::Event& event) {
    if (event.kind == tn::Event::Kind::Subnegotiation) {
        // Answers to our settings; the server's own notices (line and modem
        // state) carry nothing the terminal uses.
        if (event.option == tn::kComPort && !event.payload.empty() &&
            event.payload[0] >= tn::kServerOffset && answers_.size() < 64)
            answers_.push_back(event);
        return;
    }
    const std::uint8_t option = event.option;
    const bool ours =
        option == tn::kBinary || option == tn::kSuppressGoAhead || option == tn::kComPort;
    auto refuse = [&](std::uint8_t verb) {
        // Once per option, so two refusing peers never loop.
        if (std::find(refused_.begin(), refused_.end(), option) != refused_.end()) return;
        refused_.push_back(option);
        if (Send(use, tn::Negotiation(verb, option)) != status::Ok)
            Lose("the server closed the connection");
    };
    switch (event.verb) {
        case tn::WILL:
            // The server's side: binary and SGA are what we asked for; it has no
            // COM port of ours to control.
            if (option == tn::kBinary) binaryIn_ = Answer::Yes;
            if (option != tn::kBinary && option != tn::kSuppressGoAhead) refuse(tn::DONT);
            break;
        case tn::WONT:
            if (option == tn::kBinary) binaryIn_ = Answer::No;
            break;
        case tn::DO:
            if (option == tn::kBinary) binaryOut_ = Answer::Yes;
            if (option == tn::kComPort) comPort_ = Answer::Yes;
            if (!ours) refuse(tn::WONT);
            break;
        case tn::DONT:
            if (option == tn::kBinary) binaryOut_ = Answer::No;
            if (option == tn::kComPort) comPort_ = Answer::No;
            break;
        default:
            break;
    }
}

// Serves unread bytes first, then alternates between pumping and copying until n bytes are there
// or time runs out. Running out is no error: it returns Ok with a short count, perhaps 0.
// readMutex_ is held throughout, so one read runs at a time, while Write needs only sendMutex_ and
// can go on beside it.
LinkStatus Rfc2217Link::DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) {
    got = 0;
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    std::lock_guard lock(readMutex_);
    // The allowance grows with the request: 10 bytes get 1000 + 10 x 100 = 2000 ms. After the
    // first byte the 200 ms gap usually ends the call sooner.
    const auto callEnd = Clock::now() + 1000ms + std::chrono::milliseconds(100) * n;
    // No gap limit before the first byte: a slow answer may use the whole call time.
    Clock::time_point gapEnd = Clock::time_point::max();
    for (;;) {
        // Copied before Pump looks at lost_, so data that arrived ahead of a hang-up is still
        // delivered.
        const std::size_t take = std::min<std::size_t>(n - got, Unread());
        if (take > 0) {
            std::memcpy(buffer + got, inbox_.data() + inboxHead_, take);
            inboxHead_ += take;
            got += static_cast<std::uint32_t>(take);
            const auto now = Clock::now();
            // Restarted by data alone; Telnet commands do not stretch it.
            gapEnd = now + kByteGap;
            if (got < n) {
                // A server passes the port's bytes on as they come: give the
                // rest its wire time before reading again, a wake-up per
                // chunk instead of one per byte. Close, a cancel or a hang-up
                // cut the wait short.
                const auto rest = std::min<Clock::duration>((n - got) * kByteTime, kMaxSettle);
                if (net::WaitFor(use.fd(), use.wakeFd(), net::Want::Nothing,
                                 std::min({now + rest, callEnd, gapEnd})) == net::Waited::Woken)
                    return WokenStatus();
            }
        }
        if (got == n) return status::Ok;
        const Waiting waiting(*this, Waiting::Read);
        switch (Pump(use, std::min(callEnd, gapEnd))) {
            case Pumped::Got:
                break;
            case Pumped::Timeout:
                return status::Ok;
            case Pumped::Woken:
                return WokenStatus();
            case Pumped::Lost:
                return status::IoError;
        }
    }
}

// Overrides the plain wait of the base class, because bytes may already sit in inbox_ or still be
// crossing the network. With a quiet time of 100 ms, input after 60 ms moves the end to 160 ms,
// and so on up to kQuietLimit. Telnet commands count as input here too.
LinkStatus Rfc2217Link::DropUntilQuiet(std::chrono::milliseconds quiet) {
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    std::lock_guard lock(readMutex_);
    const auto giveUp = Clock::now() + kQuietLimit;
    for (;;) {
        // Marks everything received so far as read; the next Pump reuses the buffer.
        inboxHead_ = inbox_.size();
        const auto now = Clock::now();
        if (now >= giveUp) return status::Ok;  // never quiet: dropped, go on
        switch (Pump(use, std::min(now + quiet, giveUp))) {
            case Pumped::Got:
                break;
            case Pumped::Timeout:
                return status::Ok;
            case Pumped::Woken:
                return WokenStatus();
            case Pumped::Lost:
                return status::IoError;
        }
    }
}

// Tells the server to empty its buffers first and then drops what is already on this side; the
// other way round, bytes the server still held could arrive after the local drop.
LinkStatus Rfc2217Link::Purge(PurgeMask mask) {
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    if (lost_) return status::IoError;
    const bool rx = mask & PurgeRx;
    const bool tx = mask & PurgeTx;
    if (!rx && !tx) return status::Ok;
    const std::uint8_t what = rx && tx ? tn::kPurgeBoth
                              : rx     ? tn::kPurgeReceive
                                       : tn::kPurgeTransmit;
    const LinkStatus st = Send(use, tn::ComPort(tn::kPurgeData, std::span(&what, 1)));
    if (st != status::Ok) return st;
    if (rx) {
        // What already crossed the network is dropped here, as the driver's
        // receive queue would be.
        std::lock_guard lock(readMutex_);
        // The deadline is already due, so this takes what has arrived and does not wait for more.
        while (Pump(use, Clock::now()) == Pumped::Got) {
        }
        inboxHead_ = inbox_.size();
        if (lost_) return status::IoError;
    }
    return status::Ok;
}

// Sends the data with each IAC doubled and reports how many of the caller's bytes went out
// complete. Running out of time returns Ok with a short count; a cancel, a close or a broken
// connection returns its status, with `written` still counting what went out.
LinkStatus Rfc2217Link::Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) {
    written = 0;
    std::lock_guard send(sendMutex_);
    // Asked with sendMutex_ held, so a Write that queued behind another one notices a cancel made
    // meanwhile.
    if (IoCancelled()) return status::Cancelled;
    Use use(lease_);
    if (!use) return status::InvalidHandle;
    if (lost_) return status::IoError;
    // The owed half of a doubled IAC goes first; the server would otherwise pair its first half
    // with the first byte of this frame.
    tn::Bytes wire = owed_;
    const std::size_t owed = owed_.size();
    tn::AppendData(wire, {bytes, n});
    // The same allowance as a read: 1 s plus 100 ms a byte.
    const auto callEnd = Clock::now() + 1000ms + std::chrono::milliseconds(100) * n;

    std::size_t sent = 0;
    LinkStatus st = status::Ok;
    while (sent < wire.size()) {
        const net::Io io = net::SendSome(use.fd(), wire.data() + sent, wire.size() - sent);
        if (io.n > 0) {
            sent += static_cast<std::size_t>(io.n);
            continue;
        }
        if (io.failure == net::Failure::Interrupted) continue;
        if (io.failure != net::Failure::WouldBlock) {
            st = SendFailed(io);
            break;
        }
        const Waiting waiting(*this, Waiting::Write);
        const net::Waited waited = net::WaitFor(use.fd(), use.wakeFd(), net::Want::Write, callEnd);
        if (waited == net::Waited::Woken) {
            st = WokenStatus();
            break;
        }
        if (waited == net::Waited::Timeout) break;  // gave up: the rest was never taken
        if (waited == net::Waited::Broken) {
            st = SendFailed({0, net::Failure::Closed, 0});
            break;
        }
    }
    // Count the data bytes whose encoding went out whole; a doubled IAC cut
    // in half is finished first by the next send, so the stream stays sound.
    owed_.clear();
    // Counting starts behind the owed bytes, which belong to an earlier Write and are not part of
    // this one's count.
    std::size_t pos = owed;
    if (sent < owed) {
        // Not even the owed part went out; the remainder stays owed, and with pos equal to sent
        // the loop below counts nothing.
        owed_.assign(wire.begin() + static_cast<std::ptrdiff_t>(sent), wire.begin() + owed);
        pos = sent;
    }
    for (std::uint32_t i = 0; i < n && pos < sent; ++i) {
        const std::size_t width = bytes[i] == tn::IAC ? 2 : 1;
        // Example: the bytes 41 FF become 41 FF FF on the wire. If 2 of the 3 go out, 41 is
        // counted, FF would need 1 + 2 = 3, so `written` is 1 and one FF is owed.
        if (pos + width > sent) {
            owed_.push_back(tn::IAC);  // the first IAC of the pair is out
            break;
        }
        pos += width;
        ++written;
    }
    return st;
}

void Rfc2217Link::Close() {
    std::lock_guard life(lifecycleMutex_);
    CloseLocked();
}

// Needs lifecycleMutex_ held and no Use on this thread. Withdraw wakes the calls under way and
// returns when they have let go, so from there on this thread alone has the descriptors. Calling
// it on a closed link is harmless, as Open does at its start.
void Rfc2217Link::CloseLocked() {
    const auto [fd, wake, knock] = lease_.Withdraw();
    // Not published: the link is closed already, or Open failed during its connect and has just
    // the wake to give back.
    if (fd < 0) {
        net::CloseWake({wake, knock});
        return;
    }

    if (!lost_) {
        // The lines at rest, whatever the pulse left: best effort, never waited for.
        tn::Bytes rest = tn::ComPort(tn::kSetControl, tn::Bytes{tn::kDtrOff});
        const tn::Bytes rts = tn::ComPort(tn::kSetControl, tn::Bytes{tn::kRtsOff});
        rest.insert(rest.end(), rts.begin(), rts.end());
        std::lock_guard send(sendMutex_);
        // Finishes a doubled IAC left in half, so that the server does not read the command's own
        // IAC as its second half.
        rest.insert(rest.begin(), owed_.begin(), owed_.end());
        // One attempt without a wait: a full send buffer must not hold up closing.
        net::SendSome(fd, rest.data(), rest.size());
    }
    net::CloseStream(fd);
    net::CloseWake({wake, knock});
}

bool Rfc2217Link::IsOpen() const {
    return lease_.Published();
}

void Rfc2217Link::WakeIo() {
    lease_.Knock();
}

void Rfc2217Link::ClearWake() {
    lease_.ClearKnocks();
}

// A knock comes from CancelIo or from Withdraw. With no cancel in force it was the close, and the
// caller gets the status of a closed link.
LinkStatus Rfc2217Link::WokenStatus() const {
    return IoCancelled() ? status::Cancelled : status::InvalidHandle;
}

}  // namespace linamp
