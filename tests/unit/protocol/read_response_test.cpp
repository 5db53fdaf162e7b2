/*
 * Runs the reading side of FrameIo against a scripted link that holds the bytes a device would
 * send. A test queues bytes with Feed or FeedChunks, may make driver reads fail after a given
 * number of good ones, and then calls a read method. A missing header counts as no answer, damage
 * after it as a malformed response, and a failing driver read usually raises FT_Exception. Which
 * reads raise depends on the program profile, so some tests run under both.
 */
#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "exchange/FrameIo.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScriptedLink;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kHeader{0xAA, 0xAA, 0xAA};
// 362 as 0x016A, low byte first, followed by its complement. The length counts the kind and status
// bytes as well as the 360 data bytes.
const Bytes kLength362{0x6A, 0x01, 0x95, 0xFE};

struct Fixture {
    // io is built from link and checker, and members are initialised in the order they are
    // declared, so io has to stay below both.
    explicit Fixture(const ProgramProfile& p = UsbProfile()) : checker(p), io(link, checker) {}
    ScriptedLink link;
    StatusChecker checker;
    FrameIo io;
    ScreenFrame frame;
};

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct ResponseCase {
    const char* name;
    Bytes wire;
    ResponseOutcome outcome;
};

class ReadResponseTable : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ReadResponseTable, ClassifiesTheWire) {
    for (const ProgramProfile* profile : {&UsbProfile(), &SerialProfile()}) {
        // A new fixture for each profile, so bytes left unread by the first run cannot reach the
        // second.
        Fixture f(*profile);
        f.link.Feed(GetParam().wire);
        EXPECT_EQ(f.io.ReadResponse(f.frame), GetParam().outcome) << profile->programName;
    }
}

Bytes Good(std::uint8_t status, std::uint8_t fill) { return BuildResponseFrame(status, Bytes(360, fill)); }

// Takes its own copy of the frame, so a good one can be spoiled in a single place: offset 5 is the
// low byte of the length's complement, offset 7 the kind.
Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

// The outcome depends on where the wire breaks: only a bad or incomplete header is NoAnswer,
// anything later is Malformed. The bad lengths carry correct complements, so it is their range
// that gets them refused. Lengths 0 and 1 cannot even cover kind and status, and 4099 would mean
// 4097 data bytes, one too many.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ReadResponseTable,
    ::testing::Values(
        ResponseCase{"zeros", Concat({kHeader, kLength362, {0x01, 0xFF}, Bytes(360, 0), {0x00, 0x01}}),
                     ResponseOutcome::Complete},
        ResponseCase{"checksum_swapped",
                     Concat({kHeader, kLength362, {0x01, 0xFF}, Bytes(360, 0), {0x01, 0x00}}),
                     ResponseOutcome::Malformed},
        ResponseCase{"checksum_wraps", Concat({kHeader, kLength362, {0x01, 0xFF}, Bytes(360, 0xFF), {0x98, 0x67}}),
                     ResponseOutcome::Complete},
        ResponseCase{"bad_header", Bytes{0xAA, 0xAA, 0x55}, ResponseOutcome::NoAnswer},
        ResponseCase{"two_header_bytes", Bytes{0xAA, 0xAA}, ResponseOutcome::NoAnswer},
        ResponseCase{"silence", Bytes{}, ResponseOutcome::NoAnswer},
        ResponseCase{"length_check_off", WithByte(Good(0xFF, 0), 5, 0x94), ResponseOutcome::Malformed},
        ResponseCase{"kind_02", WithByte(Good(0xFF, 0), 7, 0x02), ResponseOutcome::Malformed},
        ResponseCase{"short_length", Concat({kHeader, {0x6A}}), ResponseOutcome::Malformed},
        ResponseCase{"no_status", Concat({kHeader, kLength362, {0x01}}), ResponseOutcome::Malformed},
        ResponseCase{"short_data", Concat({kHeader, kLength362, {0x01, 0xFF}, Bytes(200, 0)}),
                     ResponseOutcome::Malformed},
        ResponseCase{"no_checksum", Concat({kHeader, kLength362, {0x01, 0xFF}, Bytes(360, 0), {0x00}}),
                     ResponseOutcome::Malformed},
        // Lengths that do not fit the receive buffer are refused before the data read.
        ResponseCase{"length_1", Concat({kHeader, {0x01, 0x00, 0xFE, 0xFF}, {0x01, 0xFF}, Bytes(20, 0)}),
                     ResponseOutcome::Malformed},
        ResponseCase{"length_0", Concat({kHeader, {0x00, 0x00, 0xFF, 0xFF}, {0x01, 0xFF}}),
                     ResponseOutcome::Malformed},
        ResponseCase{"length_4099", Concat({kHeader, {0x03, 0x10, 0xFC, 0xEF}, {0x01, 0xFF}, Bytes(4097, 0)}),
                     ResponseOutcome::Malformed},
        ResponseCase{"length_ffff", Concat({kHeader, {0xFF, 0xFF, 0x00, 0x00}, {0x01, 0xFF}}),
                     ResponseOutcome::Malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadResponse, LargestBlockThatFitsIsAccepted) {
    Fixture f;
    // 4096 data bytes make the length 4098, the highest accepted. Index 4095 is the last byte they
    // fill.
    f.link.Feed(BuildResponseFrame(0x12, Bytes(4096, 0x5A)));
    EXPECT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Complete);
    EXPECT_EQ(f.frame.ReceiveBuffer[4095], 0x5A);
}

