#include <gtest/gtest.h>

#include <fstream>

#include "TempConfigHome.h"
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

TEST_F(ComPortsTest, PortsDirectoryFollowsXdgConfigHomeThenHome) {
    EXPECT_EQ(PortsDirectory(), home_.Ports().string());

    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/op", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);  // empty counts as unset
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/Kavro/ports");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/Kavro/ports");
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace linamp
