// The command line of the terminal programs, read before Qt starts.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Version.h"

namespace linamp {
namespace {

// Feeds argument lists to ReadProgramCommandLine and checks the returned status, both text streams
// and the flag it sets. A table of cases drives one parameterized test, which puts the program
// name in front of the list and writes an empty optional, meaning the program runs on, as -1.
// Further tests cover the help and version text, a usage that carries a settings place, and the
// form of the version string.
struct Case {
    const char* name;
    std::vector<const char*> args;
    int status;       // -1: the program runs
    const char* out;  // what stdout starts with ("" for nothing)
    const char* err;  // stderr exactly
    bool simulated;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the name, not raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Reading runs left to right: a flag before -h stays set although the program ends, and
// '--simulated' is refused as no abbreviation before the later --help is reached.
const Case kCases[] = {
    {"NoArguments", {}, -1, "", "", false},
    {"ProgramFlag", {"--simulated-usb"}, -1, "", "", true},
    {"QtOptionWithItsValue", {"-platform", "xcb", "--simulated-usb"}, -1, "", "", true},
    {"QtOptionDoubleDashAndAttachedValue",
     {"--platform", "xcb", "-style=fusion", "-reverse"},
     -1,
     "",
     "",
     false},
    {"Help", {"--help"}, 0, "Usage: Prog [OPTION]...\nWhat it is.\n\n", "", false},
    {"ShortHelp", {"--simulated-usb", "-h"}, 0, "Usage: Prog [OPTION]...\n", "", true},
    {"UnknownOption",
     {"--simulated", "--help"},
     2,
     "",
     "Prog: unknown option '--simulated'\nTry 'Prog --help' for more information.\n",
     false},
    {"Argument",
     {"COM1"},
     2,
     "",
     "Prog: unexpected argument 'COM1'\nTry 'Prog --help' for more information.\n",
     false},
    {"QtOptionWithoutValue",
     {"-platform"},
     2,
     "",
     "Prog: option '-platform' needs a value\nTry 'Prog --help' for more information.\n",
     false},
    {"QtSwitchGivenAValue",
     {"-reverse=1"},
     2,
     "",
     "Prog: unknown option '-reverse=1'\nTry 'Prog --help' for more information.\n",
     false},
};

class ProgramCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramCommandLine, AnswersOrRuns) {
    const Case& c = GetParam();
    // Fresh for each case, so a true value can only come from this call writing through the flag's
    // pointer.
    bool simulated = false;
    const ProgramFlag flags[] = {{"--simulated-usb", "simulated devices", &simulated}};
    std::vector<const char*> argv{"Prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    // No null pointer ends argv here, so the count is the reader's only bound.
    const auto status = ReadProgramCommandLine(static_cast<int>(argv.size()), argv.data(),
                                               {"Prog", "What it is.", flags}, out, err);
    EXPECT_EQ(status.value_or(-1), c.status);
    EXPECT_EQ(out.str().substr(0, std::string(c.out).size()), c.out);
    // An empty expected text is a prefix of anything, so the check above would pass on stray
    // output; this one demands silence.
    EXPECT_EQ(out.str().empty(), std::string(c.out).empty());
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(simulated, c.simulated);
}

// GoogleTest requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramCommandLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramCommandLineText, HelpNamesTheProgramsOwnSwitchesAndVersionIsOneLine) {
    bool simulated = false;
    const ProgramFlag flags[] = {{"--simulated-usb", "simulated devices", &simulated}};
    const char* help[] = {"Prog", "--help"};
    std::ostringstream out, err;
    ReadProgramCommandLine(2, help, {"Prog", "What it is.", flags}, out, err);
    EXPECT_NE(out.str().find("--simulated-usb"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("--version"), std::string::npos);

    const char* version[] = {"Prog", "--version"};
    std::ostringstream vout;
    EXPECT_EQ(ReadProgramCommandLine(2, version, {"Prog", "What it is.", {}}, vout, err), 0);
    // Full equality, so nothing may follow the one line.
    EXPECT_EQ(vout.str(), "Prog " + std::string(VersionText()) + "\n");
}

TEST(ProgramCommandLineText, AProgramWithoutQtNamesItsSettingsPlaceAndTakesNoQtOption) {
    // The fourth field is what differs from the other usages: with it set, '-platform' turns from
    // a Qt option into an unknown one.
    const ProgramUsage usage{"Prog", "What it is.", {}, "HKEY_CURRENT_USER\\Software\\Kavro\\Prog"};
    const char* help[] = {"Prog", "--help"};
    std::ostringstream out, err;
    EXPECT_EQ(ReadProgramCommandLine(2, help, usage, out, err), 0);
    EXPECT_NE(out.str().find("Settings are kept in HKEY_CURRENT_USER\\Software\\Kavro\\Prog.\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("Qt"), std::string::npos) << out.str();

    const char* qt[] = {"Prog", "-platform", "xcb"};
    std::ostringstream qout, qerr;
    EXPECT_EQ(ReadProgramCommandLine(3, qt, usage, qout, qerr), 2);
    // Only '-platform' is reported; reading stops there and 'xcb' gets no message of its own.
    EXPECT_EQ(qerr.str(),
              "Prog: unknown option '-platform'\nTry 'Prog --help' for more information.\n");
}

// A desktop passes what it likes, with no console to tell: nothing it passes
// ends the program, "/?" is help, and what is ignored is still named.
TEST(ProgramCommandLineText, ADesktopProgramIgnoresWhatItDoesNotTakeAndNamesIt) {
    struct Row {
        const char* name;
        std::vector<const char*> args;
        CommandLineStyle style;
        int status;  // -1: the program runs
        const char* out;  // what standard output begins with
        const char* err;
        bool simulated;
    };
    const Row rows[] = {
        {"slash help", {"/?"}, CommandLineStyle::Desktop, 0, "Usage: Prog [OPTION]...\n", "",
         false},
        {"a file dropped on it", {"Z:\\amp\\new.pk1"}, CommandLineStyle::Desktop, -1, "",
         "Prog: ignored argument 'Z:\\amp\\new.pk1'\n", false},
        {"an option it doesn't take, and its own",
         {"--frobnicate", "--simulated-usb"}, CommandLineStyle::Desktop, -1, "",
         "Prog: ignored option '--frobnicate'\n", true},
        {"Qt's options are no options here",
         {"-platform", "xcb"}, CommandLineStyle::Desktop, -1, "",
         "Prog: ignored option '-platform'\nProg: ignored argument 'xcb'\n", false},
        {"version after an ignored one", {"/x", "--version"}, CommandLineStyle::Desktop, 0,
         "Prog ", "Prog: ignored argument '/x'\n", false},
        {"from a shell, /? is a path", {"/?"}, CommandLineStyle::Shell, 2, "",
         "Prog: unexpected argument '/?'\nTry 'Prog --help' for more information.\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool simulated = false;
        const ProgramFlag flags[] = {{"--simulated-usb", "simulated devices", &simulated}};
        const ProgramUsage usage{"Prog", "What it is.", flags,
                                 "HKEY_CURRENT_USER\\Software\\Kavro\\Prog", r.style};
        std::vector<const char*> argv{"Prog"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        std::ostringstream out, err;
        const auto status =
            ReadProgramCommandLine(static_cast<int>(argv.size()), argv.data(), usage, out, err);
        EXPECT_EQ(status.value_or(-1), r.status);
        EXPECT_EQ(out.str().substr(0, std::string(r.out).size()), r.out);
        EXPECT_EQ(out.str().empty(), std::string(r.out).empty());
        EXPECT_EQ(err.str(), r.err);
        EXPECT_EQ(simulated, r.simulated);
    }
    const char* help[] = {"Prog", "--help"};
    std::ostringstream out, err;
    ReadProgramCommandLine(2, help, {"Prog", "What it is.", {}, "HKCU", CommandLineStyle::Desktop},
                           out, err);
    EXPECT_NE(out.str().find("-h, --help, /?"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Other arguments are ignored."), std::string::npos) << out.str();
}

TEST(Version, IsTheProjectVersionWithTheGitDescriptionIfAny) {
    // A checkout gives e.g. "0.1 (g1234abc)" or "0.1 (v0.2-3-g1234abc-dirty)"; a tarball "0.1".
    const std::string text(VersionText());
    // regex_match must cover the whole text, so a bare "0.1" fails the pattern and passes only
    // through the comparison with the project version.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d+(\.\d+)* \(\S+\))")) ||
                text == LINAMP_PROJECT_VERSION)
        << text;
    EXPECT_EQ(text.rfind(LINAMP_PROJECT_VERSION, 0), 0u) << text;
    EXPECT_EQ(VersionLine("ampsim"), "ampsim " + text);
}

}  // namespace
}  // namespace linamp
