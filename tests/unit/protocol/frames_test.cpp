/*
 * Compares the frames that the builders in Frames.h produce, byte by byte, with worked examples.
 * The frames share one pattern: three lead bytes, a count or length, the content and a sum over
 * the content. Multi-byte numbers go low byte first.
 */
#include <gtest/gtest.h>

#include "protocol/Frames.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CommandFrame, CarriesTheCodeTwice) {
    EXPECT_EQ(Bytes(kQueryFrame.begin(), kQueryFrame.end()),
              (Bytes{0x55, 0x55, 0x55, 0x01, 0x80, 0x80}));
    // 101 is 0x65. The sum over a single byte is that byte, which is why the code shows up twice.
    const auto normal = MakeCommandFrame(101);
    EXPECT_EQ(Bytes(normal.begin(), normal.end()), (Bytes{0x55, 0x55, 0x55, 0x01, 0x65, 0x65}));
}

TEST(ResponseFrame, FullScreenLayoutAndChecksums) {
    struct Case {
        std::uint8_t status;
        std::uint8_t fill;
        std::uint8_t sumLow, sumHigh;
    };
    // 1 + 0xFF = 0x0100; 1 + 255 + 360 * 255 = 92056, which wraps to 0x6798.
    for (const Case c : {Case{0xFF, 0x00, 0x00, 0x01}, Case{0xFF, 0xFF, 0x98, 0x67}}) {
        // The length 0x016A is 362: kind, status and 360 data bytes. 0x95 0xFE is its complement
        // 0xFE95.
        const Bytes data(360, c.fill);
        const Bytes frame = BuildResponseFrame(c.status, data);
        ASSERT_EQ(frame.size(), kFullResponseSize);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
                  (Bytes{0xAA, 0xAA, 0xAA, 0x6A, 0x01, 0x95, 0xFE, 0x01, c.status}));
        EXPECT_EQ(frame[369], c.sumLow);
        EXPECT_EQ(frame[370], c.sumHigh);
    }
}

TEST(StatusByte, FirmwareUpdatePermissionIgnoresBitsOneAndTwo) {
    struct Case {
        std::uint8_t status;
        bool allowed;
    };
    // Bits 3 to 7 must be set and bit 0 clear. 0xF9 fails on bit 0, 0xE8 on bit 4 and 0x78 on bit
    // 7.
    for (const Case c : {Case{0xF8, true}, Case{0xFE, true}, Case{0xFA, true}, Case{0xFC, true},
                         Case{0xF9, false}, Case{0xE8, false}, Case{0x78, false}, Case{0xFF, false}}) {
        EXPECT_EQ(FirmwareUpdateAllowed(c.status), c.allowed) << std::hex << int(c.status);
    }
    EXPECT_EQ(LampBits(0xFE), 0x01);
}

TEST(FirmwareFrames, HeaderDataConfirmAndIdentification) {
    // 0xC0 + 0x41 is 0x101, and only the low byte 0x01 is sent.
    const auto header = MakeBlockHeader(0x41);
    EXPECT_EQ(Bytes(header.begin(), header.end()),
              (Bytes{0x55, 0x55, 0x55, 0x02, 0xC0, 0x41, 0x01}));

    std::array<std::uint8_t, kPackageBlockDataSize> ff{};
    ff.fill(0xFF);
    const Bytes data = MakeBlockData(ff);
    ASSERT_EQ(data.size(), 4101u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{0x55, 0x55, 0x55, 0x00}));
    EXPECT_EQ(data.back(), 0x00);  // 4096 * 0xFF mod 256

    // 1044480 is 0x000FF000.
    const auto confirm = MakeConfirmFrame(1044480);
    EXPECT_EQ(Bytes(confirm.begin() + 4, confirm.begin() + 8), (Bytes{0x00, 0xF0, 0x0F, 0x00}));

    // 0xFD is the complement of the count 2, and the sum covers just the two content bytes: 0x02 +
    // 0xF0 = 0xF2.
    const auto ident = MakeIdentificationReply(0xF0);
    EXPECT_EQ(Bytes(ident.begin(), ident.end()),
              (Bytes{0xAA, 0xAA, 0xAA, 0x02, 0xFD, 0x02, 0xF0, 0xF2}));
}

}  // namespace
}  // namespace linamp
