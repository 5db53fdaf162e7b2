// The control console's commands.

#include "Console.h"

#include <gtest/gtest.h>

namespace ampsim {
namespace {

// Members build on one another in declaration order: the clock, the device on it, the console on
// the device. amp refers to the device's own model, so it must come after device.
struct ConsoleFixture : ::testing::Test {
    ManualClock clock;
    SimDevice device{clock};
    Console console{device};
    Amplifier& amp = device.Model();
    std::string Run(const char* line) { return console.Execute(line); }
};

// Each line runs on a new device and must answer exactly ok, after which the model or device is
// checked. A line such as power off therefore cannot affect another row.
TEST_F(ConsoleFixture, CommandsChangeTheModel) {
    struct Case {
        const char* line;
        std::function<bool(SimDevice&)> holds;
    };
    const std::vector<Case> cases = {
        {"band 40m", [](auto& d) { return d.Model().BandName() == "40m"; }},
        {"band +", [](auto& d) { return d.Model().BandName() == "17m"; }},
        {"ant 3", [](auto& d) { return d.Model().Antenna() == 3; }},
        {"input 2", [](auto& d) { return d.Model().Input() == 2; }},
        {"level low", [](auto& d) { return d.Model().Level() == PowerLevel::Low; }},
        {"lc 12 34", [](auto& d) { return d.Model().L() == 12 && d.Model().C() == 34; }},
        {"operate", [](auto& d) { return d.Model().Operate(); }},
        {"tx 600", [](auto& d) { return d.Model().CarrierWatts() == 600; }},
        {"tune", [](auto& d) { return d.Model().Tuning(); }},
        {"press 14", [](auto& d) { return d.Model().CatMode(); }},
        {"alarm high temp", [](auto& d) { return d.Model().Alarm() == "HIGH TEMP"; }},
        {"fault bad-checksum 2",
         [](auto& d) {
             // The number after the fault name is how many times it is still to act, so 2 remain
             // before it has been used.
             return d.Faults().Active() == Fault::BadChecksum && d.Faults().Remaining() == 2;
         }},
        {"pace on", [](auto& d) { return d.Pacing(); }},
        {"key 0x20", [](auto& d) { return d.Model().PackageKey() == 0x20; }},
        {"power off", [](auto& d) { return d.Model().Power() == PowerState::Off; }},
    };
    for (const auto& c : cases) {
        ManualClock freshClock;
        SimDevice d(freshClock);
        Console con(d);
        EXPECT_EQ(con.Execute(c.line), "ok\n") << c.line;
        EXPECT_TRUE(c.holds(d)) << c.line;
    }
}

TEST_F(ConsoleFixture, BadInputIsAnsweredWithAnError) {
    // The lines cover unknown names, missing arguments and values just out of range, such as
    // antenna 5 of 4 or key 256 for one byte. rfind from position 0 matches only at the start of
    // the answer.
    for (const char* line : {"band 11m", "ant 5", "input x", "lc 1", "fault wobble",
                             "fault silent 0", "key 256", "press 20", "power", "frobnicate"})
        EXPECT_EQ(Run(line).rfind("error: ", 0), 0u) << line;
    // A well-formed command is refused too while the amplifier is off, but power on must still
    // work. An empty line gets an empty answer, neither ok nor an error.
    Run("power off");
    EXPECT_EQ(Run("band +"), "error: the amplifier is not on\n");
    EXPECT_EQ(Run("power on"), "ok\n");
    EXPECT_EQ(Run(""), "");
}

TEST_F(ConsoleFixture, StatusReportsStateInNamedLines) {
    Run("fault silent 1");
    // Changes the mode from the starting standby, so the mode line and the status byte below are
    // those of operate.
    Run("operate");
    const std::string s = Run("status");
    for (const char* line :
         {"power: on\n", "mode: operate\n", "band: 20m\n", "fault: silent (1 left)\n",
          "firmware: factory 1.00\n", "package key: 0x4B\n", "status byte: 0xEE\n"})
        EXPECT_NE(s.find(line), std::string::npos) << line << "\nin:\n" << s;
}

TEST_F(ConsoleFixture, ScreenShowsTheDisplayWithInverseMarks) {
    const std::string s = Run("screen");
    // 42 characters are the 40 display columns and a bar at each side.
    EXPECT_EQ(s.substr(0, 42), "| STANDBY   20m ANT1 IN1 HIGH            |");
    // The marks stand on a line of their own. 36 spaces, one of them for the left bar, put the
    // five carets under columns 35 to 39, the last of the display.
    EXPECT_NE(s.find("\n" + std::string(36, ' ') + "^^^^^\n"), std::string::npos);
}

TEST_F(ConsoleFixture, HelpListsEveryFaultAndQuitEnds) {
    const std::string help = Run("help");
    // Walks the fault table itself, so a fault added there without a help entry fails here.
    for (const auto& f : AllFaults())
        EXPECT_NE(help.find(std::string(f.name)), std::string::npos) << f.name;
    EXPECT_FALSE(console.QuitRequested());
    Run("quit");
    EXPECT_TRUE(console.QuitRequested());
}

}  // namespace
}  // namespace ampsim
