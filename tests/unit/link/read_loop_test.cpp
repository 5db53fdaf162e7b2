#include <gtest/gtest.h>

#include "ScriptedLink.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScriptedLink;

TEST(FullLengthRead, AddsUpPiecesAndStopsOnAnEmptyDriverRead) {
    struct Case {
        std::vector<Bytes> chunks;
        std::uint32_t want;
        std::uint32_t total;
        int driverReads;
    };
    const Case cases[] = {
        {{Bytes(4, 1), Bytes(5, 2)}, 9, 9, 2},           // 4 then 5
        {{Bytes(2, 1), Bytes{}, Bytes(4, 2)}, 6, 2, 2},  // 2, then a read that delivers nothing
        {{}, 3, 0, 1},                                   // silence
        {{Bytes(10, 1)}, 3, 3, 1},                       // more than wanted stays for later
        {{Bytes(1, 1), Bytes(1, 2), Bytes(1, 3)}, 3, 3, 3},
    };
    for (const auto& c : cases) {
        ScriptedLink link;
        link.FeedChunks(c.chunks);
        Bytes buf(c.want + 8, 0xEE);
        std::uint32_t total = 99;
        EXPECT_EQ(link.Read(buf.data(), c.want, total), status::Ok);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(static_cast<int>(link.Calls().size()), c.driverReads);
        EXPECT_EQ(buf[c.want], 0xEE) << "wrote past the request";
    }
}

TEST(FullLengthRead, FailingDriverReadReportsItsStatusAndTheTotalSoFar) {
    ScriptedLink link;
    link.FeedChunks({Bytes(2, 1), Bytes(2, 2)});
    link.FailReads(status::IoError, 1);
    Bytes buf(6);
    std::uint32_t total = 0;
    EXPECT_EQ(link.Read(buf.data(), 6, total), status::IoError);
    EXPECT_EQ(total, 2u);
}

TEST(CancelIo, NestedStopsKeepIoCutUntilTheOuterOneResumes) {
    // One stop cancels; a second stop, served while the first waits for its
    // threads, cancels and resumes. The first one's threads must stay cut.
    ScriptedLink link;
    link.Feed({7});
    Bytes buf(1);
    std::uint32_t total = 0;
    link.CancelIo();
    { IoCancel inner(link); }
    EXPECT_TRUE(link.IoCancelled());
    EXPECT_EQ(link.Read(buf.data(), 1, total), status::Cancelled);
    EXPECT_EQ(total, 0u);

    link.ResumeIo();
    EXPECT_FALSE(link.IoCancelled());
    EXPECT_EQ(link.Read(buf.data(), 1, total), status::Ok);
    EXPECT_EQ(total, 1u);
    link.ResumeIo();  // one too many is no cancel the other way round
    EXPECT_FALSE(link.IoCancelled());
}

TEST(DeviceLink, SetTimeoutsIsNotSupportedUnlessALinkOffersIt) {
    ScriptedLink link;
    EXPECT_EQ(link.SetTimeouts(3000, 3000), status::NotSupported);
}

}  // namespace
}  // namespace linamp
