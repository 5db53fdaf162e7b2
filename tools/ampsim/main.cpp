// ampsim: the amplifier simulator on a pseudo-terminal or as an FTDI device.

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "Clock.h"
#include "PtyServer.h"
#include "Rfc2217Server.h"
#include "SimDevice.h"
#include "UsbServer.h"
#include "cli/CommandLine.h"
#include "cli/Version.h"
#include "link/usb/SimUsbWire.h"

namespace {

// SIGHUP (the terminal closed), SIGTERM and SIGINT end the server's loop, so
// that the comN link or the device's socket is removed on the way out. They
// stay blocked for good and arrive as a readable signalfd in the loop's poll
// set: a handler would have to be let in around the poll, and ThreadSanitizer
// loses a signal that comes while it prepares the thread's first blocking
// call. One that comes before the loop waits and ends it at once.
class StopSignals {
public:
    // Blocks the signals before creating the descriptor, so one that arrives in between stays
    // pending and becomes readable instead of ending the process by its default action.
    StopSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        // Kept because later calls can overwrite errno before Ok turns it into a message.
        if (fd_ < 0) errno_ = errno;
    }
    // Closes the descriptor but leaves the signals blocked, so a second Ctrl-C during shutdown
    // cannot cut the cleanup short.
    ~StopSignals() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A constructor has no result to return, so main has to ask here before it uses Fd. The error
    // text is written only on failure.
    bool Ok(std::string& error) const {
        if (fd_ < 0) error = std::string("signalfd: ") + std::strerror(errno_);
        return fd_ >= 0;
    }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    int errno_ = 0;
};

const char* kUsage =
    "Usage: ampsim --pty [OPTION]...\n"
    "  or:  ampsim --usb SERIAL [OPTION]...\n"
    "  or:  ampsim --rfc2217 ADDRESS:PORT [OPTION]...\n"
    "The ORVANT amplifier simulated on a pseudo-terminal, as an FTDI USB device or as a\n"
    "network COM port.\n"
    "\n"
    "  --pty           serve on a new pseudo-terminal; prints 'pty: <slave path>'\n"
    "  --com N         also create the link comN to it (prints 'com: <path>'), removed at exit\n"
    "  --usb SERIAL    serve as a simulated FTDI device with that serial number (1-31 of\n"
    "                  A-Z a-z 0-9 . _ -); prints 'usb: <socket path>'. Linamp_USB finds it\n"
    "                  when started with --simulated-usb\n"
    "  --tcp [ADDRESS:]PORT  with --usb: also serve the device over TCP (for the Windows\n"
    "                  stand-in FTD2XX.DLL), on loopback unless an IPv4 address is given;\n"
    "                  port 0: any free one. Prints 'tcp: ADDRESS:PORT'. No authentication\n"
    "  --rfc2217 ADDRESS:PORT  serve as an RFC 2217 server (Telnet COM port) on that IPv4\n"
    "                  address, e.g. 127.0.0.1:0 (port 0: any free one); prints\n"
    "                  'rfc2217: ADDRESS:PORT'. No authentication: keep it on loopback\n"
    "  --description TEXT  the USB device's description (default 'ORVANT linear amplifier')\n"
    "  --pace          release reply bytes at 115200 baud (86.8 us per byte)\n"
    "  --pace-input    also take in received bytes at 115200 baud, as a real line delivers them\n"
    "  --log FILE      append every received frame with a monotonic timestamp\n"
    "  --stay          keep serving after the console input ends (until SIGINT/SIGTERM/SIGHUP)\n"
    "  --no-console    do not read commands from stdin (implies --stay)\n"
    "  --off           start with the amplifier switched off\n"
    "  --key BYTE      package key of the identification reply (default 0x4B)\n"
    "  -h, --help      this text; type 'help' on the console for its commands\n"
    "  --version       show the version and exit\n";

// Returns the exit status, so main can report the problem and leave in one statement.
int UsageError(const std::string& message) {
    return linamp::CommandLineError(std::cerr, "ampsim", message);
}

// Runs any of the three servers and returns the exit status: 1 when Start fails, otherwise 0 once
// Run comes back.
int Serve(ampsim::ServerLoop& server, int consoleFd) {
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "ampsim: " << error << "\n";
        return 1;
    }
    // The hint is for a person at a terminal. With piped input it is left out, and a consoleFd of
    // -1 means there is no console at all.
    if (consoleFd >= 0 && ::isatty(consoleFd)) std::cout << "type 'help' for commands" << std::endl;
    server.Run();
    return 0;
}

