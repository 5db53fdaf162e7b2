/*
 * Builds outgoing Telnet sequences and takes an incoming stream apart into data bytes and events.
 * Feed is a state machine that moves one step per byte; the state, pending verb, option and
 * partial payload stay in the parser between calls, so a sequence may be split over several of
 * them. Data and events go to two vectors of the caller, tied together by each event's dataBefore.
 * A malformed byte ends the work through Fail, and Feed then refuses input until Reset.
 */
#include "link/net/Telnet.h"

#include <cstdio>

namespace linamp::telnet {

namespace {

std::string Hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

// The receiver reads a lone 255 as the start of a command, so 01 FF 02 goes out as 01 FF FF 02.
void AppendData(Bytes& out, std::span<const std::uint8_t> data) {
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == IAC) out.push_back(IAC);
    }
}

Bytes Negotiation(std::uint8_t verb, std::uint8_t option) {
    return {IAC, verb, option};
}

Bytes ComPort(std::uint8_t command, std::span<const std::uint8_t> value) {
    Bytes out{IAC, SB, kComPort, command};
    AppendData(out, value);
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

// Most significant byte first: 115200 is 0x0001C200 and gives 00 01 C2 00. A byte of 255 stays
// single here, as ComPort does the doubling.
Bytes BaudValue(std::uint32_t baud) {
    return {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
            static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
}

// A non-empty error_ is the failed state itself, so why must not be empty.
bool Parser::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

bool Parser::Feed(std::span<const std::uint8_t> bytes, Bytes& data, std::vector<Event>& events) {
    if (Failed()) return false;
    for (const std::uint8_t b : bytes) {
        switch (state_) {
            case State::Data:
                if (b == IAC)
                    state_ = State::Iac;
                else
                    data.push_back(b);
                break;
            case State::Iac:
                if (b == IAC) {
                    data.push_back(IAC);
                    state_ = State::Data;
                } else if (b >= WILL) {
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == SB) {
                    state_ = State::SbOption;
                } else if (b == SE) {
                    return Fail("Telnet end of subnegotiation without its start");
                } else if (b > SE) {
                    state_ = State::Data;  // NOP, DM, BRK, GA and the like carry nothing for us
                } else {
                    return Fail("Telnet command byte " + Hex(b) + " after IAC is not a command");
                }
                break;
            case State::Verb:
                // data.size() counts everything in the caller's vector: with it empty at first, A
                // IAC DO 0 B gives an event with dataBefore 1.
                events.push_back({Event::Kind::Negotiation, verb_, b, {}, data.size()});
                state_ = State::Data;
                break;
            case State::SbOption:
                sbOption_ = b;
                sb_.clear();
                state_ = State::Sb;
                break;
            case State::Sb:
                if (b == IAC) {
                    state_ = State::SbIac;
                    break;
                }
                // Tested before the push, so 256 bytes fit and the 257th fails; an escaped IAC
                // counts once.
                if (sb_.size() >= kMaxSubnegotiation)
                    return Fail("Telnet subnegotiation longer than " +
                                std::to_string(kMaxSubnegotiation) + " bytes");
                sb_.push_back(b);
                break;
            case State::SbIac:
                if (b == IAC) {
                    if (sb_.size() >= kMaxSubnegotiation)
                        return Fail("Telnet subnegotiation longer than " +
                                    std::to_string(kMaxSubnegotiation) + " bytes");
                    sb_.push_back(IAC);
                    state_ = State::Sb;
                } else if (b == SE) {
                    events.push_back(
                        {Event::Kind::Subnegotiation, 0, sbOption_, std::move(sb_), data.size()});
                    // A moved-from vector holds unspecified content.
                    sb_.clear();
                    state_ = State::Data;
                } else {
                    return Fail("Telnet subnegotiation broken by IAC " + Hex(b));
                }
                break;
        }
    }
    return true;
}

}  // namespace linamp::telnet
