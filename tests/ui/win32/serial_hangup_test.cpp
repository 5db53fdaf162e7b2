// A port whose far end goes away (the simulator hangs up its terminal) is a
// failing driver call, reported at once with its reason, not silence.
#include <gtest/gtest.h>

#include <chrono>

#include "AmpsimConsole.h"
#include "link/serial/Win32SerialLink.h"
#include "protocol/Frames.h"

namespace linamp {
namespace {

using Clock = std::chrono::steady_clock;

TEST(Win32SerialHangUp, ReadAndWriteFailWithIoErrorPromptly) {
    test::AmpsimConsole sim;
    ASSERT_TRUE(sim.Present()) << "run under tests/ui/win32/with-ampsim";
    Win32SerialLink link;
    link.SetComPort(9);
    ASSERT_EQ(link.Open(), status::Ok);
    ASSERT_FALSE(sim.Ask("fault hangup", "ok").empty());

    std::uint8_t in[100];  // silence would keep it 11 s
    std::uint32_t count = 0;
    const auto start = Clock::now();
    EXPECT_EQ(link.Read(in, 100, count), status::IoError);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              5000)
        << "a vanished peer is not silence";
    // The port and the system's word for it, for the operator's box.
    const OpenFailure why = link.LossReason();
    EXPECT_TRUE(why.reason.starts_with("COM9: ")) << why.reason;
    EXPECT_GT(why.reason.size(), 6u);
    EXPECT_FALSE(why.mend.empty());
    EXPECT_EQ(link.Write(kQueryFrame.data(), kQueryFrame.size(), count), status::IoError);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace linamp