TEST(ReadResponse, OversizedLengthReadsNothingPastTheFields) {
    Fixture f;
    f.link.Feed(Concat({kHeader, {0xFF, 0xFF, 0x00, 0x00}, {0x01, 0xFF}, Bytes(100, 0x33)}));
    EXPECT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Malformed);
    // Header, both length fields, kind and status are gone, 9 bytes in all. The 100 behind them
    // stay because no data read was started.
    EXPECT_EQ(f.link.PendingInput(), 100u);  // left for the next purge
}

TEST(ReadResponse, FillsTheFrameAndStatus) {
    Fixture f;
    Bytes data(360);
    // The values wrap at 256 and differ between neighbours, so an index that is off by one shows
    // up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    f.link.Feed(BuildResponseFrame(0xFE, data));
    ASSERT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Complete);
    EXPECT_EQ(f.frame.StatusByte, 0xFE);
    // A row is 40 characters, so (1, 2) is byte 40 + 2 = 42. The attributes start at byte 320,
    // which puts number 3 at 323.
    EXPECT_EQ(f.frame.Character(1, 2), data[42]);
    EXPECT_EQ(f.frame.Attribute(3), data[323]);
}

TEST(ReadResponse, ShortFrameReplacesOnlyItsOwnBytes) {
    Fixture f;
    f.link.Feed(BuildResponseFrame(0xFF, Bytes(360, 0x11)));
    ASSERT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Complete);
    f.link.Feed(BuildResponseFrame(0xFF, Bytes(100, 0x22)));  // L = 102
    ASSERT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Complete);
    // 100 new bytes end at index 99. From 100 on the buffer still holds the previous response, so
    // its content alone does not tell how much is fresh.
    EXPECT_EQ(f.frame.ReceiveBuffer[99], 0x22);
    EXPECT_EQ(f.frame.ReceiveBuffer[100], 0x11);
    EXPECT_EQ(f.frame.ReceiveBuffer[359], 0x11);
}

TEST(ReadResponse, ArrivesInAnyChunking) {
    const Bytes wire = Good(0xF8, 0x41);
    // The frame has 371 bytes, so a chunk of 370 leaves the second checksum byte to arrive alone.
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 370u}) {
        Fixture f;
        std::vector<Bytes> chunks;
        for (std::size_t i = 0; i < wire.size(); i += chunk)
            chunks.emplace_back(wire.begin() + i, wire.begin() + std::min(wire.size(), i + chunk));
        f.link.FeedChunks(chunks);
        EXPECT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Complete) << chunk;
    }
}

TEST(ReadResponse, LinkFailureRaisesWithTheSiteOfTheFailingRead) {
    struct Case {
        const ProgramProfile* profile;
        int readsBefore;  // driver reads that succeed first
        const char* expected;
    };
    // The whole good frame is queued, so a raised error can only come from the failing driver
    // read, not from missing bytes.
    const Bytes wire = Good(0xFF, 0);
    // The number in the message tells which read failed. Five good reads and then a failure raise
    // on serial, while the next test shows that USB takes the same failure quietly.
    for (const Case c : {Case{&UsbProfile(), 0, "FATAL ERROR ON USB LINK...  #[1141]"},
                         Case{&UsbProfile(), 4, "FATAL ERROR ON USB LINK...  #[1154]"},
                         Case{&SerialProfile(), 1, "FATAL ERROR ON SERIAL LINK...  #[2153]"},
                         Case{&SerialProfile(), 5, "FATAL ERROR ON SERIAL LINK...  #[2166]"}}) {
        Fixture f(*c.profile);
        f.link.Feed(wire);
        f.link.FailReads(status::IoError, c.readsBefore);
        try {
            f.io.ReadResponse(f.frame);
            ADD_FAILURE() << "no exception";
        } catch (const FT_Exception& e) {
            EXPECT_STREQ(e.what(), c.expected);
        }
    }
}

