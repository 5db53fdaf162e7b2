/*
 * Checks the advice given when a device cannot be opened, and the search for another process that
 * has it open. The advice and its wording are tested on made-up records, with no device node
 * involved. The search runs against real pseudo-terminals, with child processes as the holders.
 * Those checks follow directly on starting a child, so they count on its files being open by the
 * time its constructor returns, and on its being gone once its scope ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildHolding.h"
#include "link/DeviceAccess.h"
#include "link/OpenFailure.h"

namespace linamp {
namespace {

// Opening needs both read and write, so a group or others digit helps only if it is 6. Mode 0660
// with dialout leads to joining the group, but 0640 does not, as the group may only read. The
// group root is never suggested, even at 0660. An owner without a name is shown by number, as in
// "user 1234".
TEST(PermissionMend, NamesWhatTheNodeReallyNeeds) {
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
        const char* ownerName;
        const char* groupName;
        bool memberOnFile;
        std::string mend;
    } cases[] = {
        {0660, 0, 20, "root", "dialout", false,
         "join the group dialout: sudo adduser $USER dialout, then log in again"},
        {0660, 0, 14, "root", "uucp", false,
         "join the group uucp: sudo adduser $USER uucp, then log in again"},
        {0664, 0, 46, "root", "plugdev", true,
         "you are in the group plugdev, but this session started before: log in again"},
        {0600, 0, 20, "root", "dialout", false, "only root may open it"},
        {0640, 0, 20, "root", "dialout", false, "only root may open it"},  // group may only read
        {0660, 0, 0, "root", "root", false, "only root may open it"},      // no group to join
        {0664, 0, 0, "root", "root", false, "only root may open it"},      // others only read
        {0600, 1000, 1000, "alice", "alice", false, "only its owner alice may open it"},
        {0600, 1234, 1234, "", "", false, "only its owner user 1234 may open it"},
        {0666, 0, 0, "root", "root", false,
         "its mode lets everyone in, so something else keeps this user out (a directory on the "
         "way, or a security policy)"},
    };
    for (const auto& c : cases) {
        const NodeAccess node{c.mode, c.owner, c.group, c.ownerName, c.groupName, c.memberOnFile};
        // Printed in octal, so a failing row can be found by its mode as written in the table.
        EXPECT_EQ(PermissionMend(node), c.mend) << std::oct << c.mode << " " << c.groupName;
    }
}

// In the box each part ends with a full stop, and the mend begins a new line with a capital; the
// first part keeps its own first letter, as "no FTDI" shows. An empty mend adds no separator, and
// an empty failure gives an empty text, not a lone full stop.
TEST(OpenFailure, ReadsAsSentencesInTheBoxAndAsOneLineOnStandardError) {
    const struct {
        OpenFailure failure;
        std::string box, line;
    } cases[] = {
        {{"/dev/ttyS1: permission denied", "only root may open it"},
         "/dev/ttyS1: permission denied.\nOnly root may open it.",
         "/dev/ttyS1: permission denied; only root may open it"},
        {{"no FTDI device is attached", ""},
         "no FTDI device is attached.",
         "no FTDI device is attached"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(c.failure), c.box);
        EXPECT_EQ(OneLine(c.failure), c.line);
    }
}

// A pseudo-terminal; the test process holds its master.
struct Pty {
    Pty() {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The
        // slave can be opened only after the grant and unlock that follow.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        // ptsname returns a buffer that its next call may overwrite, so the name is copied into
        // the string.
        slave = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
    int master = -1;
    std::string slave;
};

using Holder = test::ChildHolding;

TEST(FindDeviceHolder, AnotherProcessWithTheDeviceOpenUnlessItIsTheFarEnd) {
    Pty pty;
    EXPECT_FALSE(FindDeviceHolder(pty.slave)) << "nobody has it open; the master is ours";
    const int ours = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_FALSE(FindDeviceHolder(pty.slave)) << "our own process never counts";
    ::close(ours);

    {
        Holder reader(pty.slave);
        // By device number: another path to the same node finds it too.
        const auto link = std::filesystem::temp_directory_path() /
                          ("linamp-holder-" + std::to_string(::getpid()));
        // A link left by an earlier run with the same process number would make create_symlink
        // throw.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty.slave, link);
        for (const std::string& path : {pty.slave, link.string()}) {
            const auto holder = FindDeviceHolder(path);
            ASSERT_TRUE(holder) << path;
            EXPECT_EQ(holder->pid, reader.pid());
            EXPECT_FALSE(holder->name.empty());
            EXPECT_EQ(HolderText(*holder),
                      "PID " + std::to_string(reader.pid()) + " (" + holder->name + ")");
        }
        std::filesystem::remove(link);
    }
    EXPECT_FALSE(FindDeviceHolder(pty.slave)) << "the holder has gone";

    // A simulator holds the master and keeps the slave open: the far end of
    // the line, not a rival. Its pts number must be the one asked about.
    // The child tells its pts name through a file: it keeps no inherited descriptor.
    const auto told =
        std::filesystem::temp_directory_path() / ("linamp-far-end-" + std::to_string(::getpid()));
    {
        // This child keeps both ends open, since neither descriptor is closed before the function
        // returns. That is the case to be told apart from a plain reader.
        Holder simulator(std::function<void()>([&] {
            const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
            ::grantpt(m);
            ::unlockpt(m);
            const char* name = ::ptsname(m);
            ::open(name, O_RDWR | O_NOCTTY);
            const int f = ::open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            [[maybe_unused]] auto n = ::write(f, name, std::strlen(name));
            ::close(f);
        }));
        std::ifstream in(told);
        std::string farSlave;
        // The name was written without a newline. getline still succeeds at the end of the file as
        // long as it has read something, so this fails only if the child wrote nothing.
        ASSERT_TRUE(std::getline(in, farSlave));
        std::filesystem::remove(told);
        EXPECT_FALSE(FindDeviceHolder(farSlave)) << "the far end of " << farSlave;
        {
            // Now two processes have the slave open, and the search must pass over the simulator
            // and go on to the rival. Stopping at the first process found would give no holder or
            // the wrong PID.
            Holder rival(farSlave);
            const auto holder = FindDeviceHolder(farSlave);
            ASSERT_TRUE(holder) << "a second reader of the simulator's line";
            EXPECT_EQ(holder->pid, rival.pid());
        }

        // Holding some other pty's master excuses nobody.
        Holder both(std::function<void()>([&] {
            // This master belongs to a new pair whose slave is never opened, so it needs no
            // unlock. The slave opened below is that of the outer pty, whose number differs, so
            // the child counts as a holder.
            const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
            ::grantpt(m);
            ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        }));
        const auto holder = FindDeviceHolder(pty.slave);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->pid, both.pid());
    }
}

}  // namespace
}  // namespace linamp
