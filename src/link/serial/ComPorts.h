#pragma once
// COM port numbers as the operator knows them, mapped onto Linux devices.

#include <optional>
#include <string>

#include "link/net/NetAddress.h"

namespace linamp {

// Where the operator's own comN links live: ports/ in the settings' folder
// (KavroConfigDirectory), as bytes. Empty when no home is known.
std::string PortsDirectory();

// The device COM port n opens. An entry named comN in PortsDirectory() wins
// (a link is followed to its target); otherwise COM1-32 are /dev/ttyS0-31,
// COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31. Other numbers have none.
std::optional<std::string> ComDevicePath(int n);

// A port entry comN that is a regular file (not a link) names a port on the
// network by its one line rfc2217://HOST:PORT.
struct NetworkEntry {
    std::string file;                   // the entry's path
    std::optional<NetAddress> address;  // none when the file says no address
    std::string error;                  // then: why
    bool unreadable = false;            // the file could not be read (a permission may come)
};
// Nothing when COM port n is no network port.
std::optional<NetworkEntry> ComNetworkEntry(int n);

}  // namespace linamp
