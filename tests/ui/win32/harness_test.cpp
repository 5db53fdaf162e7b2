// The Wine harness itself: a Windows program reaches the simulator's console
// and sees COM9 as the simulator's terminal.
#include <gtest/gtest.h>
#include <windows.h>

#include "AmpsimConsole.h"

namespace linamp::test {
namespace {

TEST(WineHarness, TheConsoleAnswersAndCom9IsTheSimulator) {
    AmpsimConsole sim;
    ASSERT_TRUE(sim.Present()) << "run under tests/ui/win32/with-ampsim";
    EXPECT_NE(sim.Ask("status", "\n").find("power"), std::string::npos) << sim.Output();

    HANDLE port = CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << "COM9: error " << GetLastError();
    CloseHandle(port);
}

}  // namespace
}  // namespace linamp::test
