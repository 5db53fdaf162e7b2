/*
 * Turns linampd's arguments into DaemonOptions or an exit code. ReadDaemonCommandLine walks the
 * arguments once and checks each value as it comes; rules between options wait until the loop is
 * over, so their order on the command line is free. The first mistake ends the reading. A result
 * without options means that the program should end with the code beside it: 0 after help or
 * version, otherwise what CommandLineError returned.
 */
#include "ui/web/linampd/DaemonOptions.h"

#include <charconv>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Version.h"
#include "settings/SettingsStore.h"
#include "settings/WebAddress.h"

namespace linamp {
namespace {

constexpr std::string_view kProgram = "linampd";

void PrintHelp(std::ostream& out) {
    out << "Usage: linampd --serial N | --usb ID [--simulated-usb] [--listen ADDRESS:PORT]\n"
        << "               [--tls-cert FILE --tls-key FILE]\n"
        << "The ORVANT linear amplifier's terminal without a window: serves its web view.\n\n"
        << "      --serial N        the amplifier on COM port N (1 to " << kMaxComId << ")\n"
        << "      --usb ID          the amplifier on the FTDI USB device with this ID string\n"
        << "      --simulated-usb   with --usb: the simulated devices of 'ampsim --usb'\n"
        << "      --listen ADDRESS:PORT  where the web view listens (IPv6 in brackets);\n"
        << "                        default 127.0.0.1:8734, or WebAddress and WebPort of\n"
        << "                        the settings file; port 0: any free port\n"
        << "      --tls-cert FILE   with --tls-key: serve over TLS with this certificate\n"
        << "                        chain (PEM)\n"
        << "      --tls-key FILE    the certificate's private key (PEM)\n"
        << "  -h, --help            show this help and exit\n"
        << "      --version         show the version and exit\n\n"
        << "Settings are kept in ~/.config/Kavro/linampd.conf, the control token in\n"
        << "~/.config/Kavro/linampd.web-token. SIGTERM or SIGINT ends it.\n";
}

// The whole text must be a decimal number that fits an int: "", "12x", " 12" and "+5" give
// nothing. "-1" is accepted, so callers check the range themselves.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The explicit length 3 is needed because the set begins with a NUL, where a plain string literal
// would end.
bool UsbIdUsable(std::string_view id) {
    return !id.empty() && id.size() <= kMaxFtdiIdLength &&
           id.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

}  // namespace

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8734" gives
// "[::1]" and "8734", and the brackets are then taken off. "::1:8734" is refused, as its address
// part "::1" has colons but no brackets.
std::optional<ListenPoint> ParseListenPoint(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
        if (address.find(':') == std::string::npos) return std::nullopt;
    } else if (address.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    const auto port = Number(std::string_view(text).substr(colon + 1));
    if (!IsListenAddress(address) || !port || *port < 0 || *port > kMaxWebPort)
        return std::nullopt;
    return ListenPoint{address, static_cast<std::uint16_t>(*port)};
}

DaemonCommandLine ReadDaemonCommandLine(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err) {
    auto mistake = [&err](const std::string& message) {
        return DaemonCommandLine{std::nullopt, CommandLineError(err, kProgram, message)};
    };
    DaemonOptions options;
    bool serial = false, usb = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version act as soon as they are met: a mistake before them is reported instead,
        // and arguments after them are not looked at.
        if (arg == "--help" || arg == "-h") {
            PrintHelp(out);
            return {std::nullopt, 0};
        }
        if (arg == "--version") {
            out << VersionLine(kProgram) << "\n";
            return {std::nullopt, 0};
        }
        if (arg == "--simulated-usb") {
            options.simulatedUsb = true;
            continue;
        }
        const bool takesValue = arg == "--serial" || arg == "--usb" || arg == "--listen" ||
                                arg == "--tls-cert" || arg == "--tls-key";
        if (!takesValue) {
            // A lone "-" or an empty argument is not taken for an option and gets the other
            // message.
            if (arg.size() > 1 && arg[0] == '-')
                return mistake("unknown option '" + std::string(arg) + "'");
            return mistake("unexpected argument '" + std::string(arg) + "'");
        }
        // The next argument is the value whatever it looks like: "--usb --listen" takes "--listen"
        // as the ID. This also moves i past the value, so the loop does not read it as an option.
        if (++i >= argc) return mistake("option '" + std::string(arg) + "' needs a value");
        const std::string value = argv[i];
        if (arg == "--serial") {
            const auto port = Number(value);
            if (!port || *port < 1 || *port > kMaxComId)
                return mistake("--serial needs a COM port number from 1 to " +
                               std::to_string(kMaxComId));
            // A repeated option simply overwrites the earlier value, so the last one counts.
            options.comPort = *port;
            serial = true;
        } else if (arg == "--usb") {
            if (!UsbIdUsable(value))
                return mistake("--usb needs an ID string of 1 to " +
                               std::to_string(kMaxFtdiIdLength) + " characters");
            options.usbId = value;
            usb = true;
        } else if (arg == "--tls-cert" || arg == "--tls-key") {
            if (value.empty()) return mistake(std::string(arg) + " needs a file name");
            (arg == "--tls-cert" ? options.certFile : options.keyFile) = value;
        } else {
            // Only --listen is left here. An option added to takesValue needs its own branch
            // above, or its value would be read as a listen point.
            const auto point = ParseListenPoint(value);
            if (!point)
                return mistake("--listen needs ADDRESS:PORT with a numeric address, e.g. "
                               "127.0.0.1:8734 or [::1]:8734");
            options.address = point->address;
            options.port = point->port;
        }
    }
    // Equal flags mean that neither or both were given; exactly one link must be chosen, which the
    // choice of LinkKind below relies on.
    if (serial == usb) return mistake("give one of --serial N and --usb ID");
    if (options.simulatedUsb && !usb) return mistake("--simulated-usb goes with --usb");
    // One file name without the other is refused; both empty means that no TLS was asked for.
    if (options.certFile.empty() != options.keyFile.empty())
        return mistake("give both --tls-cert FILE and --tls-key FILE, or neither");
    options.link = usb ? LinkKind::Usb : LinkKind::Serial;
    return {options, 0};
}

}  // namespace linamp
