#include <gtest/gtest.h>

#include <fstream>

#include "TempConfigHome.h"
#include "link/serial/SerialLink.h"

namespace linamp {
namespace {

class SerialLinkOpenTest : public ::testing::Test {
protected:
    test::TempConfigHome home_;
};

TEST_F(SerialLinkOpenTest, OpenFailsWithStatusOneWithoutAUsablePort) {
    std::ofstream(home_.Ports() / "com11").put('x');  // exists, but is no terminal
    home_.Link(12, home_.Root() / "gone");
    const struct {
        int n;
        const char* why;
    } cases[] = {
        {0, "no port chosen"},
        {150, "number without a device"},
        {12, "link to nothing"},
        {11, "not a terminal"},
    };
    for (const auto& c : cases) {
        SerialLink link;
        link.SetComPort(c.n);
        EXPECT_EQ(link.Open(), status::InvalidHandle) << c.why;
        EXPECT_FALSE(link.IsOpen()) << c.why;
    }
}

TEST_F(SerialLinkOpenTest, EveryOperationOnANeverOpenedLinkFails) {
    SerialLink link;
    std::uint8_t buf[4] = {1, 2, 3, 4};
    std::uint32_t count = 99;
    EXPECT_EQ(link.Read(buf, 4, count), status::InvalidHandle);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(link.Write(buf, 4, count), status::InvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(link.Purge(PurgeBoth), status::InvalidHandle);
    EXPECT_EQ(link.SetDtr(), status::InvalidHandle);
    EXPECT_EQ(link.ClearDtr(), status::InvalidHandle);
    EXPECT_EQ(link.SetRts(), status::InvalidHandle);
    EXPECT_EQ(link.ClearRts(), status::InvalidHandle);
    EXPECT_EQ(link.SetTimeouts(3000, 3000), status::NotSupported);
    link.CyclePort();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace linamp
