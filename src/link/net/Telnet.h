#pragma once
// Telnet as a serial line over TCP: option negotiation, IAC escaping and the
// COM-PORT-OPTION subnegotiation (RFC 854/855, RFC 2217). Bytes go in as they
// arrive, split anywhere; what they mean comes out as data and events. Shared
// by the client link and the simulator's server.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace linamp::telnet {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                              GA = 249, NOP = 241, DM = 242, SE = 240;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands, client to server; the server answers with the
// same command + 100 (kServerOffset).
enum ComPortCommand : std::uint8_t {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// SET-CONTROL values.
inline constexpr std::uint8_t kControlNoFlow = 1, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11,
                              kRtsOff = 12;
// SET-PARITY and SET-STOPSIZE values.
inline constexpr std::uint8_t kParityNone = 1, kStopOne = 1;
// PURGE-DATA values: the access server's buffer towards us, towards the port, both.
inline constexpr std::uint8_t kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;

// Longest subnegotiation payload taken: a baud rate answer is 5 bytes, and a
// signature text a few dozen. More than this is a broken or hostile peer.
inline constexpr std::size_t kMaxSubnegotiation = 256;

// Appends data with every IAC doubled.
void AppendData(Bytes& out, std::span<const std::uint8_t> data);
// IAC verb option.
Bytes Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value... IAC SE, with IACs in value doubled.
Bytes ComPort(std::uint8_t command, std::span<const std::uint8_t> value);
// The 4-byte network-order value of SET-BAUDRATE.
Bytes BaudValue(std::uint32_t baud);

struct Event {
    enum class Kind { Negotiation, Subnegotiation };
    Kind kind;
    std::uint8_t verb = 0;    // WILL, WONT, DO, DONT (Negotiation)
    std::uint8_t option = 0;  // the option negotiated, or the subnegotiation's option
    Bytes payload;            // Subnegotiation: the bytes after the option, unescaped
    // How much of the data handed out came before it: a purge or a line
    // change takes effect between the data bytes where it stood.
    std::size_t dataBefore = 0;
    bool operator==(const Event&) const = default;
};

class Parser {
public:
    // Feeds bytes; data goes to `data`, events to `events`. Returns false at
    // the first malformed byte: Error() says what, and nothing after it is
    // taken (the parser stays failed).
    bool Feed(std::span<const std::uint8_t> bytes, Bytes& data, std::vector<Event>& events);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    void Reset() { *this = Parser{}; }

private:
    enum class State { Data, Iac, Verb, SbOption, Sb, SbIac };
    bool Fail(std::string why);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t sbOption_ = 0;
    Bytes sb_;
    std::string error_;
};

}  // namespace linamp::telnet
