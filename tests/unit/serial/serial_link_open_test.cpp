/*
 * Drives SerialLink::Open against ports that cannot be used and one that can, and checks the
 * status, the stored failure and the notes handed to the constructor's callback. COM numbers
 * resolve through the temporary config home, so the entries made there beforehand decide what Open
 * meets. A failure is told once per cause however often Open is repeated, and a success clears
 * that memory. A link that was not opened must refuse its I/O and line calls.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "ChildHolding.h"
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
        // A new link for each number keeps one failure from affecting the next; it is built
        // without a callback, so Open must also cope with having nobody to tell.
        SerialLink link;
        link.SetComPort(c.n);
        EXPECT_EQ(link.Open(), status::InvalidHandle) << c.why;
        EXPECT_FALSE(link.IsOpen()) << c.why;
    }
}

TEST_F(SerialLinkOpenTest, AFailedOpenSaysWhyOncePerCause) {
    test::PortCases ports(home_);
    std::ofstream(home_.Ports() / "com11").put('x');
    // Another process with the port open and no lock file: it would split the
    // replies, and our open would drive the lines under it.
    test::PtyPeer shared;
    home_.Link(12, shared.SlavePath());
    test::ChildHolding rival(shared.SlavePath());
    std::vector<std::string> notes;
    SerialLink link([&](const std::string& text) { notes.push_back(text); });
    link.SetLockDirectory(ports.LockDir().string());
    // Resolved up front because the expected texts name the device path and not the COM number;
    // value() throws if a number has no entry.
    const std::string missing = ComDevicePath(test::PortCases::kMissing).value();
    const std::string locked = ComDevicePath(test::PortCases::kInUse).value();
    const std::string me = "PID " + std::to_string(::getpid()) + " (";
    const std::string closeIt = "close that program, then connect again";
    const struct {
        int n;
        std::string reason;  // begins so
        std::string mend;
    } cases[] = {
        {150, "COM150 has no device",
         "a link named com150 in " + home_.Ports().string() + " gives it one"},
        {test::PortCases::kMissing, missing + ": no such device",
         "plug the serial adapter in, or choose another COM port"},
        {11, home_.Ports().string() + "/com11: not a terminal device", "choose another COM port"},
        {test::PortCases::kInUse, locked + ": in use by " + me, closeIt},
        {12, shared.SlavePath() + ": in use by PID " + std::to_string(rival.pid()), closeIt},
    };
    // Runs beside notes.size(): three attempts on each of five causes must leave five notes, not
    // fifteen.
    std::size_t told = 0;
    for (const auto& c : cases) {
        link.SetComPort(c.n);
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(link.Open(), status::InvalidHandle);
        const OpenFailure why = link.LastOpenFailure();
        EXPECT_TRUE(why.reason.starts_with(c.reason)) << why.reason;
        EXPECT_EQ(why.mend, c.mend) << c.reason;
        if (c.n == test::PortCases::kInUse) {
            EXPECT_NE(why.reason.find("(its lock file " + ports.LockDir().string()),
                      std::string::npos)
                << why.reason;
        }
        ASSERT_EQ(notes.size(), ++told) << c.reason;
        EXPECT_EQ(notes.back(), OneLine(why));
    }
    {
        // A refused pty must not stay exclusive: it would refuse every later opener but root.
        const int fd = ::open(ComDevicePath(test::PortCases::kInUse)->c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // Starts at -1 so that the 0 checked below must have come from the ioctl.
        int exclusive = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }

    link.SetComPort(test::PortCases::kFound);
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_FALSE(link.LastOpenFailure().Known());
    link.Close();
    EXPECT_EQ(notes.size(), told);
    // This cause was already told in the loop above; only the successful Open in between makes it
    // new again, taking the count from five to six.
    link.SetComPort(test::PortCases::kInUse);
    EXPECT_EQ(link.Open(), status::InvalidHandle);
    EXPECT_EQ(notes.size(), told + 1) << "a cause told before the last success is told again";
}

TEST_F(SerialLinkOpenTest, EveryOperationOnANeverOpenedLinkFails) {
    SerialLink link;
    std::uint8_t buf[4] = {1, 2, 3, 4};
    // 99 is a marker: a failing Read or Write has to store 0 itself, or a caller would count bytes
    // that were not moved.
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
    // No result is looked at here: the check is that both calls come back on a link that was not
    // opened and leave it closed.
    link.CyclePort();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace linamp
