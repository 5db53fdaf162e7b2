// The Telnet / RFC 2217 codec: what goes on the wire and what comes off it.
#include "link/net/Telnet.h"

#include <gtest/gtest.h>

#include <string>

#include "link/net/NetAddress.h"

namespace linamp::telnet {
namespace {

using Kind = Event::Kind;

// The outcome of one parser run. data and events grow across all the pieces, ok is the verdict of
// the last Feed, and error is copied once at the end. ok starts true because an empty wire never
// reaches Feed at all.
struct Parsed {
    Bytes data;
    std::vector<Event> events;
    bool ok = true;
    std::string error;
};

// Feeds the bytes in pieces of `step` (0: all at once).
Parsed Parse(const Bytes& wire, std::size_t step = 0) {
    Parser parser;
    Parsed out;
    // An empty wire makes n zero, but the loop condition is then false from the start, so the zero
    // step cannot spin.
    const std::size_t n = step == 0 ? wire.size() : step;
    // A refused piece ends the loop, so ok keeps the failure and no later piece can overwrite it.
    // The last piece may be shorter: 11 bytes in steps of 3 go in as 3, 3, 3 and 2.
    for (std::size_t at = 0; at < wire.size() && out.ok; at += n)
        out.ok = parser.Feed(std::span(wire).subspan(at, std::min(n, wire.size() - at)), out.data,
                             out.events);
    out.error = parser.Error();
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TelnetData, IacIsDoubledOnTheWayOutAndSingledOnTheWayIn) {
    // The SE straight after two data IACs is the hard spot. On the wire it follows four IACs, and
    // a parser that lost count of the pairs would read IAC SE, the end of a subnegotiation that
    // never began. Three of the 8 bytes are IAC, so the wire is 11 bytes long.
    const Bytes data{0x00, IAC, 0x41, IAC, IAC, SE, 0x0D, 0x0A};
    Bytes wire;
    AppendData(wire, data);
    EXPECT_EQ(wire, (Bytes{0x00, IAC, IAC, 0x41, IAC, IAC, IAC, IAC, SE, 0x0D, 0x0A}));
    // Split at every place, a doubled IAC cut in half included.
    for (std::size_t step : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(step);
        const Parsed p = Parse(wire, step);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.data, data);  // CR LF and NUL untouched: binary both ways
        EXPECT_TRUE(p.events.empty());
    }
}

// Every command the client sends, as bytes, and the server's answer read back.
TEST(TelnetComPort, CommandsAndAnswers) {
    // value is the plain value before any doubling, wire the full framed command after it.
    struct Case {
        std::uint8_t command;
        Bytes value;
        Bytes wire;
    };
    // Baud rates travel as four bytes, highest first: 115200 is 0x0001C200. The rate 0xFFFF ends
    // in two IACs that become four, and the closing IAC SE makes it five in a row, of which only
    // the last one is a command.
    const Case cases[] = {
        {kSignature, {}, {IAC, SB, 44, 0, IAC, SE}},
        {kSetBaudRate, BaudValue(115200), {IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE}},
        // A rate whose bytes hold an IAC: doubled inside the subnegotiation.
        {kSetBaudRate, BaudValue(0x0000FFFF), {IAC, SB, 44, 1, 0, 0, IAC, IAC, IAC, IAC, IAC, SE}},
        {kSetDataSize, {8}, {IAC, SB, 44, 2, 8, IAC, SE}},
        {kSetParity, {kParityNone}, {IAC, SB, 44, 3, 1, IAC, SE}},
        {kSetStopSize, {kStopOne}, {IAC, SB, 44, 4, 1, IAC, SE}},
        {kSetControl, {kControlNoFlow}, {IAC, SB, 44, 5, 1, IAC, SE}},
        {kSetControl, {kDtrOn}, {IAC, SB, 44, 5, 8, IAC, SE}},
        {kSetControl, {kDtrOff}, {IAC, SB, 44, 5, 9, IAC, SE}},
        {kSetControl, {kRtsOn}, {IAC, SB, 44, 5, 11, IAC, SE}},
        {kSetControl, {kRtsOff}, {IAC, SB, 44, 5, 12, IAC, SE}},
        {kPurgeData, {kPurgeReceive}, {IAC, SB, 44, 12, 1, IAC, SE}},
        {kPurgeData, {kPurgeTransmit}, {IAC, SB, 44, 12, 2, IAC, SE}},
        {kPurgeData, {kPurgeBoth}, {IAC, SB, 44, 12, 3, IAC, SE}},
    };
    for (const Case& c : cases) {
        // The cast makes the trace show a number; a std::uint8_t would print as a character.
        SCOPED_TRACE(int(c.command));
        EXPECT_EQ(ComPort(c.command, c.value), c.wire);
        // The server's answer: the same value under command + 100.
        const Parsed p = Parse(ComPort(c.command + kServerOffset, c.value));
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.events.size(), 1u);
        // The expected payload starts with the command byte and holds the value with IACs single
        // again. The option is not part of it, as the event has its own field for that. For rate
        // 0xFFFF the payload is 101, 0, 0, 0xFF, 0xFF.
        Bytes payload{static_cast<std::uint8_t>(c.command + kServerOffset)};
        payload.insert(payload.end(), c.value.begin(), c.value.end());
        EXPECT_EQ(p.events[0], (Event{Kind::Subnegotiation, 0, kComPort, payload, 0}));
    }
}

