#pragma once
// The operator's port entries: a file comN in the ports folder holding
// rfc2217://HOST:PORT makes COM port n a port on the network. The folder is
// ports/ in the settings' folder: ~/.config/Kavro/ports on Linux,
// %APPDATA%\Kavro\ports on Windows.

#include <optional>
#include <string>

#include "link/net/NetAddress.h"

namespace linamp {

// The ports folder: bytes on Linux, UTF-8 on Windows. Empty when no home is known.
std::string PortsDirectory();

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
