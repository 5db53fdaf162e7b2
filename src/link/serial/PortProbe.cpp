#include "link/serial/PortProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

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

bool MayReadAndWrite(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) {
        // Root passes every mode check, but a node whose bits let nobody read
        // and write has been shut on purpose: take it as shut.
        const mode_t m = st.st_mode;
        return (m & 0600) == 0600 || (m & 0060) == 0060 || (m & 0006) == 0006;
    }
    // Effective ids, supplementary groups and ACLs, as open() would see them.
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// The kernel keeps /dev/ttyS nodes for ports it found no UART at ("type" 0);
// opening one fails with EIO.
bool WithoutUart(const struct stat& st, const std::string& sysCharDevices) {
    const std::string attr = sysCharDevices + "/" + std::to_string(major(st.st_rdev)) + ":" +
                             std::to_string(minor(st.st_rdev)) + "/type";
    std::ifstream in(attr);
    int type = -1;
    return in >> type && type == 0;
}

}  // namespace

PortProbe ProbePort(const std::string& devicePath, const PortProbePlaces& places) {
    struct stat st{};
    if (::stat(devicePath.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return With(State::Missing, error);
        if (error == EACCES) return With(State::NoPermission, error);
        return With(State::Failed, error);
    }
    if (!MayReadAndWrite(devicePath, st)) return With(State::NoPermission, EACCES);
    if (!S_ISCHR(st.st_mode)) return With(State::NotTerminal);
    if (WithoutUart(st, places.sysCharDevices)) return With(State::Missing, ENODEV);
    if (const auto holder = UucpLock(places.lockDirectory).Holder(devicePath)) {
        PortProbe p = With(State::InUse);
        p.pid = *holder;
        return p;
    }
    return With(State::Found);
}

PortProbe ProbeComPort(int n, const PortProbePlaces& places) {
    const auto path = ComDevicePath(n);
    if (!path) return {};
    return ProbePort(*path, places);
}

std::string PortProbeText(const PortProbe& probe) {
    switch (probe.state) {
    case State::NoDevice: return {};
    case State::Found: return "found";
    case State::Missing: return "missing";
    case State::NoPermission: return "no permission (join the dialout group)";
    case State::InUse: return "in use by PID " + std::to_string(probe.pid);
    case State::NotTerminal: return "not a terminal device";
    case State::Failed: return ErrorText(probe.error);
    }
    return {};
}

std::string OpenFailureReason(const std::string& devicePath, int error) {
    std::string text = "can't open " + devicePath + ": " + ErrorText(error);
    switch (error) {
    case EACCES:
    case EPERM:
        text += ". Join the dialout group: 'sudo adduser $USER dialout', then log in again.";
        break;
    case EIO:
    case ENXIO:
    case ENODEV: text += " (no serial port answers there)"; break;
    case ENOTTY: text += " (not a terminal device)"; break;
    case EBUSY: text += " (another program has it open exclusively)"; break;
    default: break;
    }
    return text;
}

}  // namespace linamp
