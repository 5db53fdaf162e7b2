#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "PortCases.h"
#include "PtyPeer.h"
#include "TempConfigHome.h"
#include "link/serial/PortProbe.h"

namespace linamp {
namespace {

using State = PortProbe::State;

// What the kernel shows for a serial port: /sys/dev/char/<major>:<minor>/type.
void FakeUartType(const PortProbePlaces& places, const std::string& device, int type) {
    struct stat st{};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const auto dir = std::filesystem::path(places.sysCharDevices) /
                     (std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
}

TEST(PortProbe, TellsWhatTheSystemSaysAboutEachPort) {
    test::TempConfigHome home;
    test::PortCases ports(home);
    const PortProbePlaces places = ports.Places();

    test::PtyPeer staleLock, noUart, withUart;
    home.Link(5, staleLock.SlavePath());
    ports.WriteLock(staleLock.SlavePath(), 0x3FFFFFFF);  // above any pid_max: nobody
    home.Link(6, noUart.SlavePath());
    FakeUartType(places, noUart.SlavePath(), 0);
    home.Link(7, withUart.SlavePath());
    FakeUartType(places, withUart.SlavePath(), 4);
    std::ofstream(home.Root() / "plain").put('x');
    home.Link(8, home.Root() / "plain");

    const std::string me = std::to_string(::getpid());
    const struct {
        int n;
        State state;
        std::string text;
        const char* why;
    } cases[] = {
        {0, State::NoDevice, "", "no port chosen"},
        {97, State::NoDevice, "", "a number without a device"},
        {test::PortCases::kMissing, State::Missing, "missing", "link to nothing"},
        {test::PortCases::kNoPermission, State::NoPermission,
         "no permission (join the dialout group)", "mode 000"},
        {test::PortCases::kInUse, State::InUse, "in use by PID " + me,
         "lock naming a live process"},
        {test::PortCases::kFound, State::Found, "found", "a good pty"},
        {5, State::Found, "found", "a lock whose process is gone"},
        {6, State::Missing, "missing", "a serial port without a UART"},
        {7, State::Found, "found", "a serial port with one"},
        {8, State::NotTerminal, "not a terminal device", "a plain file"},
    };
    for (const auto& c : cases) {
        const PortProbe probe = ProbeComPort(c.n, places);
        EXPECT_EQ(probe.state, c.state) << c.why;
        EXPECT_EQ(PortProbeText(probe), c.text) << c.why;
        if (c.state == State::InUse) {
            EXPECT_EQ(probe.pid, ::getpid());
        }
    }
}

TEST(PortProbe, OpenFailureReasonNamesTheDeviceTheErrorAndTheFix) {
    const struct {
        int error;
        const char* has;
        bool fix;
    } cases[] = {
        {EACCES, "can't open /dev/ttyUSB0: Permission denied", true},
        {EPERM, "Operation not permitted", true},
        {ENOENT, "can't open /dev/ttyUSB0: No such file or directory", false},
        {EIO, "Input/output error (no serial port answers there)", false},
    };
    for (const auto& c : cases) {
        const std::string text = OpenFailureReason("/dev/ttyUSB0", c.error);
        EXPECT_NE(text.find(c.has), std::string::npos) << text;
        EXPECT_EQ(text.find("sudo adduser $USER dialout") != std::string::npos, c.fix) << text;
    }
}

}  // namespace
}  // namespace linamp
