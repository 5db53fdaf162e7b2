#pragma once
// linampd's command line: which amplifier, and where the web view listens.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "profile/ProgramProfile.h"

namespace linamp {

struct DaemonOptions {
    LinkKind link = LinkKind::Serial;
    int comPort = 0;      // --serial N
    std::string usbId;    // --usb ID
    bool simulatedUsb = false;
    // --listen ADDR:PORT; unset: the settings file's (WebAddress, WebPort).
    std::optional<std::string> address;
    std::optional<std::uint16_t> port;
    // --tls-cert FILE --tls-key FILE: served over TLS (both or neither).
    std::string certFile, keyFile;
};

// The options, or the exit status when the program must end now (--help,
// --version: 0; a mistake, said on err: 2).
struct DaemonCommandLine {
    std::optional<DaemonOptions> options;
    int status = 0;
};
DaemonCommandLine ReadDaemonCommandLine(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

// "127.0.0.1:8734", "[::1]:8734", "0.0.0.0:0": a numeric address and a port.
struct ListenPoint {
    std::string address;
    std::uint16_t port;
};
std::optional<ListenPoint> ParseListenPoint(const std::string& text);

}  // namespace linamp
