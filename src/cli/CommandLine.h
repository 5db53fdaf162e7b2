#pragma once
// The command line of the two terminal programs, read before Qt is started:
// --help and --version must answer without a display, and an unknown option
// must be refused before any window appears.
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace linamp {

// A program's own switch, e.g. Linamp_USB's --simulated-usb.
struct ProgramFlag {
    std::string_view name;  // "--simulated-usb"
    std::string_view help;  // one line for --help
    bool* value;            // set when the switch is given
};

// How a program reads what it does not take.
enum class CommandLineStyle {
    // Started from a shell: an unknown option or argument is a mistake,
    // said on standard error, and the program ends with status 2.
    Shell,
    // Started from a desktop that passes what it likes (a file dropped on
    // the program, a shortcut's leftovers), often with no console to tell:
    // unknown arguments are named on standard error and the program runs.
    // "/?" asks for help as "--help" does.
    Desktop,
};

struct ProgramUsage {
    std::string_view program;  // "Linamp_232"
    std::string_view summary;  // one line: what the program is
    std::span<const ProgramFlag> flags;
    // Where the settings are kept, for --help; empty: the Qt programs' file.
    // Set by a front end without Qt, which takes none of Qt's options.
    std::string_view settingsPlace = {};
    CommandLineStyle style = CommandLineStyle::Shell;
};

// Answers --help and --version, sets the program's flags, and lets Qt's
// standard options (-platform NAME, -style NAME, ...) through for Qt (the
// Qt programs only); what is left is read as the usage's style says.
// Returns the exit status when the program must end now, nothing when it runs.
std::optional<int> ReadProgramCommandLine(int argc, const char* const* argv,
                                          const ProgramUsage& usage, std::ostream& out,
                                          std::ostream& err);

// One line naming the mistake and where help is found; returns the exit status 2.
int CommandLineError(std::ostream& err, std::string_view program, std::string_view message);

}  // namespace linamp
