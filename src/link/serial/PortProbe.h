#pragma once
// What the system says about a COM port's device, asked without taking it.
//
// Nothing is opened: opening a serial port raises DTR and RTS, and on the
// amplifier those lines are the ON key. So the answer comes from the device
// node, its mode against who we are, the kernel's view of the UART and the
// port's lock file. A port another program holds without a lock file reads
// "found"; the connect then fails and says why on standard error.

#include <sys/types.h>

#include <string>

#include "link/UucpLock.h"

namespace linamp {

struct PortProbe {
    enum class State {
        NoDevice,      // no port chosen, or the number maps to no device
        Found,         // there, ours to open, and no lock names a holder
        Missing,       // no such node, or a serial port without a UART behind it
        NoPermission,  // the node's mode (or a directory on the way) keeps us out
        InUse,         // a lock file names a live process
        NotTerminal,   // the path is no character device
        Failed,        // any other answer of the system; see error
    };
    State state = State::NoDevice;
    pid_t pid = 0;  // InUse: the process the lock names
    int error = 0;  // errno of Missing, NoPermission and Failed
};

struct PortProbePlaces {
    std::string lockDirectory = kDefaultLockDirectory;
    // Character devices by number; a serial port's "type" 0 there has no UART.
    std::string sysCharDevices = "/sys/dev/char";
};

PortProbe ProbePort(const std::string& devicePath, const PortProbePlaces& places = {});
// COM port n as ComDevicePath maps it.
PortProbe ProbeComPort(int n, const PortProbePlaces& places = {});

// The dialog's device line: "found", "missing", "no permission (join the
// dialout group)", "in use by PID n", ...; empty for NoDevice.
std::string PortProbeText(const PortProbe& probe);

// Why opening devicePath failed with `error`, and the fix where there is one.
std::string OpenFailureReason(const std::string& devicePath, int error);

}  // namespace linamp
