/*
 * Works out whether a serial device could be opened, without opening it, and words the result for
 * the operator. ProbePort asks from the outside in: node, permission, kind, UART, lock file, then
 * open descriptors, and the first obstacle decides the state. PortProbeText turns that state into
 * one line. OpenFailureFor serves the other path, where an open was really tried and left an
 * errno; both paths share MendFor for the permission advice and ErrorText for errors without
 * wording of their own.
 */
#include "link/serial/PortProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "link/DeviceAccess.h"
#include "link/serial/ComPorts.h"

namespace linamp {
namespace {

using State = PortProbe::State;

std::string ErrorText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);  // GNU: may return a static string
}

PortProbe With(State state, int error = 0) {
    PortProbe p;
    p.state = state;
    p.error = error;
    return p;
}

// When the node's access cannot be read the mend is empty, and PortProbeText then leaves the
// brackets out.
std::string MendFor(const std::string& path) {
    const auto node = ReadNodeAccess(path);
    return node ? PermissionMend(*node) : std::string();
}

PortProbe Shut(const std::string& path, int error) {
    PortProbe p = With(State::NoPermission, error);
    p.mend = MendFor(path);
    return p;
}

PortProbe HeldBy(pid_t pid, std::string name) {
    PortProbe p = With(State::InUse);
    p.pid = pid;
    p.name = std::move(name);
    return p;
}

bool MayReadAndWrite(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) {
        // Root passes every mode check, but a node whose bits let nobody read
        // and write has been shut on purpose: take it as shut.
        const mode_t m = st.st_mode;
        // One class must hold both bits: 0660 passes, while 0420 fails, as its read and write bits
        // belong to different classes.
        return (m & 0600) == 0600 || (m & 0060) == 0060 || (m & 0006) == 0006;
    }
    // Effective ids, supplementary groups and ACLs, as open() would see them.
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// The kernel keeps /dev/ttyS nodes for ports it found no UART at ("type" 0);
// opening one fails with EIO.
bool WithoutUart(const struct stat& st, const std::string& sysCharDevices) {
    // /dev/ttyS0 is character device 4:64, so by default the file is /sys/dev/char/4:64/type.
    const std::string attr = sysCharDevices + "/" + std::to_string(major(st.st_rdev)) + ":" +
                             std::to_string(minor(st.st_rdev)) + "/type";
    std::ifstream in(attr);
    int type = -1;
    // A missing or unreadable attribute counts as having a UART, so devices without it are not
    // reported missing.
    return in >> type && type == 0;
}

}  // namespace

PortProbe ProbePort(const std::string& devicePath, const PortProbePlaces& places) {
    struct stat st{};
    if (::stat(devicePath.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return With(State::Missing, error);
        if (error == EACCES) return Shut(devicePath, error);
        return With(State::Failed, error);
    }
    // Comes before the kind test, so a regular file that is shut to us reports NoPermission, not
    // NotTerminal.
    if (!MayReadAndWrite(devicePath, st)) return Shut(devicePath, EACCES);
    if (!S_ISCHR(st.st_mode)) return With(State::NotTerminal);
    if (WithoutUart(st, places.sysCharDevices)) return With(State::Missing, ENODEV);
    // The lock file is asked first: it can name a holder whose descriptors we may not see.
    if (const auto holder = UucpLock(places.lockDirectory).Holder(devicePath))
        return HeldBy(*holder, ProcessName(*holder, places.procRoot));
    if (const auto holder = FindDeviceHolder(devicePath, places.procRoot))
        return HeldBy(holder->pid, holder->name);
    return With(State::Found);
}

PortProbe ProbeComPort(int n, const PortProbePlaces& places) {
    const auto path = ComDevicePath(n);
    // A default PortProbe is NoDevice, which PortProbeText turns into an empty line.
    if (!path) return {};
    return ProbePort(*path, places);
}

std::string PortProbeText(const PortProbe& probe) {
    switch (probe.state) {
    case State::NoDevice: return {};
    case State::Found: return "found";
    case State::Missing: return "missing";
    case State::NoPermission:
        return probe.mend.empty() ? "no permission" : "no permission (" + probe.mend + ")";
    case State::InUse: return "in use by " + HolderText({probe.pid, probe.name});
    case State::NotTerminal: return "not a terminal device";
    case State::Failed: return ErrorText(probe.error);
    }
    return {};
}

OpenFailure OpenFailureFor(const std::string& devicePath, int error) {
    const std::string at = devicePath + ": ";
    switch (error) {
    case EACCES:
    case EPERM: return {at + "permission denied", MendFor(devicePath)};
    case ENOENT:
    case ENOTDIR:
        return {at + "no such device", "plug the serial adapter in, or choose another COM port"};
    // EIO is what opening a node without a UART gives, the case ProbePort reports as Missing.
    case EIO:
    case ENXIO:
    case ENODEV: return {at + "no serial port answers there", "choose another COM port"};
    case ENOTTY: return {at + "not a terminal device", "choose another COM port"};
    case EBUSY:
        return {at + "in use: another program has it open exclusively",
                "close that program, then connect again"};
    default: {
        std::string text = ErrorText(error);
        // The text follows a colon, so it starts with a small letter, as in "/dev/ttyS0: too many
        // open files". The inner cast matters because tolower is undefined for most negative char
        // values.
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return {at + text, ""};
    }
    }
}

}  // namespace linamp
