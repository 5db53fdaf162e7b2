/*
 * Sorts a program's arguments from left to right and ends in one of two ways: an exit status when
 * the program must stop, or nothing when it may start. Each argument is tried first as a request
 * for help or the version, then as one of the program's own flags, then as a Qt option. Only what
 * is left over falls to the shell or desktop rule. Nothing is removed from argv on the way.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <string>

#include "cli/Version.h"

namespace linamp {

namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
};

// The options QGuiApplication and QApplication take from the command line
// themselves; QApplication reads them from the same argv later.
constexpr std::array kQtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},    QtOption{"session", true},
    QtOption{"display", true},         QtOption{"geometry", true},
    QtOption{"style", true},           QtOption{"stylesheet", true},
    QtOption{"reverse", false},        QtOption{"widgetcount", false},
    QtOption{"nograb", false},         QtOption{"dograb", false},
};

// Qt takes "-name" and "--name", and values given as "-name=value" for some.
const QtOption* FindQtOption(std::string_view arg, bool& valueAttached) {
    // A lone "-" is too short and finds nothing. "--" gets past this test but leaves an empty
    // name, which matches no entry.
    if (arg.size() < 2 || arg[0] != '-') return nullptr;
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    // Without '=' eq is npos, and substr then keeps the whole text. "--style=fusion" gives the
    // name "style" with valueAttached true, while "-reverse=1" finds nothing, because an option
    // without a value must stand alone.
    const auto eq = arg.find('=');
    valueAttached = eq != std::string_view::npos;
    const std::string_view name = arg.substr(0, eq);
    for (const QtOption& o : kQtOptions)
        if (o.name == name && (o.takesValue || !valueAttached)) return &o;
    return nullptr;
}

void PrintHelp(std::ostream& out, const ProgramUsage& usage) {
    out << "Usage: " << usage.program << " [OPTION]...\n" << usage.summary << "\n\n";
    for (const ProgramFlag& f : usage.flags) {
        std::string left = "      " + std::string(f.name);
        // Help texts start at column 24, like the fixed lines below, with at least two spaces
        // after a long name: "--simulated-usb" makes 21 characters and is padded to 24, a name of
        // 20 makes 26 and is padded to 28.
        left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
        out << left << f.help << "\n";
    }
    const bool desktop = usage.style == CommandLineStyle::Desktop;
    out << (desktop ? "  -h, --help, /?        show this help and exit\n"
                    : "  -h, --help            show this help and exit\n")
        << "      --version         show the version and exit\n"
        << "\n";
    if (desktop) out << "Other arguments are ignored.\n";
    if (!usage.settingsPlace.empty()) {
        out << "Settings are kept in " << usage.settingsPlace << ".\n";
        return;
    }
    out << "Qt's standard options (-platform NAME, -style NAME, -display DISPLAY,\n"
        << "-reverse, ...) are passed on to Qt.\n"
        << "Settings are kept in ~/.config/Kavro/" << usage.program << ".conf.\n";
}

}  // namespace

int CommandLineError(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << "\nTry '" << program << " --help' for more information.\n";
    return 2;
}

std::optional<int> ReadProgramCommandLine(int argc, const char* const* argv,
                                          const ProgramUsage& usage, std::ostream& out,
                                          std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool desktop = usage.style == CommandLineStyle::Desktop;
        // The first deciding argument wins: "--help" before an unknown option returns 0, but in
        // Shell style an unknown option before "--help" has already returned 2.
        if (arg == "--help" || arg == "-h" || (desktop && arg == "/?")) {
            PrintHelp(out, usage);
            return 0;
        }
        if (arg == "--version") {
            out << VersionLine(usage.program) << "\n";
            return 0;
        }
        bool matched = false;
        for (const ProgramFlag& f : usage.flags) {
            // The whole argument must match, so "--simulated-usb=1" does not set that flag.
            if (arg == f.name) {
                *f.value = true;
                matched = true;
            }
        }
        if (matched) continue;
        bool valueAttached = false;
        const QtOption* qt =
            usage.settingsPlace.empty() ? FindQtOption(arg, valueAttached) : nullptr;
        if (qt) {
            // Only a separate value moves i on, which keeps it from being read as an argument
            // itself: in "-style --help" the second word is the style. With "-style" alone, argc
            // is 2, i becomes 2 and the error is returned.
            if (qt->takesValue && !valueAttached && ++i >= argc)
                return CommandLineError(err, usage.program,
                                        "option '" + std::string(arg) + "' needs a value");
            continue;
        }
        // A lone "-" and an empty string count as arguments, not as options.
        const bool option = arg.size() > 1 && arg[0] == '-';
        if (desktop) {
            err << usage.program << ": " << (option ? "ignored option '" : "ignored argument '")
                << arg << "'\n";
            continue;
        }
        if (option)
            return CommandLineError(err, usage.program,
                                    "unknown option '" + std::string(arg) + "'");
        return CommandLineError(err, usage.program,
                                "unexpected argument '" + std::string(arg) + "'");
    }
    return std::nullopt;
}

}  // namespace linamp
