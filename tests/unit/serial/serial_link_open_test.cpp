#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "PortCases.h"
#include "TempConfigHome.h"
#include "link/serial/ComPorts.h"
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

TEST_F(SerialLinkOpenTest, AFailedOpenSaysWhyOncePerCause) {
    test::PortCases ports(home_);
    std::ofstream(home_.Ports() / "com11").put('x');
    std::vector<std::string> notes;
    SerialLink link([&](const std::string& text) { notes.push_back(text); });
    link.SetLockDirectory(ports.LockDir().string());
    const std::string inUse = "is in use by PID " + std::to_string(::getpid()) +
                              " (its lock file " + ports.LockDir().string();
    const struct {
        int n;
        std::string has;
    } cases[] = {
        {150, "COM150 has no device; a link named com150 in " + home_.Ports().string()},
        {test::PortCases::kMissing, "No such file or directory"},
        {11, "not a terminal device"},
        {test::PortCases::kInUse, inUse},
    };
    std::size_t told = 0;
    for (const auto& c : cases) {
        link.SetComPort(c.n);
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(link.Open(), status::InvalidHandle);
        ASSERT_EQ(notes.size(), ++told) << c.has;
        EXPECT_NE(notes.back().find(c.has), std::string::npos) << notes.back();
    }
    {
        // A refused pty must not stay exclusive: it would refuse every later opener but root.
        const int fd = ::open(ComDevicePath(test::PortCases::kInUse)->c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        int exclusive = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }

    link.SetComPort(test::PortCases::kFound);
    ASSERT_EQ(link.Open(), status::Ok);
    link.Close();
    EXPECT_EQ(notes.size(), told);
    link.SetComPort(test::PortCases::kInUse);
    EXPECT_EQ(link.Open(), status::InvalidHandle);
    EXPECT_EQ(notes.size(), told + 1) << "a cause told before the last success is told again";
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