// Base 0 accepts the C notations, so 0x4B and 75 mean the same and 010 is 8. Trailing characters,
// as in 75x, and values outside 0 to 255 are refused, and value is then left unchanged.
bool ParseByte(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (!end || *end || v < 0 || v > 255) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// Reads the options, checks which of them go together, then builds clock, device, signal
// descriptor and one server in that order. The server refers to the others, and as the last one
// built it is destroyed first.
int main(int argc, char** argv) {
    bool pty = false;
    bool usb = false;
    std::string netListen;
    // Below the range of a byte, so it marks that no key was given and the model keeps its own.
    int key = -1;
    ampsim::SimOptions sim;
    ampsim::ServerOptions server;
    ampsim::UsbOptions usbOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, whatever it looks like: in "--log --stay"
        // the file is named --stay. At the end of the line it returns null, which each option
        // taking a value has to check.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--pty") {
            pty = true;
        } else if (arg == "--com") {
            const char* v = value();
            char* end = nullptr;
            server.com = v ? static_cast<int>(std::strtol(v, &end, 10)) : 0;
            // The test for a missing value comes first because end is still null in that case.
            if (!v || *end || server.com < 1 || server.com > 256) {
                return UsageError("--com needs a number from 1 to 256");
            }
        } else if (arg == "--usb") {
            const char* v = value();
            if (!v || !linamp::simusb::ValidSerial(v)) {
                return UsageError("--usb needs a serial number, 1 to 31 of A-Z a-z 0-9 . _ -");
            }
            usb = true;
            usbOptions.serial = v;
        } else if (arg == "--tcp") {
            const char* v = value();
            // A missing value and an unreadable one both end up as an empty optional, so a single
            // check covers them.
            usbOptions.tcp = v ? linamp::simusb::ParseTcpAddress(v) : std::nullopt;
            if (!usbOptions.tcp) {
                return UsageError("--tcp needs [IPV4ADDRESS:]PORT, e.g. 127.0.0.1:0");
            }
        } else if (arg == "--rfc2217") {
            const char* v = value();
            if (!v || !*v) {
                return UsageError("--rfc2217 needs ADDRESS:PORT, e.g. 127.0.0.1:0");
            }
            netListen = v;
        } else if (arg == "--description") {
            const char* v = value();
            if (!v || !*v || std::strlen(v) > 63 || std::strchr(v, '\n')) {
                return UsageError("--description needs a text of 1 to 63 characters");
            }
            usbOptions.description = v;
        } else if (arg == "--pace") {
            sim.pace = true;
        } else if (arg == "--pace-input") {
            server.paceInput = true;
        } else if (arg == "--log") {
            const char* v = value();
            if (!v) {
                return UsageError("--log needs a file name");
            }
            server.logPath = v;
        } else if (arg == "--stay") {
            server.stay = true;
        } else if (arg == "--no-console") {
            // Without a console there is no end of input to stop the server, so it stays until a
            // signal comes.
            server.consoleFd = -1;
            server.stay = true;
        } else if (arg == "--off") {
            sim.poweredOn = false;
        } else if (arg == "--key") {
            const char* v = value();
            if (!v || !ParseByte(v, key)) {
                return UsageError("--key needs a byte, e.g. 0x4B");
            }
        } else if (arg == "--help" || arg == "-h") {
            // Options are handled from left to right, so an error before --help is reported
            // instead of the help, and anything after it is not looked at.
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << linamp::VersionLine("ampsim") << "\n";
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            return UsageError("unexpected argument '" + arg + "'");
        }
    }
    // Exactly one way of serving must be chosen. With --pty and --usb together the sum is 2, with
    // neither and no --rfc2217 it is 0, and each case has its own message.
    const int fronts = int(pty) + int(usb) + int(!netListen.empty());
    if (fronts != 1)
        return UsageError(fronts > 1 ? "--pty, --usb and --rfc2217 exclude each other"
                                     : "choose --pty, --usb SERIAL or --rfc2217 ADDRESS:PORT");
    // Zero means that --com was not given, since the option itself accepts only 1 to 256. These
    // checks wait until all options are read, so their order on the command line does not matter.
    if (!pty && server.com != 0) {
        return UsageError("--com belongs to --pty");
    }
    if (!usb && usbOptions.tcp) {
        return UsageError("--tcp belongs to --usb");
    }

    ampsim::SteadyClock clock;
    ampsim::SimDevice device(clock, sim);
    if (key >= 0) device.Model().SetPackageKey(static_cast<std::uint8_t>(key));

    // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of ending
    // the process, which would skip the cleanup.
    std::signal(SIGPIPE, SIG_IGN);
    // Created before any server, so a signal during start-up waits for the loop and does not leave
    // a socket file or link behind.
    StopSignals signals;
    if (std::string error; !signals.Ok(error)) {
        std::cerr << "ampsim: " << error << "\n";
        return 1;
    }
    server.stopFd = signals.Fd();

    if (usb) {
        // Copies only the shared loop options and leaves serial, description and TCP address as
        // parsed. It has to come after stopFd is set, or the USB server would not get the signal
        // descriptor.
        static_cast<ampsim::LoopOptions&>(usbOptions) = server;
        ampsim::UsbServer srv(device, clock, usbOptions, std::cout);
        return Serve(srv, server.consoleFd);
    }
    if (!netListen.empty()) {
        ampsim::Rfc2217Server srv(device, clock, server, netListen, std::cout);
        return Serve(srv, server.consoleFd);
    }
    // Only --pty is left here, as exactly one of the three was chosen.
    ampsim::PtyServer srv(device, clock, server, std::cout);
    return Serve(srv, server.consoleFd);
}
