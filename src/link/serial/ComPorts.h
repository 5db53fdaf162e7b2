#pragma once
// COM port numbers as the operator knows them, mapped onto Linux devices;
// the network ports' entries are NetworkPortEntry's.

#include <optional>
#include <string>

#include "link/net/NetworkPortEntry.h"

namespace linamp {

// The device COM port n opens. An entry named comN in PortsDirectory() wins
// (a link is followed to its target); otherwise COM1-32 are /dev/ttyS0-31,
// COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31. Other numbers have none.
std::optional<std::string> ComDevicePath(int n);

}  // namespace linamp