// Data and events come out in separate vectors, so the last field of an event records how many
// data bytes came before it. Here the answer follows 0x10 0x11 and gets 2, and the DO follows 0x12
// as well and gets 3. The count runs over all the pieces, not within the current one, or it would
// change with the step.
TEST(TelnetParser, ASubnegotiationSplitAcrossReadsIsOneEventInItsPlaceAmongTheData) {
    const Bytes wire = Cat({{0x10, 0x11},
                            ComPort(kSetBaudRate + kServerOffset, BaudValue(9600)),
                            {0x12},
                            Negotiation(DO, kComPort),
                            {0x13}});
    // A step of k puts the first cut after byte k, so each inner boundary of the wire is cut at
    // least once, between an IAC and its command too. The last step is the whole wire uncut.
    for (std::size_t step = 1; step <= wire.size(); ++step) {
        SCOPED_TRACE(step);
        const Parsed p = Parse(wire, step);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.data, (Bytes{0x10, 0x11, 0x12, 0x13}));
        ASSERT_EQ(p.events.size(), 2u);
        EXPECT_EQ(p.events[0],
                  (Event{Kind::Subnegotiation, 0, kComPort, {101, 0x00, 0x00, 0x25, 0x80}, 2}));
        EXPECT_EQ(p.events[1], (Event{Kind::Negotiation, DO, kComPort, {}, 3}));
    }
}

TEST(TelnetParser, NegotiationsAndCommandsWithoutMeaningForUs) {
    // A refusal is an event like any other; the link decides what it means.
    const Parsed p = Parse(Cat({Negotiation(DONT, kComPort),
                                Negotiation(WONT, kBinary),
                                {IAC, NOP, 0x55, IAC, GA, IAC, DM}}));
    ASSERT_TRUE(p.ok);
    // NOP, GA and DM are swallowed whole: they leave neither a data byte nor an event, and the
    // 0x55 between them still gets through.
    EXPECT_EQ(p.data, Bytes{0x55});
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0].verb, DONT);
    EXPECT_EQ(p.events[0].option, kComPort);
    EXPECT_EQ(p.events[1].verb, WONT);
    EXPECT_EQ(p.events[1].option, kBinary);
}

