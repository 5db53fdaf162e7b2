#pragma once
// What the system says about a COM port's device, asked without taking it.
//
// Nothing is opened: opening a serial port raises DTR and RTS, and on the
// amplifier those lines are the ON key. So the answer comes from the device
// node, its mode against who we are, the kernel's view of the UART, the
// port's lock file and the open descriptors of the processes we may see.

#include <sys/types.h>

#include <string>

#include "link/OpenFailure.h"
#include "link/UucpLock.h"

namespace linamp {

struct PortProbe {
    enum class State {
        NoDevice,      // no port chosen, or the number maps to no device
        Found,         // there, ours to open, and no lock names a holder
        Missing,       // no such node, or a serial port without a UART behind it
        NoPermission,  // the node's mode (or a directory on the way) keeps us out
        InUse,         // a lock file names a live process, or one has it open
        NotTerminal,   // the path is no character device
        Failed,        // any other answer of the system; see error
    };
    State state = State::NoDevice;
    pid_t pid = 0;     // InUse: the process the lock names, or that has it open
    std::string name;  // InUse: that process's name, if known
    int error = 0;     // errno of Missing, NoPermission and Failed
    std::string mend;  // NoPermission: what the node's owner, group and mode ask for
};

struct PortProbePlaces {
    std::string lockDirectory = kDefaultLockDirectory;
    // Character devices by number; a serial port's "type" 0 there has no UART.
    std::string sysCharDevices = "/sys/dev/char";
    std::string procRoot = "/proc";
};

PortProbe ProbePort(const std::string& devicePath, const PortProbePlaces& places = {});
// COM port n as ComDevicePath maps it.
PortProbe ProbeComPort(int n, const PortProbePlaces& places = {});

// The dialog's device line: "found", "missing", "no permission (join the
// group dialout: ...)", "in use by PID n (name)", ...; empty for NoDevice.
std::string PortProbeText(const PortProbe& probe);

// Why opening devicePath failed with `error`, and the mend where there is one.
OpenFailure OpenFailureFor(const std::string& devicePath, int error);

}  // namespace linamp
