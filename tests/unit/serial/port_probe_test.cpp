/*
 * Runs ProbeComPort over COM numbers set up in a temporary config home and compares the state and
 * the operator's text it gives, then hands errno values to OpenFailureFor and compares reason and
 * mend. The numbers lead to ptys, a plain file or nothing, while a fake sysfs tree, passed in
 * through PortProbePlaces, supplies the UART type that a pty lacks. Peers, lock files and the
 * child process are set up before the loop and must live through it, since their presence is what
 * the probe reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ChildHolding.h"
#include "PortCases.h"
#include "PtyPeer.h"
#include "TempConfigHome.h"
#include "link/DeviceAccess.h"
#include "link/serial/PortProbe.h"

namespace linamp {
namespace {

using State = PortProbe::State;

// What the kernel shows for a serial port: /sys/dev/char/<major>:<minor>/type.
void FakeUartType(const PortProbePlaces& places, const std::string& device, int type) {
    struct stat st{};
    // ASSERT_EQ only returns from this helper, so after a failed stat the test goes on without the
    // type file and the probe's own expectations have to show it.
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    // The directory is named after the device number of the node itself, in decimal and joined by
    // a colon: a pty slave numbered 136:3 gets 136:3/type.
    const auto dir = std::filesystem::path(places.sysCharDevices) /
                     (std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
}

TEST(PortProbe, TellsWhatTheSystemSaysAboutEachPort) {
    test::TempConfigHome home;
    test::PortCases ports(home);
    const PortProbePlaces places = ports.Places();
    test::PtyPeer shared;
    home.Link(9, shared.SlavePath());
    test::ChildHolding rival(shared.SlavePath());

    test::PtyPeer staleLock, noUart, withUart;
    home.Link(5, staleLock.SlavePath());
    ports.WriteLock(staleLock.SlavePath(), 0x3FFFFFFF);  // above any pid_max: nobody
    home.Link(6, noUart.SlavePath());
    FakeUartType(places, noUart.SlavePath(), 0);
    home.Link(7, withUart.SlavePath());
    FakeUartType(places, withUart.SlavePath(), 4);
    std::ofstream(home.Root() / "plain").put('x');
    home.Link(8, home.Root() / "plain");

    // The lock for kInUse is expected to name this test's own process, which is certain to be
    // alive while the probe looks.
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
        {test::PortCases::kNoPermission, State::NoPermission, "no permission (only ", "mode 000"},
        {test::PortCases::kInUse, State::InUse, "in use by PID " + me + " (",
         "lock naming a live process"},
        {test::PortCases::kFound, State::Found, "found", "a good pty"},
        {5, State::Found, "found", "a lock whose process is gone"},
        {6, State::Missing, "missing", "a serial port without a UART"},
        {7, State::Found, "found", "a serial port with one"},
        {8, State::NotTerminal, "not a terminal device", "a plain file"},
        {9, State::InUse, "in use by PID " + std::to_string(rival.pid()) + " (",
         "open in another process, no lock file"},
    };
    for (const auto& c : cases) {
        const PortProbe probe = ProbeComPort(c.n, places);
        EXPECT_EQ(probe.state, c.state) << c.why;
        // A holder's name and a node's mend vary with the machine; the rest is exact.
        EXPECT_TRUE(PortProbeText(probe).starts_with(c.text))
            << c.why << ": " << PortProbeText(probe);
        // In these states the text must match to the last character; the prefix test above would
        // let extra words after "found" or "missing" pass.
        if (c.state != State::InUse && c.state != State::NoPermission) {
            EXPECT_EQ(PortProbeText(probe), c.text) << c.why;
        }
    }
}

TEST(PortProbe, OpenFailureForNamesTheDeviceTheErrorAndTheMend) {
    const struct {
        int error;
        std::string reason, mend;
    } cases[] = {
        {ENOENT, "/dev/ttyUSB0: no such device",
         "plug the serial adapter in, or choose another COM port"},
        {EIO, "/dev/ttyUSB0: no serial port answers there", "choose another COM port"},
        {EBUSY, "/dev/ttyUSB0: in use: another program has it open exclusively",
         "close that program, then connect again"},
        {EMFILE, "/dev/ttyUSB0: too many open files", ""},
    };
    for (const auto& c : cases) {
        const OpenFailure why = OpenFailureFor("/dev/ttyUSB0", c.error);
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(why.mend, c.mend) << c.reason;
    }
    // A refusal by mode reads the node's owner, group and mode for its mend.
    test::TempConfigHome home;
    // The file is real but the error is passed in by hand, so the result does not depend on
    // whether the test's user could open it.
    const auto node = home.Root() / "node";
    std::ofstream(node).put('x');
    ::chmod(node.c_str(), 0600);
    const OpenFailure why = OpenFailureFor(node.string(), EACCES);
    EXPECT_EQ(why.reason, node.string() + ": permission denied");
    EXPECT_EQ(why.mend, PermissionMend(*ReadNodeAccess(node.string())));
    EXPECT_TRUE(why.mend.starts_with("only ")) << why.mend;
}

}  // namespace
}  // namespace linamp
