#include <gtest/gtest.h>

#include <fstream>

#include "TempConfigHome.h"
#include "link/serial/ComLink.h"
#include "link/serial/ComPorts.h"

namespace linamp {
namespace {

namespace fs = std::filesystem;

class ComPortsTest : public ::testing::Test {
protected:
    test::TempConfigHome home_;
};

TEST_F(ComPortsTest, NumbersMapOntoTheThreeDeviceFamilies) {
    const struct {
        int n;
        const char* path;  // nullptr: no device
    } cases[] = {
        {-1, nullptr},         {0, nullptr},         {1, "/dev/ttyS0"},     {15, "/dev/ttyS14"},
        {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"}, {97, nullptr},        {256, nullptr},
    };
    for (const auto& c : cases) {
        const auto path = ComDevicePath(c.n);
        if (c.path) {
            ASSERT_TRUE(path.has_value()) << "COM" << c.n;
            EXPECT_EQ(*path, c.path) << "COM" << c.n;
        } else {
            EXPECT_FALSE(path.has_value()) << "COM" << c.n << " -> " << path.value_or("");
        }
    }
}

TEST_F(ComPortsTest, OperatorEntryInThePortsDirectoryWins) {
    const fs::path device = home_.Root() / "device";
    std::ofstream(device).put('x');
    home_.Link(5, device);                           // overrides /dev/ttyS4
    home_.Link(200, device);                         // gives an unmapped number a device
    std::ofstream(home_.Ports() / "COM6").put('x');  // upper case is not ours
    std::ofstream(home_.Ports() / "com8").put('x');  // a plain file counts too
    const fs::path dangling = home_.Link(7, home_.Root() / "gone");

    const std::string target = fs::canonical(device).string();
    EXPECT_EQ(ComDevicePath(5), target);
    EXPECT_EQ(ComDevicePath(200), target);
    EXPECT_EQ(ComDevicePath(6), "/dev/ttyS5");
    EXPECT_EQ(ComDevicePath(8), fs::canonical(home_.Ports() / "com8").string());
    // A broken link still claims its number: the open then fails instead of
    // silently reaching another device.
    EXPECT_EQ(ComDevicePath(7), dangling.string());
    EXPECT_EQ(ComDevicePath(0), std::nullopt);
}

TEST_F(ComPortsTest, PortsDirectoryFollowsXdgConfigHomeThenHomeAsBytes) {
    EXPECT_EQ(PortsDirectory(), home_.Ports().string());

    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/op", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);  // empty counts as unset
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/Kavro/ports");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/Kavro/ports");
    // Relative is invalid, as for the settings file beside it.
    ::setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/Kavro/ports");
    // As the system gives it, UTF-8 or not.
    ::setenv("XDG_CONFIG_HOME", "/cfg/caf\xe9", 1);
    EXPECT_EQ(PortsDirectory(), "/cfg/caf\xe9/Kavro/ports");
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace linamp

namespace linamp {
namespace {

// A regular file comN names a port on the network; COM numbers and links to
// devices stay as they were.
TEST(NetworkPortEntry, AFileNamesAnRfc2217PortAndABadLineSaysWhy) {
    test::TempConfigHome home;
    std::ofstream(home.Ports() / "com3") << "rfc2217://127.0.0.1:1\n";
    std::ofstream(home.Ports() / "com4") << "127.0.0.1:7001\n";
    std::ofstream(home.Ports() / "com5") << std::string(2000, 'r');
    const fs::path device = home.Root() / "device";
    std::ofstream(device).put('x');
    home.Link(6, device);

    const auto good = ComNetworkEntry(3);
    ASSERT_TRUE(good && good->address);
    EXPECT_EQ(*good->address, (NetAddress{"127.0.0.1", 1}));
    EXPECT_EQ(ComNetworkEntry(6), std::nullopt);  // a link to a device node is no network port
    EXPECT_EQ(ComNetworkEntry(7), std::nullopt);  // nothing there: /dev/ttyS6
    EXPECT_EQ(ComNetworkEntry(5)->error, "too large for one line rfc2217://HOST:PORT");

    struct Case {
        int com;
        std::string reason;
    };
    const Case cases[] = {
        {4, (home.Ports() / "com4").string() + ": the line does not begin with rfc2217://"},
        {5, (home.Ports() / "com5").string() + ": too large for one line rfc2217://HOST:PORT"},
        // Port 1 on loopback: nobody listens there.
        {3, "127.0.0.1:1: connection refused"},
    };
    std::vector<std::string> notes;
    ComLink link([&](const std::string& text) { notes.push_back(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        link.SetComPort(c.com);
        for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(link.Open(), status::InvalidHandle);
        EXPECT_EQ(link.LastOpenFailure().reason, c.reason);
        EXPECT_FALSE(link.LastOpenFailure().mend.empty());
        EXPECT_TRUE(link.OnNetwork());
        EXPECT_FALSE(link.IsOpen());
    }
    EXPECT_EQ(notes.size(), 3u) << "one note per cause, not per attempt";
}

}  // namespace
}  // namespace linamp