TEST(TelnetParser, GarbageIsRefusedWithAReasonAndNothingAfterItIsTaken) {
    Bytes huge{IAC, SB, kComPort};
    // One byte over the limit, and no IAC SE behind it. The refusal has to come while the
    // subnegotiation is still open, so a peer that never ends one cannot make the parser collect
    // without bound.
    huge.resize(huge.size() + kMaxSubnegotiation + 1, 0x41);
    Bytes hugeOfIacs{IAC, SB, kComPort};
    // The loop runs kMaxSubnegotiation + 1 times, and each pair counts as one payload byte. This
    // takes the unescaping path past the same limit that plain bytes meet above.
    for (std::size_t i = 0; i <= kMaxSubnegotiation; ++i)
        hugeOfIacs.insert(hugeOfIacs.end(), {IAC, IAC});
    struct Case {
        const char* name;
        Bytes wire;
        std::string error;
    };
    const Case cases[] = {
        {"not a command after IAC", {0x41, IAC, 0x41, 0x42}, "0x41 after IAC is not a command"},
        {"end without a start", {IAC, SE}, "end of subnegotiation without its start"},
        {"broken subnegotiation", {IAC, SB, kComPort, 1, IAC, 0x42}, "broken by IAC 0x42"},
        {"oversized subnegotiation", huge, "longer than 256 bytes"},
        {"oversized of doubled IACs", hugeOfIacs, "longer than 256 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the parser directly instead of Parse(), because the same object must be fed again
        // after it has failed.
        Parser parser;
        Bytes data;
        std::vector<Event> events;
        EXPECT_FALSE(parser.Feed(c.wire, data, events));
        EXPECT_NE(parser.Error().find(c.error), std::string::npos) << parser.Error();
        EXPECT_TRUE(events.empty());
        // Failed for good: good bytes after it are not taken either.
        const std::size_t before = data.size();
        EXPECT_FALSE(parser.Feed(Bytes{0x30, 0x31}, data, events));
        // Compared with the earlier size, not with zero, because data ahead of the bad byte, such
        // as the 0x41 in the first case, may have been delivered already.
        EXPECT_EQ(data.size(), before);
    }
}

TEST(PortEntry, TheOneLineNamesHostAndPortOrSaysWhyNot) {
    struct Case {
        const char* text;
        std::optional<NetAddress> address;
        const char* error;  // a part of the reason
    };
    // One line end, LF or CR LF, is tolerated, but a second line is refused. An IPv6 host needs
    // brackets to keep its colons apart from the port's, and they are stripped from the stored
    // host. The port has to be a number as a whole, so 70x is refused like 65536 instead of being
    // cut to 70.
    const Case cases[] = {
        {"rfc2217://127.0.0.1:7001", NetAddress{"127.0.0.1", 7001}, ""},
        {"rfc2217://amp-shack.local:2217\n", NetAddress{"amp-shack.local", 2217}, ""},
        {"rfc2217://[::1]:65535\r\n", NetAddress{"::1", 65535}, ""},
        {"", std::nullopt, "empty"},
        {"\n", std::nullopt, "empty"},
        {"rfc2217://a:1\nrfc2217://b:2\n", std::nullopt, "more than one line"},
        {"/dev/ttyUSB0", std::nullopt, "does not begin with rfc2217://"},
        {"telnet://host:23", std::nullopt, "does not begin with rfc2217://"},
        {"rfc2217://host", std::nullopt, "no port"},
        {"rfc2217://host:", std::nullopt, "no port"},
        {"rfc2217://:7001", std::nullopt, "no host"},
        {"rfc2217://host:0", std::nullopt, "from 1 to 65535"},
        {"rfc2217://host:65536", std::nullopt, "from 1 to 65535"},
        {"rfc2217://host:70x", std::nullopt, "from 1 to 65535"},
        {"rfc2217://bad host:7001", std::nullopt, "no host name or address"},
        {"rfc2217://[::1:7001", std::nullopt, "without its ']'"},
        {"rfc2217://[::1]7001", std::nullopt, "no port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NetAddressParse p = ParseRfc2217Entry(c.text);
        EXPECT_EQ(p.address, c.address);
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        // Address and reason exclude each other: an accepted entry has no reason, and a refused
        // one must give one.
        EXPECT_EQ(p.address.has_value(), p.error.empty());
    }
    // Text() puts back the brackets that parsing removed, while a dotted address stays bare.
    EXPECT_EQ((NetAddress{"::1", 2217}).Text(), "[::1]:2217");
    EXPECT_EQ((NetAddress{"127.0.0.7", 2217}).Text(), "127.0.0.7:2217");
}

}  // namespace
}  // namespace linamp::telnet
