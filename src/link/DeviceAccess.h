#pragma once
// Who else has a device open, and what its node's permissions ask of us:
// asked of the system without opening the device (opening a serial port
// drives its modem lines, and those switch the amplifier on).

#include <sys/types.h>

#include <optional>
#include <string>

namespace linamp {

struct DeviceHolder {
    pid_t pid = 0;
    std::string name;  // the program's name (/proc/PID/comm); may be empty
};

// "PID 1234 (minicom)", or "PID 1234" without a name.
std::string HolderText(const DeviceHolder& holder);

// A process other than ours with the character device open, found through
// the open descriptors in procRoot (of the processes we may look at).
// Devices are compared by device number, so every path to a node counts.
// A process that also holds the master of the same pseudo-terminal is the
// far end of the line (a simulator, a terminal emulator), not a rival reader.
std::optional<DeviceHolder> FindDeviceHolder(const std::string& devicePath,
                                             const std::string& procRoot = "/proc");

// The program name of a process, or "" when it is gone or hidden.
std::string ProcessName(pid_t pid, const std::string& procRoot = "/proc");

// What a device node's permissions mean for the user asking.
struct NodeAccess {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string ownerName;  // empty when the id has no name
    std::string groupName;
    bool memberOnFile = false;  // the user database lists us in the group already
};

// How to get at a node that refused us: join its group, log in again, or
// nothing a user can do ("only root may open it").
std::string PermissionMend(const NodeAccess& node);

// The node's owner, group and mode, with our membership; nothing when the
// node can't be looked at.
std::optional<NodeAccess> ReadNodeAccess(const std::string& path);

}  // namespace linamp