TEST(ReadResponse, UsbDataReadFailureIsAShortCount) {
    Fixture f(UsbProfile());
    f.link.Feed(Good(0xFF, 0));
    // The sixth read, for the data, fails. It counts as too few bytes, so the frame is malformed
    // and nothing is thrown.
    f.link.FailReads(status::IoError, 5);  // header, L, ~L, kind, status succeed
    EXPECT_EQ(f.io.ReadResponse(f.frame), ResponseOutcome::Malformed);
}

TEST(ReadAckConfirm, WorkedExamples) {
    struct AckCase {
        Bytes wire;
        bool ok;
    };
    // All six bytes must arrive, and the last must repeat the 0x06.
    for (const AckCase& c : {AckCase{{0x55, 0x55, 0x55, 0x01, 0x06, 0x06}, true},
                            AckCase{{0x55, 0x55, 0x55, 0x01, 0x06, 0x07}, false},
                            AckCase{{0x55, 0x55, 0x55, 0x01, 0x06}, false}}) {
        Fixture f;
        f.link.Feed(c.wire);
        EXPECT_EQ(f.io.ReadAck(), c.ok);
    }
    struct ConfirmCase {
        Bytes wire;
        bool ok;
    };
    // Only bytes 4 to 7 are compared, low byte first: 78 56 34 12 is 0x12345678. The bytes around
    // them may differ, but they must be there: eight bytes are not enough.
    for (const ConfirmCase& c : {ConfirmCase{{1, 2, 3, 4, 0x78, 0x56, 0x34, 0x12, 9}, true},
                                ConfirmCase{{0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0}, true},
                                ConfirmCase{{0, 0, 0, 0, 0x79, 0x56, 0x34, 0x12, 0}, false},
                                ConfirmCase{{0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}, false}}) {
        Fixture f;
        f.link.Feed(c.wire);
        EXPECT_EQ(f.io.ReadConfirm(0x12345678), c.ok);
    }
}

TEST(ReadAck, FailingReadRaisesOnUsbAndIsFalseOnSerial) {
    Fixture usb(UsbProfile());
    usb.link.FailReads(status::IoError);
    EXPECT_THROW(usb.io.ReadAck(), FT_Exception);
    Fixture serial(SerialProfile());
    serial.link.FailReads(status::IoError);
    // On serial, a false result may mean a failed read as well as a wrong answer.
    EXPECT_FALSE(serial.io.ReadAck());
    // ReadConfirm checks in both programs.
    serial.link.FailReads(status::IoError);
    EXPECT_THROW(serial.io.ReadConfirm(0), FT_Exception);
}

TEST(DrainInput, UsbReadsUntilEmptySerialPurgesOnce) {
    Fixture usb(UsbProfile());
    usb.link.FeedChunks({Bytes(700, 1), Bytes(10, 2)});
    usb.io.DrainInput();
    EXPECT_EQ(usb.link.PendingInput(), 0u);
    int reads = 0;
    for (const auto& c : usb.link.Calls()) reads += c.op == "Read";
    // Each bracket is one request for up to 512 bytes, made of driver reads until it is full or
    // one comes back empty. 700 bytes give 512, then 188 and the 10 of the next chunk. Only a
    // request that brings nothing ends the drain.
    EXPECT_EQ(reads, 5);  // [512] [188, 10, empty] [empty]

    Fixture serial(SerialProfile());
    serial.io.DrainInput();
    const auto calls = serial.link.Calls();
    // Serial does not read at all: its only call drops both directions at once.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "Purge");
    EXPECT_EQ(calls[0].arg, PurgeBoth);
}

TEST(SendCommand, OneWriteOfSixBytesEvenOnAClosedLink) {
    Fixture f;
    f.io.SendCommand(101);
    f.link.Close();
    // A closed link does not stop the write from being handed over, as the second recorded write
    // shows.
    EXPECT_NO_THROW(f.io.SendCommand(10));
    const auto writes = f.link.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x55, 0x55, 0x55, 0x01, 0x65, 0x65}));
    EXPECT_EQ(writes[1], (Bytes{0x55, 0x55, 0x55, 0x01, 0x0A, 0x0A}));
}

}  // namespace
}  // namespace linamp
